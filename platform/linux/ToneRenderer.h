// SPDX-License-Identifier: GPL-3.0-or-later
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

    // Frames first .. last - 1 of the output.
    struct Frames {
        std::int64_t first = 0;
        std::int64_t last = 0;
    };

    ToneRenderer(std::uint32_t rate, float amplitude);

    // A tone whose envelope passes half amplitude rising at frame `start`
    // and falling at `start + length`. A tone whose rise would begin before
    // the floor (see Forget) starts as soon as it still can, whole. Returns
    // the frames it sounds in, its edges included (empty for no tone).
    Frames Add(std::int64_t start, std::int64_t length, std::uint32_t hz);
    // As Add, for a tone asked `pause` frames after the one added before
    // it: it never begins sooner than half that pause after the other's
    // fall. Where the card's clock was found behind, or tones came late,
    // the pause shrinks instead of two tones sounding on top of each other,
    // which would clip and merge two elements into one.
    Frames AddAfter(std::int64_t start, std::int64_t length, std::uint32_t hz, std::int64_t pause);

    // Writes frames first .. first + out.size() - 1: every tone known that
    // sounds there, added up, and silence between them. Any stretch may be
    // rendered again, so a tone's edge can be rewritten with its neighbour's.
    void Render(std::int64_t first, std::span<float> out) const;

    // Frames before `floor` can no longer be written: no tone added later
    // begins there.
    void Forget(std::int64_t floor);
    // The card has played the frames before `frame`: tones that ended there
    // are dropped, as nothing can take them back any more. (Until then a
    // tone written stays known, so that it can still be withdrawn.)
    void Played(std::int64_t frame);

    // Tones whose half-amplitude rise comes after frame `from` are not
    // played, unless their rise begins before frame `keep` (they sound, or
    // are too close to sounding to take back) or they sound across frame
    // `across` (where what was written may no longer change): a tone is
    // never cut, nor is the tail of one kept. Frames before the floor may
    // be taken back too: the frames returned, up to the floor, were written
    // with a withdrawn tone in them and must be written again (empty when
    // no frame written changed).
    Frames Withdraw(std::int64_t from, std::int64_t keep, std::int64_t across);
    // The tone sounding at frame `at` falls from there over its edge, as
    // it would at its own end (a tone still rising falls from where its
    // rise has got to); tones that begin to rise after `at` are not
    // played. The frames returned, up to the floor, were written with what
    // is now faded or gone and must be written again.
    Frames FadeOut(std::int64_t at);

    // Forgets every tone and starts a new output at frame 0.
    void Restart();

    // Nothing sounding and nothing to come.
    bool Idle() const { return tones_.empty(); }
    // The frame after the last edge of every tone known (the floor when none).
    std::int64_t End() const;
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
    std::int64_t floor_ = 0;
    std::int64_t lastFall_ = 0; // the half-amplitude fall of the tone added last
    // The frame after the last edge of every tone dropped as played: what
    // is written before it can no longer be rendered again.
    std::int64_t forgotten_ = 0;
    std::vector<Keyed> tones_;
};

} // namespace platform::linux_backend
