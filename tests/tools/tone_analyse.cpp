// Measures the tones of a recording at half amplitude and, given the calls
// that keyed them, checks the sound against what the calls asked for (each
// element starts where the one before was due to end, whenever the call
// came):
//   tone_analyse [--rate HZ] [--hz HZ] [--moments] RECORDING [CALLS-FILE]
// With --moments each call's time is the moment its tone was asked for,
// and the sound is checked against those moments instead.
// RECORDING holds mono 32-bit float samples. Prints one line per tone
// (start and length in ms); with CALLS-FILE also the worst errors, and
// exits 1 when a tone is more than 0.5 ms off its asked length, a gap more
// than 1 ms off the pauses asked, or the onsets stray from the asked
// schedule by 1 ms or more.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/KeyingCalls.h"
#include "tests/tools/ToneAnalysis.h"

namespace {
constexpr double ToneTolMs = 0.5;
constexpr double GapTolMs = 1.0;
constexpr double JitterTolMs = 1.0;

double WorstAbs(const std::vector<double> &v) {
    double worst = 0;
    for (double x : v)
        worst = std::max(worst, std::abs(x));
    return worst;
}

double Spread(const std::vector<double> &v) {
    if (v.empty()) return 0;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
}
} // namespace

int main(int argc, char *argv[]) {
    double rate = 48000, hz = 800;
    bool moments = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rate") && i + 1 < argc)
            rate = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--hz") && i + 1 < argc)
            hz = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--moments"))
            moments = true;
        else
            files.push_back(argv[i]);
    }
    if (files.empty() || files.size() > 2) {
        std::fprintf(stderr,
                     "usage: tone_analyse [--rate HZ] [--hz HZ] [--moments] RECORDING [CALLS]\n");
        return 2;
    }
    const auto samples = audio_tools::ReadRawFloat(files[0]);
    const auto heard = audio_tools::FindTones(samples, rate, hz);
    for (const auto &t : heard)
        std::printf("tone %.3f %.3f\n", t.startMs, t.LengthMs());
    if (files.size() == 1) return 0;

    std::ifstream in(files[1]);
    const auto c = audio_tools::Compare(heard, audio_tools::ReadCalls(in));
    if (!c.mismatch.empty()) {
        std::printf("FAIL: %s\n", c.mismatch.c_str());
        return 1;
    }
    const struct {
        const char *what;
        double value, limit;
    } checks[] = {
        {"worst tone length error", WorstAbs(c.toneError), ToneTolMs},
        {moments ? "worst gap error against the moments"
                 : "worst gap error against the pauses asked",
         WorstAbs(moments ? c.gapError : c.nominalGapError), GapTolMs},
        {moments ? "onset delay spread" : "onset spread against the asked schedule",
         Spread(moments ? c.onset : c.scheduledOnset), JitterTolMs},
    };
    bool ok = true;
    for (const auto &check : checks) {
        const bool pass = check.value < check.limit;
        ok = ok && pass;
        std::printf("%s %s: %.3f ms (limit %.1f)\n", pass ? "ok" : "FAIL", check.what, check.value,
                    check.limit);
    }
    return ok ? 0 : 1;
}
