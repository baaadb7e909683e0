// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ToneRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace platform::linux_backend {

ToneRenderer::ToneRenderer(std::uint32_t rate, float amplitude)
    : rate_(rate), amplitude_(amplitude),
      ramp_(std::max<std::int64_t>(2, std::llround(RampSeconds * rate / 2) * 2)) {}

ToneRenderer::Frames ToneRenderer::Add(std::int64_t start, std::int64_t length, std::uint32_t hz) {
    if (length <= 0) return {};
    // The rise begins half a ramp before the half-amplitude point.
    const std::int64_t half = ramp_ / 2;
    start = std::max(start, floor_ + half);
    tones_.push_back({start, start + length, hz});
    lastFall_ = start + length;
    return {start - half, start + length + half};
}

ToneRenderer::Frames ToneRenderer::AddAfter(std::int64_t start, std::int64_t length,
                                            std::uint32_t hz, std::int64_t pause) {
    if (!tones_.empty()) start = std::max(start, lastFall_ + std::max<std::int64_t>(0, pause) / 2);
    return Add(start, length, hz);
}

ToneRenderer::Frames ToneRenderer::Withdraw(std::int64_t from, std::int64_t keep,
                                            std::int64_t across) {
    const std::int64_t half = ramp_ / 2;
    std::stable_sort(tones_.begin(), tones_.end(),
                     [](const Keyed &a, const Keyed &b) { return a.start < b.start; });
    // Silence goes only where no tone kept sounds.
    std::int64_t keptUntil = std::max(keep, forgotten_);
    std::int64_t firstGone = floor_;
    std::vector<Keyed> kept;
    for (const Keyed &t : tones_) {
        const std::int64_t first = t.start - half, last = t.end + half;
        if (t.start <= from || first < keptUntil || (first < across && across < last)) {
            kept.push_back(t);
            keptUntil = std::max(keptUntil, last);
        } else {
            firstGone = std::min(firstGone, first);
        }
    }
    tones_ = std::move(kept);
    // A tone taken back no longer holds off the next one.
    lastFall_ = 0;
    for (const Keyed &t : tones_)
        lastFall_ = std::max(lastFall_, t.end);
    return {firstGone, floor_};
}

ToneRenderer::Frames ToneRenderer::FadeOut(std::int64_t at) {
    const std::int64_t half = ramp_ / 2;
    // What is written before a tone forgotten as played stays as it is.
    at = std::max(at, forgotten_);
    std::erase_if(tones_, [&](const Keyed &t) { return t.start - half >= at; });
    // The fall's first frame is `at`: there the envelope is still the
    // tone's own, so the sound goes on unbroken into the fall.
    lastFall_ = 0;
    for (Keyed &t : tones_) {
        t.end = std::min(t.end, at + half);
        lastFall_ = std::max(lastFall_, t.end);
    }
    return {at, std::max(at, floor_)};
}

void ToneRenderer::Forget(std::int64_t floor) { floor_ = std::max(floor_, floor); }

void ToneRenderer::Played(std::int64_t frame) {
    const std::int64_t half = ramp_ / 2;
    std::erase_if(tones_, [&](const Keyed &t) {
        if (t.end + half > std::min(frame, floor_)) return false;
        forgotten_ = std::max(forgotten_, t.end + half);
        return true;
    });
}

std::int64_t ToneRenderer::End() const {
    std::int64_t end = floor_;
    for (const Keyed &t : tones_)
        end = std::max(end, t.end + ramp_ / 2);
    return end;
}

void ToneRenderer::Restart() {
    tones_.clear();
    floor_ = 0;
    lastFall_ = 0;
    forgotten_ = 0;
}

// Raised-cosine edges centred on the half-amplitude points; a tone shorter
// than a ramp takes the lower of its two edges, so it stays smooth and
// still passes half amplitude exactly at its ends.
double ToneRenderer::Envelope(const Keyed &tone, std::int64_t frame) const {
    const auto edge = [this](std::int64_t fromCentre) {
        const double x = double(fromCentre) / double(ramp_);
        if (x <= -0.5) return 0.0;
        if (x >= 0.5) return 1.0;
        return 0.5 + 0.5 * std::sin(std::numbers::pi * x);
    };
    return std::min(edge(frame - tone.start), edge(tone.end - frame));
}

// The phase counts from frame 0 of the output in whole cycles, so tones
// of one pitch that touch add up to one unbroken sine.
float ToneRenderer::Sine(std::uint32_t hz, std::int64_t frame) const {
    const std::int64_t step = (frame % rate_) * std::int64_t{hz} % rate_;
    return float(std::sin(2.0 * std::numbers::pi * double(step) / double(rate_)));
}

void ToneRenderer::Render(std::int64_t first, std::span<float> out) const {
    std::fill(out.begin(), out.end(), 0.0f);
    const std::int64_t last = first + std::int64_t(out.size()); // one past
    const std::int64_t half = ramp_ / 2;
    for (const Keyed &tone : tones_) {
        const std::int64_t from = std::max(first, tone.start - half);
        const std::int64_t to = std::min(last, tone.end + half);
        for (std::int64_t f = from; f < to; ++f) {
            out[std::size_t(f - first)] += amplitude_ * float(Envelope(tone, f)) * Sine(tone.hz, f);
        }
    }
}

} // namespace platform::linux_backend
