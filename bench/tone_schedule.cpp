// SPDX-License-Identifier: GPL-3.0-or-later
// The tone backend on its own: plays the tones of a fixed text (about 33 s
// at the start timing) through PulseTone at absolute moments, each handed
// over Lead() before its moment, records the null sink, and prints how
// exactly the sound keeps the moments, whether any tone has a hole, and
// what the sound server and this program cost idle and while playing. The
// text is played three times: unrecorded for the costs, recorded on a
// quiet server, and recorded with the server stopped (SIGSTOP) for 80 ms
// six times. Run it through
// bench/tone_schedule.sh, which gives it a private PulseAudio server with a
// null sink and passes that server's process id.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <QApplication>

#include "platform/linux/PulseTone.h"
#include "platform/linux/ToneLead.h"
#include "tests/tools/SinkRecorder.h"
#include "tests/tools/ToneSchedule.h"
#include "text/Cp1251.h"

namespace {
using namespace platform::linux_backend;

constexpr double Rate = audio_tools::SinkRecorder::Rate;
constexpr MonoNs StallNs = 80 * NsPerMs;
constexpr int Stalls = 6;

// Seconds of processor time a process has used so far.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int field = 3; field < 14; ++field)
        fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

// Share of one core that `pid` used while `during` ran.
template <typename F> double CoreShare(pid_t pid, F &&during) {
    const double cpu = CpuSeconds(pid);
    const MonoNs start = MonotonicNow();
    during();
    return 100.0 * (CpuSeconds(pid) - cpu) / (double(MonotonicNow() - start) / 1e9);
}

struct Spread {
    double mean, p99;
};
// Mean and 99th percentile of the absolute values.
Spread Abs(std::vector<double> v) {
    if (v.empty()) return {0, 0};
    for (double &x : v)
        x = std::abs(x);
    std::sort(v.begin(), v.end());
    const auto at = std::size_t(std::ceil(0.99 * double(v.size()))) - 1;
    return {std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()), v[at]};
}
double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Stops the server for 80 ms at six moments spread over the send.
void StallServer(pid_t server, MonoNs from, MonoNs length) {
    for (int k = 0; k < Stalls; ++k) {
        WaitUntil(from + length * (2 * k + 1) / (2 * Stalls) + (k * 37 % 11) * NsPerMs);
        const MonoNs stopped = MonotonicNow();
        kill(server, SIGSTOP);
        WaitUntil(stopped + StallNs);
        kill(server, SIGCONT);
        std::printf("  server stopped at %.3f s\n", double(stopped - from) / 1e9);
    }
}

enum class Recorded { No, Yes };

