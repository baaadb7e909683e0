// Measures the tones of a recording at half amplitude and, given the calls
// that keyed them, checks the sound against what the calls asked for (each
// element starts where the one before was due to end, whenever the call
// came):
//   tone_analyse [--rate HZ] [--hz HZ] [--moments] [--excuse LOG] RECORDING [CALLS-FILE]
// With --moments each call's time is the moment its tone was asked for,
// and the sound is checked against those moments instead.
// A busy machine can hold the keyer up past the room it leaves itself; it
// then says so in its "keyer.timing" log, and with --excuse LOG what it
// owns to is not held against it: a pause it stretched is read as asked
// (this needs RECORDING.start, the recording's place on the monotonic
// clock), and a tone it says came late for the sound is left out of the
// gaps and onsets.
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

#include "tests/tools/KeyedElements.h"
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

// The moments, in ns, of the tones the keyer says it placed late.
std::vector<long long> ReadLateTones(std::istream &in) {
    static constexpr char Said[] = "a tone late by ";
    std::vector<long long> late;
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find(Said);
        double by = 0;
        long long ns = 0;
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at + std::strlen(Said), "%lf ms at %lld ns", &by, &ns) == 2)
            late.push_back(ns);
    }
    return late;
}

// What else the keyer said of the sound: where it found the card's clock
// elsewhere than it had placed tones by, and where the server ran dry. Not
// excused (on a sink whose clock holds, a move is the keyer's own error),
// but said, so that a failure shows whose it is.
void SayWhatTheKeyerNoted(std::istream &in) {
    static constexpr char Moved[] = "the sound card's clock moved by ";
    static constexpr char Dry[] = "ran out of sound";
    std::size_t moves = 0, dry = 0;
    double most = 0;
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find(Moved);
        double ms = 0;
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at + std::strlen(Moved), "%lf", &ms) == 1) {
            ++moves;
            if (std::abs(ms) > std::abs(most)) most = ms;
        }
        if (line.find(Dry) != std::string::npos) ++dry;
    }
    if (moves)
        std::printf("the keyer moved its clock of the card %zu times, by up to %+.3f ms\n", moves,
                    most);
    if (dry) std::printf("the keyer says the server ran out of sound %zu times\n", dry);
}

// The figures of the tones not excused: onsets by tone, gaps by the tone
// that ends them (a late tone spoils the gap before it and the one after).
void LeaveOut(audio_tools::Comparison &c, const std::vector<bool> &excused) {
    std::vector<double> onset, scheduled, gap, nominal;
    for (std::size_t k = 0; k < excused.size(); ++k) {
        if (excused[k]) continue;
        if (k < c.onset.size()) onset.push_back(c.onset[k]);
        if (k < c.scheduledOnset.size()) scheduled.push_back(c.scheduledOnset[k]);
        if (k > 0 && !excused[k - 1] && k - 1 < c.gapError.size()) {
            gap.push_back(c.gapError[k - 1]);
            nominal.push_back(c.nominalGapError[k - 1]);
        }
    }
    c.onset = onset;
    c.scheduledOnset = scheduled;
    c.gapError = gap;
    c.nominalGapError = nominal;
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
    std::string excuses;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rate") && i + 1 < argc)
            rate = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--hz") && i + 1 < argc)
            hz = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--moments"))
            moments = true;
        else if (!std::strcmp(argv[i], "--excuse") && i + 1 < argc)
            excuses = argv[++i];
        else
            files.push_back(argv[i]);
    }
    if (files.empty() || files.size() > 2) {
        std::fprintf(stderr, "usage: tone_analyse [--rate HZ] [--hz HZ] [--moments] [--excuse LOG] "
                             "RECORDING [CALLS]\n");
        return 2;
    }
    const auto samples = audio_tools::ReadRawFloat(files[0]);
    auto heard = audio_tools::FindTones(samples, rate, hz);
    for (const auto &t : heard)
        std::printf("tone %.3f %.3f\n", t.startMs, t.LengthMs());
    if (files.size() == 1) return 0;

    std::ifstream in(files[1]);
    const auto calls = audio_tools::ReadCalls(in);
    std::vector<long long> lateTones;
    if (!excuses.empty()) {
        std::ifstream log(excuses);
        const auto stretches = audio_tools::ReadStretches(log);
        log.clear();
        log.seekg(0);
        lateTones = ReadLateTones(log);
        log.clear();
        log.seekg(0);
        SayWhatTheKeyerNoted(log);
        if (!stretches.empty()) {
            std::ifstream start(files[0] + ".start");
            long long originNs = 0;
            if (!(start >> originNs)) {
                std::printf("FAIL: the keyer stretched pauses, and %s.start does not say where "
                            "the recording lies\n",
                            files[0].c_str());
                return 1;
            }
            // The moment logged is where a pause began or was to end:
            // within half the shortest pause asked of the gap it lies in.
            double shortest = 1e9;
            for (const auto &c : calls)
                if (c.kind == audio_tools::Call::Sleep && c.ms > 0)
                    shortest = std::min(shortest, double(c.ms));
            heard =
                audio_tools::Unstretched(heard, stretches, double(originNs) / 1e6, shortest / 2);
            double ms = 0;
            for (const auto &st : stretches)
                ms += st.byMs;
            std::printf("the keyer stretched %zu pauses, %.3f ms in all; read as asked\n",
                        stretches.size(), ms);
        }
    }
    auto c = audio_tools::Compare(heard, calls);
    if (!c.mismatch.empty()) {
        std::printf("FAIL: %s\n", c.mismatch.c_str());
        return 1;
    }
    if (!lateTones.empty()) {
        std::vector<bool> excused;
        for (const auto &call : calls) {
            if (call.kind != audio_tools::Call::Beep || call.ms == 0) continue;
            excused.push_back(std::find(lateTones.begin(), lateTones.end(), call.atNs) !=
                              lateTones.end());
        }
        LeaveOut(c, excused);
        std::printf("the keyer placed %zu tones late for the sound; their gaps left out\n",
                    lateTones.size());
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
