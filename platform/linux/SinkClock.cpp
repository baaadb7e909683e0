// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/SinkClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::linux_backend {

namespace {
constexpr MonoNs Second = 1000 * NsPerMs;
// Closed windows before a rate is drawn: two seconds of clean reports give
// it to within about a frame a second, and every second more refines it.
constexpr std::size_t WindowsForRate = 2;

double Median(std::vector<double> &v) {
    const auto middle = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    if (v.size() % 2) return *middle;
    return (*middle + *std::max_element(v.begin(), middle)) / 2;
}
} // namespace

std::int64_t NsToFrames(MonoNs ns, std::uint32_t rate) {
    const MonoNs whole = ns / Second, part = ns % Second;
    return whole * rate + (part * rate + (part >= 0 ? Second / 2 : -Second / 2)) / Second;
}

void SinkClock::Report(MonoNs at, std::int64_t heard) {
    const std::int64_t offset = heard - NsToFrames(at, rate_);
    moved_ = count_ > 0 && heard != lastHeard_;
    lastHeard_ = heard;
    ++count_;
    latest_ = at;
    if (windows_.empty() || at - windowStart_ >= WindowNs) {
        if (!windows_.empty()) {
            std::nth_element(open_.begin(), open_.begin() + std::ptrdiff_t(open_.size() / 2),
                             open_.end());
            const std::int64_t scatter = windows_.back().offset - open_[open_.size() / 2];
            // A window held back says nothing of how reports scatter.
            if (TakeUpStray()) scatter_ = scatter;
        }
        open_.clear();
        windowStart_ = at;
        windows_.push_back({at, offset});
        while (windows_.size() > Windows)
            windows_.pop_front();
    } else if (offset >= windows_.back().offset) {
        windows_.back() = {at, offset};
    }
    open_.push_back(offset);
}

bool SinkClock::Report(const SinkReport &report) {
    if (!report.playing || report.taken <= 0) return false;
    if (report.queued == 0 && lastTaken_ > 0 && report.taken > lastTaken_ &&
        report.at - lastTakenAt_ <= CycleSeenNs && report.taken - lastTaken_ != cycle_) {
        cycle_ = report.taken - lastTaken_;
        Shifted();
    }
    // The count moved somewhere between the report before and this one:
    // where they came a moment apart, halfway is the nearer guess of when
    // (a window's best report would be behind by half the time between
    // the two, on top of however late the server took up the cycle).
    const bool bracketed = report.queued == 0 && cycle_ > 0 && report.taken > lastTaken_ &&
                           lastTaken_ > 0 && report.at - lastTakenAt_ <= CycleSeenNs;
    const MonoNs at = bracketed ? lastTakenAt_ + (report.at - lastTakenAt_) / 2 : report.at;
    lastTaken_ = report.taken;
    lastTakenAt_ = report.at;
    if (report.queued != 0 || cycle_ != 0)
        cycleUnseenSince_.reset();
    else if (!cycleUnseenSince_)
        cycleUnseenSince_ = report.at;
    const std::int64_t queued = report.queued == 0 ? 2 * cycle_ : NsToFrames(report.queued, rate_);
    Report(at, report.taken - queued);
    return true;
}

void SinkClock::Shifted() {
    count_ = 0;
    moved_ = false;
    windows_.clear();
    stray_.reset();
    open_.clear();
}

// The line through the best reports of windows [from, to), at least two:
// the median of the rates between every two of them, and the median place
// on that rate, so that a window whose best report still came late (the
// server was busy all through it) does not tilt the line; its rate held to
// what a card's clock may stray.
double SinkClock::LineAt(std::size_t from, std::size_t to, MonoNs t, double &slope,
                         double *scatter) const {
    const MonoNs origin = windows_[to - 1].at;
    std::vector<double> x, offsets;
    for (std::size_t k = from; k < to; ++k) {
        x.push_back(double(windows_[k].at - origin) / Second);
        offsets.push_back(double(windows_[k].offset));
    }
    std::vector<double> rates;
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t k = i + 1; k < x.size(); ++k)
            if (x[k] > x[i]) rates.push_back((offsets[k] - offsets[i]) / (x[k] - x[i]));
    const double most = MostStrayPpm * 1e-6 * rate_;
    double perSecond = rates.empty() ? 0 : std::clamp(Median(rates), -most, most);
    const auto places = [&] {
        std::vector<double> p;
        for (std::size_t k = 0; k < x.size(); ++k)
            p.push_back(offsets[k] - perSecond * x[k]);
        return p;
    };
    if (scatter) perSecond = Borne(places(), x, perSecond, *scatter);
    std::vector<double> p = places();
    slope = perSecond / Second;
    return Median(p) + slope * double(t - origin);
}

