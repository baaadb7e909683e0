#include "platform/linux/SinkClock.h"

#include <cmath>

namespace platform::linux_backend {

namespace {
constexpr MonoNs Second = 1000 * NsPerMs;
// Closed windows before a rate is drawn: two seconds of clean reports give
// it to within about a frame a second, and every second more refines it.
constexpr std::size_t WindowsForRate = 2;
} // namespace

std::int64_t NsToFrames(MonoNs ns, std::uint32_t rate) {
    const MonoNs whole = ns / Second, part = ns % Second;
    return whole * rate + (part * rate + (part >= 0 ? Second / 2 : -Second / 2)) / Second;
}

void SinkClock::Report(MonoNs at, std::int64_t heard) {
    const std::int64_t offset = heard - NsToFrames(at, rate_);
    ++count_;
    latest_ = at;
    if (windows_.empty() || at - windowStart_ >= WindowNs) {
        windowStart_ = at;
        windows_.push_back({at, offset});
        while (windows_.size() > Windows)
            windows_.pop_front();
        return;
    }
    if (offset >= windows_.back().offset) windows_.back() = {at, offset};
}

double SinkClock::EstimateAt(MonoNs t, double &slope) const {
    slope = 0;
    if (windows_.size() < WindowsForRate + 1) {
        // Too short for a rate: the furthest-ahead report of the last second or two.
        double best = double(windows_.back().offset);
        for (std::size_t k = windows_.size() > 2 ? windows_.size() - 2 : 0; k < windows_.size();
             ++k)
            best = std::max(best, double(windows_[k].offset));
        return best;
    }
    // Least squares through the best reports of the windows closed (the
    // open one may not have seen a clean report yet).
    const MonoNs origin = windows_.back().at;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = double(windows_.size() - 1);
    for (auto w = windows_.begin(); w + 1 != windows_.end(); ++w) {
        const double x = double(w->at - origin) / Second, y = double(w->offset);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double perSecond = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double at = (sy - perSecond * sx) / n;
    slope = perSecond / Second;
    return at + slope * double(t - origin);
}

bool SinkClock::Settle() {
    if (!Ready()) return false;
    double slope = 0;
    const double estimate = EstimateAt(latest_, slope);
    const double current = known_ ? anchorOffset_ + slope_ * double(latest_ - anchor_) : 0;
    const bool jump = !known_ || std::abs(estimate - current) > double(Tolerance);
    anchor_ = latest_;
    anchorOffset_ = jump ? estimate : current;
    slope_ = slope;
    known_ = true;
    return jump;
}

std::int64_t SinkClock::OffsetAt(MonoNs t) const {
    return std::llround(anchorOffset_ + slope_ * double(t - anchor_));
}

MonoNs SinkClock::MomentOf(std::int64_t frame) const {
    const auto moment = [this](std::int64_t f) {
        return f / rate_ * Second + (f % rate_) * Second / rate_;
    };
    const MonoNs guess = moment(frame - OffsetAt(anchor_));
    return moment(frame - OffsetAt(guess));
}

void SinkClock::Restart() {
    count_ = 0;
    latest_ = windowStart_ = 0;
    windows_.clear();
    known_ = false;
    anchor_ = 0;
    anchorOffset_ = 0;
    slope_ = 0;
}

} // namespace platform::linux_backend