void Run(const char *title, PulseTone &output, const std::vector<audio_tools::Timed> &tones,
         pid_t server, bool stall, Recorded recorded) {
    audio_tools::SinkRecorder recorder;
    if (recorded == Recorded::Yes) {
        if (!recorder.Start()) {
            std::fprintf(stderr, "no sound server with a sink \"keyer\"\n");
            std::exit(1);
        }
        WaitUntil(MonotonicNow() + 300 * NsPerMs);
    }
    const MonoNs length = (tones.back().startMs + tones.back().ms) * NsPerMs;
    std::thread stopper;
    if (stall) stopper = std::thread(StallServer, server, MonotonicNow(), length);
    std::vector<audio_tools::Call> played;
    MonoNs leadAtStart = 0;
    int late = 0;
    const double self = CoreShare(getpid(), [&] {
        const double serverShare = CoreShare(server, [&] {
            output.Wake();
            leadAtStart = output.Lead();
            played = audio_tools::PlayAt(output, tones, &late);
        });
        std::printf("%s\n  server CPU while playing      %6.2f %% of a core   (goal < 3 %%)\n",
                    title, serverShare);
    });
    const MonoNs leadAtEnd = output.Lead();
    if (stopper.joinable()) stopper.join();
    std::printf("  this program while playing     %6.2f %% of a core\n", self);
    std::printf("  lead at the start %.1f ms, at the end %.1f ms; %d tones handed over late "
                "by this player\n",
                double(leadAtStart) / 1e6, double(leadAtEnd) / 1e6, late);
    if (recorded == Recorded::No) return;
    WaitUntil(MonotonicNow() + 300 * NsPerMs);
    recorder.Stop();

    const auto heard = audio_tools::FindTones(recorder.Samples(), Rate, 800);
    const auto c = audio_tools::Compare(heard, played);
    if (!c.mismatch.empty()) {
        std::printf("  HOLES: %s\n", c.mismatch.c_str());
        return;
    }
    std::vector<double> drift = c.onset;
    const double offset = Median(drift) + double(recorder.FirstFrameNs()) / 1e6;
    const double middle = Median(drift);
    for (double &x : drift)
        x -= middle;
    int split = 0;
    for (std::size_t k = 0; k < c.toneError.size(); ++k) {
        if (std::abs(c.toneError[k]) <= 1.0) continue;
        ++split;
        std::printf("  hole in tone %zu at %.3f s: %.3f ms off its length\n", k,
                    double(played[k].atNs - played.front().atNs) / 1e9, c.toneError[k]);
    }
    const auto line = [](const char *what, const std::vector<double> &v, const char *goal) {
        const Spread s = Abs(v);
        std::printf("  %-30s mean %7.3f ms  p99 %7.3f ms   (goal p99 %s)\n", what, s.mean, s.p99,
                    goal);
    };
    std::printf("  %zu tones heard of %zu, %d of them with a hole   (goal none)\n", heard.size(),
                played.size(), split);
    line("onset drift", drift, "<= 0.5 ms");
    line("tone length error", c.toneError, "<= 0.05 ms");
    line("gap error", c.gapError, "exact, 0.021 ms a frame");
    std::printf("  sound heard after its moment   %7.3f ms (median; as the recorder places it)\n",
                offset);
}
} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_tone_schedule SERVER-PID\n");
        return 2;
    }
    const pid_t server = std::atoi(argv[1]);
    QApplication app(argc, argv);
    // The player stands for the keying schedule's thread, which runs ahead
    // of ordinary work where the system allows it.
    RunAheadOfOrdinaryWork(2);
    const auto tones = audio_tools::NominalTones(
        cp1251::Encode(QStringLiteral("СЪЕШЬ ЖЕ ЕЩЁ ЭТИХ МЯГКИХ ФРАНЦУЗСКИХ БУЛОК, ДА ВЫПЕЙ ЧАЮ")));
    std::printf("Tone schedule: %zu tones in %.1f s, 800 Hz, dot 50 ms\n", tones.size(),
                double(tones.back().startMs + tones.back().ms) / 1000);

    PulseTone output;
    const MonoNs giveUp = MonotonicNow() + 5000 * NsPerMs;
    while (output.Lead() == ToneLead::Silent && MonotonicNow() < giveUp)
        WaitUntil(MonotonicNow() + 10 * NsPerMs);
    const auto idle = [&](const char *when) {
        double self = 0;
        const double serverShare = CoreShare(server, [&] {
            self = CoreShare(getpid(), [] { WaitUntil(MonotonicNow() + 5000 * NsPerMs); });
        });
        std::printf("idle %s: server %.2f %% + this program %.2f %% of a core   (goal < 1 %%)\n",
                    when, serverShare, self);
    };
    // The output closes after 2 s of silence.
    const auto rest = [] { WaitUntil(MonotonicNow() + 2500 * NsPerMs); };
    idle("before sending");
    // The recorder's own stream makes the server work: the costs are
    // measured on a send nobody records.
    Run("quiet server, not recorded:", output, tones, server, false, Recorded::No);
    rest();
    idle("after sending");
    Run("quiet server, recorded:", output, tones, server, false, Recorded::Yes);
    rest();
    Run("server stopped for 80 ms six times, recorded:", output, tones, server, true,
        Recorded::Yes);
    return 0;
}
