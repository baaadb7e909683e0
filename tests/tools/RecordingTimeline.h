// SPDX-License-Identifier: GPL-3.0-or-later
// Where a recording's frames were heard, from what the sound server said
// as it handed them on: the two ways the sink recorder places them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace audio_tools {

// A cycle of PipeWire's graph as it reached the recorder: the frames
// recorded before it, and where its arrival places frame 0.
struct ArrivedCycle {
    std::size_t before;
    std::int64_t firstNs;
};

// A cycle the server failed to hand on leaves every later frame a cycle
// early on the recording's timeline: from there on, every cycle places
// frame 0 later, where a cycle that merely came late does so alone. Puts
// the frames lost back into `samples` as silence, in whole cycles, and
// moves the later cycles' placements to match; returns the frames put back.
std::size_t PutBackDroppedCycles(std::vector<float> &samples, std::vector<ArrivedCycle> &cycles,
                                 std::uint32_t rate);

// A PulseAudio read: the frames recorded once it was taken, and when the
// last of them was heard by the latency the server reported.
struct HeardAt {
    std::size_t frames;
    std::int64_t atNs;
};

struct Clock {
    double rate;          // frames per second of the monotonic clock
    std::int64_t firstNs; // where frame 0 was heard
};

// The line through the reads, less those a busy moment put astray, over
// the longest stretch the sink played without a pause (a sink with no
// stream left resumes with its frames later than those before). Nothing
// without two reads to fit.
std::optional<Clock> FitClock(const std::vector<HeardAt> &reads, std::uint32_t nominalRate);

} // namespace audio_tools
