// SPDX-License-Identifier: GPL-3.0-or-later
// How the sound keeps with the key lines over a long send, whatever was
// keyed ("Пуск" repeats its text for as long as it runs): pairs each DTR
// key-down with the tone heard for it and prints how far the sound's onset
// lies behind the line's at the start and at the end, and how far it
// strays meanwhile:
//   sound_drift [--hz HZ] [--minutes M] [--reach MS] [--series] LINE-LOG RECORDING
// RECORDING as keying_analyse reads it (with .start, and .rate where a
// card of its own clock wrote one). The start and the end are the first
// and the last M minutes (default 1). --series also prints each pair's
// moment (s from the first key-down) and offset (ms). A tone pairs with a
// key-down within MS of it (default 25). Exits 1 when a key-down has no
// tone, a tone no key-down, or the sound strays from the lines by more
// than 0.5 ms at p99 after the start.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/KeyedElements.h"
#include "tests/tools/ToneAnalysis.h"

namespace {
using audio_tools::Heard;

struct Pair {
    double atMs;     // the key-down, monotonic
    double offsetMs; // the tone's onset less the key-down's
};

double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double P99OfSize(std::vector<double> v) {
    if (v.empty()) return NAN;
    for (double &x : v)
        x = std::abs(x);
    std::sort(v.begin(), v.end());
    return v[std::size_t(std::ceil(0.99 * double(v.size()))) - 1];
}

std::vector<double> OffsetsWithin(const std::vector<Pair> &pairs, double fromMs, double toMs) {
    std::vector<double> v;
    for (const Pair &p : pairs)
        if (p.atMs >= fromMs && p.atMs < toMs) v.push_back(p.offsetMs);
    return v;
}
} // namespace

int main(int argc, char *argv[]) {
    double hz = 800, minutes = 1, reachMs = 25;
    bool series = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--hz") && i + 1 < argc)
            hz = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--minutes") && i + 1 < argc)
            minutes = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--reach") && i + 1 < argc)
            reachMs = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--series"))
            series = true;
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2) {
        std::fprintf(stderr,
                     "usage: sound_drift [--hz HZ] [--minutes M] [--reach MS] [--series] LINE-LOG "
                     "RECORDING\n");
        return 2;
    }
    std::ifstream logFile(files[0]);
    const auto downs =
        audio_tools::KeyDowns(audio_tools::ReadLineLog(logFile), audio_tools::Line::Dtr);
    std::int64_t startNs = 0;
    std::ifstream(files[1] + ".start") >> startNs;
    const double originMs = double(startNs) / 1e6;
    std::vector<Heard> tones;
    {
        const auto samples = audio_tools::ReadRawFloat(files[1]);
        tones = audio_tools::FindTones(samples, audio_tools::RecordingRate(files[1]), hz);
    }
    for (Heard &t : tones) {
        t.startMs += originMs;
        t.endMs += originMs;
    }
    if (downs.empty()) {
        std::printf("no key-down on DTR\n");
        return 1;
    }
    // Sound after the lines' last drop is the desktop's event sound.
    std::erase_if(tones, [&](const Heard &t) { return t.startMs > downs.back().endMs + 50; });

    // Each key-down takes the tone of its element nearest its onset, within
    // a quarter of the shortest spacing of onsets (a dot and its gap: 100 ms
    // at the start timing), so that no tone can pair with a neighbour's
    // key-down. A sound further off the lines than that is not with them.
    // A dash is three dots: lengths within 30 % are of one element, so a
    // key-up the lines' own thread made late still pairs by its onset.
    const auto sameElement = [](double a, double b) {
        return std::abs(a - b) <= std::max(5.0, 0.3 * std::max(a, b));
    };
    std::size_t longer = 0;
    std::vector<Pair> pairs;
    std::size_t unpairedDowns = 0, next = 0;
    for (const Heard &d : downs) {
        while (next < tones.size() && tones[next].startMs < d.startMs - reachMs)
            ++next;
        std::size_t best = tones.size();
        for (std::size_t k = next; k < tones.size() && tones[k].startMs <= d.startMs + reachMs; ++k)
            if (sameElement(tones[k].LengthMs(), d.LengthMs()) &&
                (best == tones.size() || std::abs(tones[k].startMs - d.startMs) <
                                             std::abs(tones[best].startMs - d.startMs)))
                best = k;
        if (best == tones.size()) {
            ++unpairedDowns;
            continue;
        }
        pairs.push_back({d.startMs, tones[best].startMs - d.startMs});
        if (std::abs(tones[best].LengthMs() - d.LengthMs()) > 5) ++longer;
        next = best + 1;
    }
    const std::size_t strayTones = tones.size() - pairs.size();

    const double spanMs = downs.back().startMs - downs.front().startMs;
    const double windowMs = minutes * 60'000;
    const double t0 = downs.front().startMs, t1 = downs.back().startMs + 1;
    const double atStart = Median(OffsetsWithin(pairs, t0, t0 + windowMs));
    const double atEnd = Median(OffsetsWithin(pairs, t1 - windowMs, t1));
    std::vector<double> drift;
    drift.reserve(pairs.size());
    for (const Pair &p : pairs)
        drift.push_back(p.offsetMs - atStart);
    const double p99 = P99OfSize(drift);

    std::printf("over %.1f min: %zu key-downs on DTR, %zu tones heard, %zu paired\n",
                spanMs / 60'000, downs.size(), tones.size(), pairs.size());
    std::printf("  key-downs without a tone / tones without a key-down   %zu / %zu\n",
                unpairedDowns, strayTones);
    std::printf("  key-downs more than 5 ms off their tone's length      %zu\n", longer);
    std::printf("  sound behind DTR, median of the first / last %g min   %+.3f / %+.3f ms\n",
                minutes, atStart, atEnd);
    std::printf(
        "  drift from the start's, p99 / max                     %.3f / %.3f ms\n", p99,
        drift.empty() ? NAN : *std::max_element(drift.begin(), drift.end(), [](double a, double b) {
            return std::abs(a) < std::abs(b);
        }));
    const auto within =
        std::count_if(drift.begin(), drift.end(), [](double x) { return std::abs(x) <= 0.5; });
    std::printf("  key-downs whose tone is within 0.5 ms of the start's   %.2f %%\n",
                100.0 * double(within) / double(downs.size()));
    const bool together = unpairedDowns == 0 && strayTones == 0 && p99 <= 0.5;
    std::printf("  still together at the end                             %s\n",
                together ? "yes" : "no");
    if (series)
        for (const Pair &p : pairs)
            std::printf("pair %.3f %+.3f\n", (p.atMs - t0) / 1000, p.offsetMs);
    return together ? 0 : 1;
}
