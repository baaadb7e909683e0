// SPDX-License-Identifier: GPL-3.0-or-later
// Keying fidelity: keys a fixed text through the window's character sender
// on the real backends into the default sound server, records what the
// server plays, and prints how far the sound strays from the nominal
// timing. Run it through bench/keying_fidelity.sh, which gives it a private
// PulseAudio server with a null sink.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include <QApplication>

#include "platform/linux/MonotonicWait.h"
#include "tests/tools/KeyingHarness.h"
#include "tests/tools/SinkRecorder.h"
#include "text/Cp1251.h"

namespace {
using platform::linux_backend::MonoNs;
using platform::linux_backend::MonotonicNow;

// The tone search below must be given the rate the recorder captured at, so it is taken from the
// recorder and not written out again.
constexpr std::uint32_t Rate = audio_tools::SinkRecorder::Rate;

struct Figures {
    double mean, p99;
};
// Takes its own copy of the values, since it drops their signs and sorts them. The p99 is the
// nearest rank: of 200 values, ceil(198) - 1 picks index 197; below 100 values it is simply the
// largest.
Figures AbsErrors(std::vector<double> v) {
    // Without this an empty list would divide by zero and index past the end.
    if (v.empty()) return {0, 0};
    for (double &x : v)
        x = std::abs(x);
    std::sort(v.begin(), v.end());
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    const auto at = std::size_t(std::ceil(0.99 * double(v.size()))) - 1;
    return {mean, v[std::min(at, v.size() - 1)]};
}
} // namespace

// Exits with 1 when nothing can be recorded or the tones don't match the calls; the size of the
// errors never changes the exit code.
int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QString text = QStringLiteral("СЪЕШЬ ЖЕ ЕЩЁ ЭТИХ МЯГКИХ ФРАНЦУЗСКИХ БУЛОК, ДА ВЫПЕЙ ЧАЮ");
    audio_tools::SinkRecorder recorder;
    if (!recorder.Start()) {
        std::fprintf(stderr, "no sound server with a sink \"keyer\"\n");
        return 1;
    }
    const auto calls = audio_tools::KeyText(cp1251::Encode(text));
    // Sound still on its way to the sink when the last call returns has to arrive before the
    // recording stops.
    platform::linux_backend::WaitUntil(MonotonicNow() + 500 * platform::linux_backend::NsPerMs);
    recorder.Stop();

    const auto heard = audio_tools::FindTones(recorder.Samples(), Rate, 800);
    const auto c = audio_tools::Compare(heard, calls);
    if (!c.mismatch.empty()) {
        std::fprintf(stderr, "%s\n", c.mismatch.c_str());
        return 1;
    }
    // Moves each onset by the time of the recording's first frame, turned from ns into ms:
    // 3,000,000 ns adds 3 ms. The shift is the same for every tone, so it affects the mean latency
    // but not the jitter.
    std::vector<double> latency = c.onset;
    const double firstFrame = double(recorder.FirstFrameNs()) / 1e6;
    for (double &x : latency)
        x += firstFrame;
    const double meanLatency =
        std::accumulate(latency.begin(), latency.end(), 0.0) / double(latency.size());
    const auto [lo, hi] = std::minmax_element(latency.begin(), latency.end());
    double var = 0;
    for (double x : latency)
        var += (x - meanLatency) * (x - meanLatency);

    const auto print = [](const char *what, const std::vector<double> &errors) {
        const Figures f = AbsErrors(errors);
        std::printf("%-44s %4zu  mean %7.3f ms  p99 %7.3f ms\n", what, errors.size(), f.mean,
                    f.p99);
    };
    std::printf("Keying fidelity: %zu characters, %zu tones, 800 Hz, dot 50 ms\n",
                std::size_t(text.size()), heard.size());
    std::printf("absolute error against nominal:\n");
    print("  tone length vs asked length", c.toneError);
    // Measured against the waits asked for, so a late caller counts here; the next line goes by
    // when the calls were really made.
    print("  gap vs waits asked in between", c.nominalGapError);
    print("  gap vs time between the Beep calls", c.gapError);
    print("  Beep/Sleep return vs asked duration", c.returnDelay);
    std::printf("onset latency (call to sound at the sink):   mean %7.3f ms  jitter: sd %.3f ms, "
                "max-min %.3f ms\n",
                meanLatency, std::sqrt(var / double(latency.size())), *hi - *lo);
    // A positive percentage means the text took longer than nominal: 20100 ms against 20000 ms
    // prints +0.50%.
    std::printf("total time of the text: %.1f ms, nominal %.1f ms (%+.2f%%)\n", c.totalMs,
                c.nominalTotalMs, 100.0 * (c.totalMs - c.nominalTotalMs) / c.nominalTotalMs);
    return 0;
}
