// Keeps the tones a fixed distance ahead of what the sound server has been
// given, whatever the server buffered at its start and however the sound
// card's clock strays from the monotonic clock.
#pragma once

#include <cstdint>

namespace platform::linux_backend {

// Fed, at every write request of the output, with how many frames had
// been written beyond the frame the monotonic clock maps to (by a mapping
// that never changes). That lead stays put while both clocks agree; drift
// moves it steadily. A request that comes late only ever lowers it, so the
// highest value of each second is the clean one. The first second, while
// the server fills its own buffers, is left out.
class SinkDrift {
  public:
    explicit SinkDrift(std::uint32_t rate) : rate_(rate) {}

    void Observe(std::int64_t nowNs, std::int64_t aheadFrames);

    // Frames by which the tones should move forward (negative: back) so
    // that the clean lead, counted from where they are placed, is 0 again;
    // 0 while that is within half a millisecond. The first correction
    // takes up what the server buffered at its start, later ones the drift.
    // Taking it means it has been applied.
    std::int64_t TakeCorrection();

    void Restart();

  private:
    std::uint32_t rate_;
    int windows_ = 0;
    std::int64_t windowStart_ = 0;
    std::int64_t windowBest_ = 0;
    std::int64_t lead_ = 0;    // the last clean lead
    std::int64_t applied_ = 0; // corrections taken so far
};

} // namespace platform::linux_backend
