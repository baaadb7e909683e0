// The sample math of the keyed tone: sine tones with raised-cosine edges,
// each placed at its own frame of one continuous output.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform::linux_backend {

class ToneRenderer {
  public:
    // Rise and fall take about 4 ms: short enough for crisp keying at high
    // speed, long enough to keep the key clicks out of the neighbouring band.
    static constexpr double RampSeconds = 0.004;

    ToneRenderer(std::uint32_t rate, float amplitude);

    // A tone whose envelope passes half amplitude rising at frame `start`
    // and falling at `start + length`. A tone placed where the output has
    // already been rendered starts as soon as it still can, whole.
    void Add(std::int64_t start, std::int64_t length, std::uint32_t hz);

    // Writes frames first .. first + out.size() - 1 (silence between tones)
    // and forgets the tones that have ended. Calls follow one another
    // along the output.
    void Render(std::int64_t first, std::span<float> out);

    // Forgets every tone and starts a new output at frame 0.
    void Restart();

    // Nothing sounding and nothing to come.
    bool Idle() const { return tones_.empty(); }
    std::int64_t RampFrames() const { return ramp_; }

  private:
    struct Keyed {
        std::int64_t start;
        std::int64_t end;
        std::uint32_t hz;
    };
    double Envelope(const Keyed &tone, std::int64_t frame) const;
    float Sine(std::uint32_t hz, std::int64_t frame) const;

    std::uint32_t rate_;
    float amplitude_;
    std::int64_t ramp_;
    std::int64_t rendered_ = 0; // the first frame not yet written
    std::vector<Keyed> tones_;
};

} // namespace platform::linux_backend
