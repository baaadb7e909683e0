// SPDX-License-Identifier: GPL-3.0-or-later
// The tone and wait calls of a keyed text, as the keyer made them, and how
// a recording of that text compares with them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tests/tools/ToneAnalysis.h"

namespace audio_tools {

struct Call {
    enum Kind { Beep, Sleep } kind;
    std::int64_t atNs;       // monotonic clock at the call
    std::int64_t returnedNs; // monotonic clock when it returned
    std::uint32_t hz;
    double ms;
};

void WriteCalls(std::ostream &out, const std::vector<Call> &calls);
std::vector<Call> ReadCalls(std::istream &in);

// Each heard tone against the Beep that asked for it (Beeps of 0 ms sound
// nothing and have no tone), in milliseconds.
struct Comparison {
    std::string mismatch;                // empty when tones and Beeps pair up
    std::vector<double> toneError;       // heard length - asked length
    std::vector<double> gapError;        // heard gap - time from one Beep's end to the next call
    std::vector<double> nominalGapError; // heard gap - the waits asked for in between
    std::vector<double> onset;           // heard start - call; the offset is the recording's
    std::vector<double> scheduledOnset;  // heard start - all asked before it; the same offset
    std::vector<double> returnDelay;     // Beep and Sleep: returned - (called + asked)
    double totalMs = 0;                  // first call to last return
    double nominalTotalMs = 0;           // every duration asked for, added up
};

Comparison Compare(const std::vector<Heard> &heard, const std::vector<Call> &calls);

} // namespace audio_tools
