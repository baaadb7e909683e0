// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the tones of a recording at half amplitude and, given the calls
// that keyed them, checks the sound against what the calls asked for (each
// element starts where the one before was due to end, whenever the call
// came):
//   tone_analyse [--rate HZ] [--hz HZ] [--moments] [--excuse LOG] [--xruns LOG]
//                [--onset-limit MS] RECORDING [CALLS-FILE]
// With --moments each call's time is the moment its tone was asked for,
// and the sound is checked against those moments instead.
// A busy machine can hold the keyer up past the room it leaves itself; it
// then says so in its "keyer.timing" log, and with --excuse LOG what it
// owns to is not held against it: a pause it stretched is read as asked
// (this needs RECORDING.start, the recording's place on the monotonic
// clock), and a tone it says came late for the sound is left out of the
// gaps and onsets.
// PipeWire's graph runs in the server: a cycle it could not finish in time
// for a client that plays into the sink (an xrun, which its log names) is
// a hole in the sound, and every later frame is a cycle late. With --xruns
// LOG, the server's log, the sound the server owns to is not held against
// the keyer: without CALLS-FILE the tones around each such cycle are
// printed as "excused", not as "tone"; with it, the tones from the first
// such cycle on are left out (a hole the server does not own to still
// fails).
// RECORDING holds mono 32-bit float samples. Prints one line per tone
// (start and length in ms); with CALLS-FILE also the worst errors, and
// exits 1 when a tone is more than 0.5 ms off its asked length, a gap more
// than 1 ms off the pauses asked, or the onsets stray from the asked
// schedule by 1 ms or more (by --onset-limit MS or more where the server
// tells where its card is only in whole cycles, which no report places
// closer than the moment the server answered).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/KeyedElements.h"
#include "tests/tools/KeyingCalls.h"
#include "tests/tools/ServerLog.h"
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

// Where in the recording (ms from its first frame) the server's graph left
// a hole, by its own log. The log is stamped on the raw monotonic clock,
// which strays from the monotonic one by the clock's slewing (tenths of a
// second over hours): the difference now is that of the test's few seconds
// to within microseconds.
std::vector<double> ReadXruns(std::istream &in, long long originNs) {
    const auto ns = [](clockid_t id) {
        timespec t{};
        clock_gettime(id, &t);
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    };
    const double rawToMonotonic = ns(CLOCK_MONOTONIC) - ns(CLOCK_MONOTONIC_RAW);
    std::vector<double> xruns;
    for (double raw : audio_tools::SinkXrunsNs(in))
        xruns.push_back((raw + rawToMonotonic - double(originNs)) / 1e6);
    return xruns;
}

// Around a cycle the graph did not finish: the hole, and a cycle of the
// longest the tests run on either side.
constexpr double XrunReachMs = 200;

bool NearXrun(const audio_tools::Heard &t, const std::vector<double> &xruns) {
    return std::any_of(xruns.begin(), xruns.end(), [&](double x) {
        return t.endMs >= x - XrunReachMs && t.startMs <= x + XrunReachMs;
    });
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
    double onsetLimitMs = JitterTolMs;
    std::string excuses, serverLog;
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
        else if (!std::strcmp(argv[i], "--xruns") && i + 1 < argc)
            serverLog = argv[++i];
        else if (!std::strcmp(argv[i], "--onset-limit") && i + 1 < argc)
            onsetLimitMs = std::atof(argv[++i]);
        else
            files.push_back(argv[i]);
    }
    if (files.empty() || files.size() > 2) {
        std::fprintf(stderr, "usage: tone_analyse [--rate HZ] [--hz HZ] [--moments] [--excuse LOG] "
                             "[--xruns LOG] [--onset-limit MS] RECORDING [CALLS]\n");
        return 2;
    }
    const auto samples = audio_tools::ReadRawFloat(files[0]);
    auto heard = audio_tools::FindTones(samples, rate, hz);
    std::vector<double> xruns;
    if (!serverLog.empty()) {
        std::ifstream start(files[0] + ".start"), log(serverLog);
        long long originNs = 0;
        if (!(start >> originNs) || !log) {
            std::printf("FAIL: --xruns needs %s.start and the server's log %s\n", files[0].c_str(),
                        serverLog.c_str());
            return 1;
        }
        const double lengthMs = double(samples.size()) * 1e3 / rate;
        for (double x : ReadXruns(log, originNs))
            if (x >= -XrunReachMs && x <= lengthMs + XrunReachMs) xruns.push_back(x);
        for (double x : xruns)
            std::printf("the server's graph did not finish a cycle at %.3f ms (its log): the "
                        "sound there is the server's\n",
                        x);
    }
    for (const auto &t : heard)
        std::printf("%s %.3f %.3f\n", NearXrun(t, xruns) ? "excused" : "tone", t.startMs,
                    t.LengthMs());
    if (files.size() == 1) return 0;

    std::ifstream in(files[1]);
    auto calls = audio_tools::ReadCalls(in);
    if (!xruns.empty()) {
        // Every frame after the hole is a cycle late until the keyer finds
        // the card again: the tones from the first hole on are left out,
        // with the calls that asked for them.
        const double first = *std::min_element(xruns.begin(), xruns.end());
        const auto kept = std::size_t(std::find_if(heard.begin(), heard.end(),
                                                   [&](const audio_tools::Heard &t) {
                                                       return t.endMs >= first - XrunReachMs;
                                                   }) -
                                      heard.begin());
        std::printf("%zu tones from the server's first hole on left out\n", heard.size() - kept);
        heard.resize(kept);
        std::size_t tones = 0;
        const auto cut = std::find_if(calls.begin(), calls.end(), [&](const audio_tools::Call &c) {
            return c.kind == audio_tools::Call::Beep && c.ms > 0 && tones++ == kept;
        });
        calls.erase(cut, calls.end());
    }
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
         Spread(moments ? c.onset : c.scheduledOnset), onsetLimitMs},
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
