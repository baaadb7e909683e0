// Keeps the tones just ahead of what the sound server has been given,
// whatever the server buffered at its start and however the sound card's
// clock strays from the monotonic clock.
#pragma once

#include <array>
#include <cstdint>

namespace platform::linux_backend {

// Fed at every write request of the output with how many frames had been
// written beyond the frame the monotonic clock maps to (by a mapping that
// never changes), before and after the write. The lead before a write
// stays put while both clocks agree; drift moves it steadily. A request
// that comes late only ever lowers it, so the highest value of each half
// second is the clean one, and the middle one of the last five of those
// passes over a server that now and then runs ahead for a moment. The
// first half second, while the server fills its own buffers, is left out.
class SinkDrift {
  public:
    explicit SinkDrift(std::uint32_t rate) : rate_(rate) {}

    void Observe(std::int64_t nowNs, std::int64_t aheadBefore, std::int64_t aheadAfter);

    // The clean lead is known (and TakeCorrection hands it out): most of
    // the windows kept have closed.
    bool Settled() const { return windows_ - 2 > Kept / 2; }

    // Frames by which the tones should move forward (negative: back) so
    // that the clean lead, counted from where they are placed, is 0 again;
    // 0 while that is within half a millisecond. The first correction
    // takes up where the server settled after its start, later ones the
    // drift. Taking it means it has been applied.
    std::int64_t TakeCorrection();

    // How far beyond the clean lead a write has reached at most: a tone
    // placed further ahead than this is never in what was written already.
    std::int64_t Reach() const { return reach_; }

    void Restart();

  private:
    static constexpr int Kept = 5;

    std::uint32_t rate_;
    std::array<std::int64_t, Kept> leads_{}; // clean leads of the last windows
    int windows_ = 0;
    std::int64_t windowStart_ = 0;
    std::int64_t windowBefore_ = 0; // highest lead before a write
    std::int64_t windowAfter_ = 0;  // highest lead after a write
    std::int64_t lead_ = 0;         // the middle of those
    std::int64_t reach_ = 0;
    std::int64_t applied_ = 0; // corrections taken so far
};

} // namespace platform::linux_backend
