// SPDX-License-Identifier: GPL-3.0-or-later
// Which frame of the output stream the sound card plays at a moment of the
// monotonic clock, from the server's own timing reports.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/linux/MonotonicWait.h"

namespace platform::linux_backend {

// Frames of a `rate` output at monotonic moment `ns`, rounded, exact for
// any moment a program lives to see.
std::int64_t NsToFrames(MonoNs ns, std::uint32_t rate);

// What the server said of the stream at one moment: by then it had taken
// `taken` frames, the last `queued` of them not yet played by the card.
struct SinkReport {
    MonoNs at;
    std::int64_t taken;
    MonoNs queued;
    bool playing;
};

// A report is taken in the server a little before it is stamped, and now
// and then much before (the server was busy): once the server plays the
// stream, a report can only ever put the card behind where it is, never
// ahead. Before, it can: a server that has not yet taken a frame says
// frame 0 is being heard, though the card will reach it only later (a
// whole cycle later on PipeWire). So the furthest-ahead report
// of each second is a clean one, and a line through the clean ones of the
// last seconds gives both where the card is and how fast its clock runs
// against the monotonic one (cards stray by tens of parts per million).
// The mapping in use follows that rate smoothly; it jumps only when it has
// strayed by more than a few frames from the line, and only when told to
// (between tones: a jump inside one would change its length). Two windows
// in a row whose best reports lie off the line by more than any report
// strays are a stream that went on from elsewhere (the server ran dry, or
// skipped): the windows before them are forgotten.
class SinkClock {
  public:
    explicit SinkClock(std::uint32_t rate) : rate_(rate) {}

    // At monotonic moment `at` the card was playing stream frame `heard`.
    void Report(MonoNs at, std::int64_t heard);
    // A report as the server gives it; false if it says nothing of the card
    // yet (the server does not play the stream yet). A server that says no
    // frame is queued, and whose count moves in steps, counts whole cycles
    // of its graph (PipeWire): what it takes in one cycle is heard from the
    // start of the next, so the frame counted is heard two cycles after
    // the move. The cycle is the step seen between two reports a moment
    // apart; learning it, or a new one, forgets the reports before.
    bool Report(const SinkReport &report);
    // The cycle so found, in frames (0 where the server counts every frame).
    std::int64_t Cycle() const { return cycle_; }
    // The stream's frames no longer fall where they did (the server ran dry
    // and went on later): reports from before say nothing any more. The
    // mapping in use stays until enough new reports have come.
    void Shifted();

    // Enough reports have come for a first mapping. Where the server counts
    // whole cycles, its count says which frame is heard only once the cycle
    // is known: a mapping drawn before would put the card two cycles ahead,
    // and jump back once the cycle is seen (a busy machine can delay the
    // replies past the moment that shows it). So until a cycle is seen, for
    // no longer than a window, after which the count is taken as it is.
    bool Ready() const {
        return count_ >= FirstReports &&
               (!cycleUnseenSince_ || latest_ - *cycleUnseenSince_ >= WindowNs);
    }
    // The last report put the card elsewhere than the one before it did.
    // A server that counts the frames as the card plays them moves at every
    // report; one that counts whole cycles only once a cycle, and then the
    // first report after the move is the one that says where the card is.
    bool Moved() const { return moved_; }
    // Takes up the latest estimate: its rate at once, its place only if the
    // mapping has strayed from it by more than Tolerance frames, or by more
    // than the reports themselves scatter (or there is no mapping yet).
    // True if the mapping jumped. Short of a jump, the mapping keeps its
    // place at `at` (the next tone's moment: the latest report's if not
    // given) and is steered back onto the estimate over SteerNs from there.
    bool Settle();
    bool Settle(MonoNs at);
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
    // Beyond this a window's best report is not noise but a stream that
    // went on from elsewhere; and a rate beyond this is no card's.
    static constexpr MonoNs ShiftNs = 3 * NsPerMs;
    static constexpr double MostStrayPpm = 1000;
    // Two reports this close together see at most one cycle move.
    static constexpr MonoNs CycleSeenNs = 3 * NsPerMs;
    // A stray too small to jump for is taken up this slowly, at a rate no
    // further from the card's than SteerPpm: a gap between tones changes
    // by a few microseconds for it.
    static constexpr MonoNs SteerNs = 2000 * NsPerMs;
    static constexpr double SteerPpm = 300;

  private:
    struct Clean {
        MonoNs at;
        std::int64_t offset; // frame heard minus frames of the moment
    };
    std::int64_t OffsetAt(MonoNs t) const;
    // The estimate's offset at `t`, its rate in extra frames per ns, and
    // how far its windows scatter about it, in frames.
    double EstimateAt(MonoNs t, double &slope, double &scatter) const;
    // With `scatter`, the rate only as far as the windows bear it out, and
    // their scatter about the line.
    double LineAt(std::size_t from, std::size_t to, MonoNs t, double &slope,
                  double *scatter = nullptr) const;
    double Borne(std::vector<double> places, const std::vector<double> &x, double perSecond,
                 double &scatter) const;
    bool Strayed() const;
    bool TakeUpStray();

    std::uint32_t rate_;
    int count_ = 0;
    std::deque<Clean> windows_; // the furthest-ahead report of each window
    // The reports of the open window, and how far a window's typical
    // report fell behind its best: a few frames where the server counts
    // frames as the card plays them, half a cycle where it counts whole
    // cycles (PipeWire).
    std::vector<std::int64_t> open_;
    std::optional<Clean> stray_; // a window off the line, until the next shows why
    std::int64_t scatter_ = 0;
    MonoNs windowStart_ = 0;
    MonoNs latest_ = 0;
    std::int64_t lastHeard_ = 0;
    std::int64_t lastTaken_ = 0;
    MonoNs lastTakenAt_ = 0;
    std::int64_t cycle_ = 0;
    // The first report of whole cycles while the cycle was not yet known.
    std::optional<MonoNs> cycleUnseenSince_;
    bool moved_ = false;
    bool known_ = false;
    MonoNs anchor_ = 0;       // the mapping: offset at the anchor,
    double anchorOffset_ = 0; // changing by slope_ per ns
    double slope_ = 0;
};

} // namespace platform::linux_backend