// How much of a line's rate its windows bear out. Where the server counts
// whole cycles, each window's best report is off by however late the
// server took up its cycle, and the rate through a few such windows by
// hundreds of ppm: a mapping that took that up would carry the tones off
// by it, a tenth of a millisecond a gap. So the rate is taken up as far as
// it stands out of its own uncertainty, the windows' scatter about the line
// over their spread in time (a card's true rate through reports of every
// frame stands out within two windows); a line through two windows of
// whole cycles shows no scatter and is taken as no rate at all.
double SinkClock::Borne(std::vector<double> places, const std::vector<double> &x, double perSecond,
                        double &scatter) const {
    const std::size_t n = x.size();
    // Two windows of whole cycles show nothing of their scatter, which is
    // large: nothing of the line is steered for.
    scatter = cycle_ > 0 ? std::numeric_limits<double>::infinity() : 0;
    if (n < 3) return cycle_ > 0 ? 0 : perSecond;
    double mean = 0;
    for (const double at : x)
        mean += at / double(n);
    double spread = 0;
    for (const double at : x)
        spread += (at - mean) * (at - mean);
    const double middle = Median(places);
    for (double &p : places)
        p = std::abs(p - middle);
    // The median deviation, as a normal scatter's standard deviation.
    scatter = 1.4826 * Median(places);
    const double uncertain = scatter * scatter / std::max(spread, 1e-9);
    const double squared = perSecond * perSecond;
    return squared + uncertain > 0 ? perSecond * squared / (squared + uncertain) : 0;
}

double SinkClock::EstimateAt(MonoNs t, double &slope, double &scatter) const {
    slope = 0;
    scatter = cycle_ > 0 ? std::numeric_limits<double>::infinity() : 0;
    if (windows_.size() < WindowsForRate + 1) {
        // Too short for a rate: the furthest-ahead report of the last second or two.
        double best = double(windows_.back().offset);
        for (std::size_t k = windows_.size() > 2 ? windows_.size() - 2 : 0; k < windows_.size();
             ++k)
            best = std::max(best, double(windows_[k].offset));
        return best;
    }
    // The windows closed (the open one may not have seen a clean report yet).
    return LineAt(0, windows_.size() - 1, t, slope, &scatter);
}

// A window off the line is held back; only a second one off it too shows
// that the stream went on from elsewhere (a lone report far ahead, as a
// server gives now and then, fills one window only). True if the closing
// window stays.
bool SinkClock::TakeUpStray() {
    if (!Strayed()) {
        stray_.reset();
        return true;
    }
    const Clean closing = windows_.back();
    windows_.pop_back();
    if (!stray_) {
        stray_ = closing;
        return false;
    }
    windows_.assign({*stray_, closing});
    stray_.reset();
    return true;
}

// The window closing lies off the line through those before it by more
// than any report's spread: the stream went on from elsewhere (the server
// ran dry, or skipped), and the windows before say nothing any more.
bool SinkClock::Strayed() const {
    const std::size_t before = windows_.size() - 1;
    if (before == 0) return false;
    double slope = 0;
    const Clean &closing = windows_.back();
    const double expected = before >= WindowsForRate ? LineAt(0, before, closing.at, slope)
                                                     : double(windows_[before - 1].offset);
    return std::abs(double(closing.offset) - expected) >
           double(std::max(NsToFrames(ShiftNs, rate_), scatter_));
}

bool SinkClock::Settle() { return Settle(latest_); }

// Where the server reports only whole cycles, each window's best report
// and with it the line's rate are rough: a mapping re-anchored at the last
// report on every new rate swings the tones a lead ahead by the rate's
// change over the lead (half a millisecond a second into a send at 8192
// frames a cycle), and one that never moves short of a jump stays off the
// line by whatever the early rates left. Kept at the next tone's moment and
// steered, it moves a gap only by the rate's change over that gap.
bool SinkClock::Settle(MonoNs at) {
    if (!Ready()) return false;
    double slope = 0;
    double scatter = 0;
    const double estimate = EstimateAt(at, slope, scatter);
    const double current = known_ ? anchorOffset_ + slope_ * double(at - anchor_) : 0;
    const double stray = estimate - current;
    const bool jump = !known_ || std::abs(stray) > double(std::max(Tolerance, scatter_ / 2));
    anchor_ = at;
    anchorOffset_ = jump ? estimate : current;
    // Within the windows' own scatter about the line a stray is the line's
    // noise, not the card's: only what lies beyond it is steered away.
    const double beyond = std::copysign(std::max(0.0, std::abs(stray) - scatter), stray);
    const double most = SteerPpm * 1e-6 * rate_ / Second;
    slope_ = slope + (jump ? 0 : std::clamp(beyond / double(SteerNs), -most, most));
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
    Shifted();
    lastTaken_ = 0;
    lastTakenAt_ = 0;
    cycle_ = 0;
    cycleUnseenSince_.reset();
    latest_ = windowStart_ = 0;
    scatter_ = 0;
    known_ = false;
    anchor_ = 0;
    anchorOffset_ = 0;
    slope_ = 0;
}

} // namespace platform::linux_backend
