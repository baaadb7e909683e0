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
// the card behind where it is, never ahead. So the furthest-ahead report
// of each second is a clean one, and a line through the clean ones of the
// last seconds gives both where the card is and how fast its clock runs
// against the monotonic one (cards stray by tens of parts per million).
// The mapping in use follows that rate smoothly; it jumps only when it has
// strayed by more than a few frames from the line, and only when told to
// (between tones: a jump inside one would change its length).
class SinkClock {
  public:
    explicit SinkClock(std::uint32_t rate) : rate_(rate) {}

    // At monotonic moment `at` the card was playing stream frame `heard`.
    void Report(MonoNs at, std::int64_t heard);

    // Enough reports have come for a first mapping.
    bool Ready() const { return count_ >= FirstReports; }
    // Takes up the latest estimate: its rate at once, its place only if the
    // mapping has strayed from it by more than Tolerance frames (or there
    // is no mapping yet). True if the mapping jumped.
    bool Settle();
    bool Known() const { return known_; }
    // The frame heard at `t` on the mapping in use.
    std::int64_t FrameAt(MonoNs t) const { return NsToFrames(t, rate_) + OffsetAt(t); }
    // The moment frame `frame` is heard on the mapping in use.
    MonoNs MomentOf(std::int64_t frame) const;

    void Restart();

    static constexpr int FirstReports = 3;
    static constexpr std::int64_t Tolerance = 4;
    static constexpr MonoNs WindowNs = 1000 * NsPerMs;
    static constexpr std::size_t Windows = 12;

  private:
    struct Clean {
        MonoNs at;
        std::int64_t offset; // frame heard minus frames of the moment
    };
    std::int64_t OffsetAt(MonoNs t) const;
    // The estimate's offset at `t`, and its rate in extra frames per ns.
    double EstimateAt(MonoNs t, double &slope) const;

    std::uint32_t rate_;
    int count_ = 0;
    std::deque<Clean> windows_; // the furthest-ahead report of each window
    MonoNs windowStart_ = 0;
    MonoNs latest_ = 0;
    bool known_ = false;
    MonoNs anchor_ = 0;       // the mapping: offset at the anchor,
    double anchorOffset_ = 0; // changing by slope_ per ns
    double slope_ = 0;
};

} // namespace platform::linux_backend
