// Keying fidelity: keys a fixed text through the window's character sender
// on the real backends into the default sound server, records what the
// server plays, and prints how far the sound strays from the nominal
// timing. Run it through bench/keying_fidelity.sh, which gives it a private
// PulseAudio server with a null sink.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <thread>
#include <vector>

#include <QApplication>

#include <pulse/simple.h>

#include "platform/linux/MonotonicWait.h"
#include "tests/tools/KeyingHarness.h"
#include "ui/Cp1251.h"

namespace {
using platform::linux_backend::MonoNs;
using platform::linux_backend::MonotonicNow;

constexpr std::uint32_t Rate = 48000;
constexpr std::size_t ReadFrames = Rate / 200; // 5 ms

// Records the sink's monitor, noting for each read when its first frame
// was heard, so that the recording can be set against the monotonic clock.
class Recorder {
  public:
    bool Start() {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, Rate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(ReadFrames * sizeof(float));
        int error = 0;
        pa_ = pa_simple_new(nullptr, "keying fidelity", PA_STREAM_RECORD, "keyer.monitor",
                            "recording", &format, nullptr, &attr, &error);
        if (!pa_) return false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    void Stop() {
        stop_ = true;
        thread_.join();
        pa_simple_free(pa_);
    }
    const std::vector<float> &Samples() const { return samples_; }
    // Monotonic time of frame 0 in milliseconds: the median of the reads.
    double FirstFrameMs() {
        std::nth_element(starts_.begin(), starts_.begin() + starts_.size() / 2, starts_.end());
        return starts_[starts_.size() / 2];
    }

  private:
    void Run() {
        std::vector<float> chunk(ReadFrames);
        int error = 0;
        while (!stop_) {
            if (pa_simple_read(pa_, chunk.data(), chunk.size() * sizeof(float), &error) < 0) break;
            const MonoNs now = MonotonicNow();
            const pa_usec_t waiting = pa_simple_get_latency(pa_, &error);
            samples_.insert(samples_.end(), chunk.begin(), chunk.end());
            // The last frame read was heard `waiting` ago.
            starts_.push_back(double(now) / 1e6 - double(waiting) / 1e3 -
                              double(samples_.size()) * 1000.0 / Rate);
        }
    }

    pa_simple *pa_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<float> samples_;
    std::vector<double> starts_;
};

struct Figures {
    double mean, p99;
};
Figures AbsErrors(std::vector<double> v) {
    if (v.empty()) return {0, 0};
    for (double &x : v)
        x = std::abs(x);
    std::sort(v.begin(), v.end());
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    const auto at = std::size_t(std::ceil(0.99 * double(v.size()))) - 1;
    return {mean, v[std::min(at, v.size() - 1)]};
}
} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QString text = QStringLiteral("СЪЕШЬ ЖЕ ЕЩЁ ЭТИХ МЯГКИХ ФРАНЦУЗСКИХ БУЛОК, ДА ВЫПЕЙ ЧАЮ");
    Recorder recorder;
    if (!recorder.Start()) {
        std::fprintf(stderr, "no sound server with a sink \"keyer\"\n");
        return 1;
    }
    const auto calls = audio_tools::KeyText(cp1251::Encode(text));
    platform::linux_backend::WaitUntil(MonotonicNow() + 500 * platform::linux_backend::NsPerMs);
    recorder.Stop();

    const auto heard = audio_tools::FindTones(recorder.Samples(), Rate, 800);
    const auto c = audio_tools::Compare(heard, calls);
    if (!c.mismatch.empty()) {
        std::fprintf(stderr, "%s\n", c.mismatch.c_str());
        return 1;
    }
    std::vector<double> latency = c.onset;
    const double firstFrame = recorder.FirstFrameMs();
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
    print("  gap vs waits asked in between", c.nominalGapError);
    print("  gap vs time between the Beep calls", c.gapError);
    print("  Beep/Sleep return vs asked duration", c.returnDelay);
    std::printf("onset latency (call to sound at the sink):   mean %7.3f ms  jitter: sd %.3f ms, "
                "max-min %.3f ms\n",
                meanLatency, std::sqrt(var / double(latency.size())), *hi - *lo);
    std::printf("total time of the text: %.1f ms, nominal %.1f ms (%+.2f%%)\n", c.totalMs,
                c.nominalTotalMs, 100.0 * (c.totalMs - c.nominalTotalMs) / c.nominalTotalMs);
    return 0;
}
