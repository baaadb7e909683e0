// SPDX-License-Identifier: GPL-3.0-or-later
// Elements keyed on the key lines and in the sound, decoded back into the
// codes they carry and set against what the sender asked for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "tests/tools/ToneAnalysis.h"

namespace audio_tools {

// The start lengths in milliseconds: a dot, a dash, and the silences
// between elements, between characters and where a word ends.
struct Timing {
    double dot, dash, element, character, word;
};

// What the sender asked for: each sounding element's tone and the waits
// asked for after it.
struct Plan {
    struct Element {
        double toneMs, gapMs;
    };
    Timing timing;
    std::vector<Element> elements;
};
void WritePlan(std::FILE *out, const Plan &plan);
Plan ReadPlan(std::istream &in);

// One change of the key lines as the line log has it.
struct LineChange {
    std::int64_t atNs;
    bool dtr, rts;
};
std::vector<LineChange> ReadLineLog(std::istream &in);

// The spans a line was raised, in milliseconds on the monotonic clock;
// a span still open at the end of the log ends at its last change.
enum class Line { Dtr, Rts };
std::vector<Heard> KeyDowns(const std::vector<LineChange> &log, Line line);

// Whether the last logged change leaves both lines down (true for an
// empty log: nothing was ever raised).
bool EndsDown(const std::vector<LineChange> &log);

// Joins tones separated by less than `holeMs` of silence, which no sender
// asks for: such silence is a hole in a tone. Returns each silence joined,
// in milliseconds.
std::vector<double> JoinHoles(std::vector<Heard> &tones, double holeMs);

// Joins runs of tones into one tone per element of the plan where more
// tones were heard than asked (holes too long to tell from a gap by
// length), choosing the runs whose spans come closest to the lengths
// asked. Returns each silence joined, in milliseconds.
std::vector<double> JoinToPlan(std::vector<Heard> &tones, const Plan &plan);

// A pause the program says it stretched (its "keyer.timing" log): where,
// in milliseconds on the monotonic clock, and by how much.
struct Stretch {
    double atMs, byMs;
};
std::vector<Stretch> ReadStretches(std::istream &in);

// The elements as they would have come without the stretches: each
// stretch is taken out of the gap it lies in, up to `edgeMs` either side
// (the moment logged is where a pause began or was to end), and every
// later element moves back by it. `originMs` is where the elements'
// clock starts on the monotonic one.
std::vector<Heard> Unstretched(std::vector<Heard> elements, const std::vector<Stretch> &stretches,
                               double originMs, double edgeMs);

// The codes as text: "." or "-" per element by its length, a blank between
// characters and " / " between words, each told by its gap against the
// midpoints of the start lengths.
std::string Codes(const std::vector<Heard> &elements, const Timing &timing);
std::string Codes(const Plan &plan);

} // namespace audio_tools
