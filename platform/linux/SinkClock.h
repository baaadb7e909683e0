// Which frame of the output stream the sound card plays at a moment of the
// monotonic clock, from the server's own timing reports.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/linux/MonotonicWait.h"

namespace platform::linux_backend {

// Frames of a `rate` output at monotonic moment `ns`, rounded, exact for
// any moment a program lives to see.
std::int64_t NsToFrames(MonoNs ns, std::uint32_t rate);

// A report is taken in the server a little before it is stamped, and now
// and then much before (the server was busy): a report can only ever put
// the card behind where it is, never ahead. So the best estimate is the
// furthest-ahead report of the last second, which also follows a card
// clock that strays from the monotonic one. The mapping in use moves to it
// only when told to (between tones: moving it inside one would change the
// tone's length) and only when it has strayed by more than a few frames,
// so the gaps between tones stay exact to the frame.
class SinkClock {
  public:
    explicit SinkClock(std::uint32_t rate) : rate_(rate) {}

    // At monotonic moment `at` the card was playing stream frame `heard`.
    void Report(MonoNs at, std::int64_t heard);

    // Enough reports have come for a first mapping.
    bool Ready() const { return reports_.size() >= FirstReports; }
    // Takes up the best estimate if the mapping in use has strayed from it
    // by more than Tolerance frames (or there is none yet); true if it moved.
    bool Settle();
    bool Known() const { return known_; }
    // The frame heard at `t` on the mapping in use.
    std::int64_t FrameAt(MonoNs t) const { return NsToFrames(t, rate_) + offset_; }
    // The moment frame `frame` is heard on the mapping in use.
    MonoNs MomentOf(std::int64_t frame) const;

    void Restart();

    static constexpr std::size_t FirstReports = 3;
    static constexpr std::int64_t Tolerance = 4;
    static constexpr MonoNs KeptNs = 1000 * NsPerMs;

  private:
    struct Reading {
        MonoNs at;
        std::int64_t offset; // frame heard minus frames of the moment
    };
    std::uint32_t rate_;
    std::deque<Reading> reports_;
    bool known_ = false;
    std::int64_t offset_ = 0;
};

} // namespace platform::linux_backend
