// SPDX-License-Identifier: GPL-3.0-or-later
// Finds the tones in a recording and measures them at half amplitude.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace audio_tools {

// One tone as heard, in milliseconds from the first sample.
struct Heard {
    double startMs;
    double endMs;
    double LengthMs() const { return endMs - startMs; }
};

// The tones of pitch `hz` in `samples`, from where the envelope rises
// through half of `fullAmplitude` to where it falls through it again
// (0: half of the loudest envelope in the recording). Tones cut off by the
// start or end of the recording are left out.
std::vector<Heard> FindTones(std::span<const float> samples, double rate, double hz,
                             double fullAmplitude = 0);

// Mono 32-bit float samples, little-endian, no header.
std::vector<float> ReadRawFloat(const std::string &path);

// The frames a recording holds per second of the monotonic clock: what
// PATH.rate says (a card of its own clock writes it), else 48000.
double RecordingRate(const std::string &path);

} // namespace audio_tools
