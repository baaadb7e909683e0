// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/tools/KeyingCalls.h"

#include <istream>
#include <limits>
#include <ostream>

namespace audio_tools {

namespace {
constexpr double NsPerMs = 1e6;
}

void WriteCalls(std::ostream &out, const std::vector<Call> &calls) {
    // Lengths are read back as written: the stream's six digits would keep a
    // length of 1234.5678 ms only to 10 µs.
    const auto precision = out.precision(std::numeric_limits<double>::max_digits10);
    for (const Call &c : calls) {
        out << (c.kind == Call::Beep ? "beep " : "sleep ") << c.atNs << ' ' << c.returnedNs << ' '
            << c.hz << ' ' << c.ms << '\n';
    }
    // The stream is the caller's, so it gets its own precision back.
    out.precision(precision);
}

std::vector<Call> ReadCalls(std::istream &in) {
    std::vector<Call> calls;
    std::string kind;
    Call c{};
    // A record cut short ends the reading and is not added.
    while (in >> kind >> c.atNs >> c.returnedNs >> c.hz >> c.ms) {
        c.kind = kind == "beep" ? Call::Beep : Call::Sleep;
        calls.push_back(c);
    }
    return calls;
}

// Pairs tones with sounding Beeps by position alone, so their counts must match. On a mismatch the
// totals and return delays are still filled in, and the per-tone errors stay empty.
Comparison Compare(const std::vector<Heard> &heard, const std::vector<Call> &calls) {
    Comparison r;
    std::vector<const Call *> beeps;
    std::vector<double> asleepBefore; // waits asked for before each sounding Beep
    std::vector<double> askedBefore;  // everything asked for before each sounding Beep
    double asleep = 0;
    for (const Call &c : calls) {
        const double before = r.nominalTotalMs;
        r.nominalTotalMs += c.ms;
        // A call for 50 ms that returns after 50.3 adds 0.3.
        r.returnDelay.push_back(double(c.returnedNs - c.atNs) / NsPerMs - c.ms);
        if (c.kind == Call::Sleep) asleep += c.ms;
        // A Beep of 0 ms gets no entry and leaves asleep running, so the waits on both sides of it
        // count towards the one gap heard.
        if (c.kind == Call::Beep && c.ms > 0) {
            beeps.push_back(&c);
            asleepBefore.push_back(asleep);
            askedBefore.push_back(before);
            asleep = 0;
        }
    }
    if (!calls.empty()) r.totalMs = double(calls.back().returnedNs - calls.front().atNs) / NsPerMs;
    if (heard.size() != beeps.size()) {
        r.mismatch = std::to_string(heard.size()) + " tones heard for " +
                     std::to_string(beeps.size()) + " sounding Beeps";
        return r;
    }
    for (std::size_t k = 0; k < beeps.size(); ++k) {
        const Call &b = *beeps[k];
        r.toneError.push_back(heard[k].LengthMs() - b.ms);
        r.onset.push_back(heard[k].startMs - double(b.atNs) / NsPerMs);
        r.scheduledOnset.push_back(heard[k].startMs - askedBefore[k]);
        if (k == 0) continue;
        const Call &prev = *beeps[k - 1];
        const double gap = heard[k].startMs - heard[k - 1].endMs;
        // Beeps of 50 ms called at 0 and 101 ms leave 51 ms between them. With a gap of 52 heard
        // and a Sleep of 50 asked for, gapError gets 1 and nominalGapError 2.
        r.gapError.push_back(gap - (double(b.atNs - prev.atNs) / NsPerMs - prev.ms));
        r.nominalGapError.push_back(gap - asleepBefore[k]);
    }
    return r;
}

} // namespace audio_tools
