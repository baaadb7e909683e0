/*
 * Reduces the leads given to Observe to one middle value per closed window, from which
 * TakeCorrection hands out what it has not handed out before.
 */
#include "platform/linux/SinkDrift.h"

#include <algorithm>
#include <cstdlib>

namespace platform::linux_backend {

namespace {
constexpr std::int64_t WindowNs = 500'000'000;
} // namespace

void SinkDrift::Observe(std::int64_t nowNs, std::int64_t aheadBefore, std::int64_t aheadAfter) {
    if (windows_ == 0 || nowNs - windowStart_ >= WindowNs) {
        if (windows_ >= 2) {
            // When the third window opens, windows_ is 2, so closed is 1 and the second window's
            // peak goes to slot 0.
            const int closed = windows_ - 1; // windows counted, the first left out
            leads_[std::size_t((closed - 1) % Kept)] = windowBefore_;
            std::array<std::int64_t, Kept> sorted = leads_;
            const auto used = std::size_t(std::min(closed, Kept));
            std::sort(sorted.begin(), sorted.begin() + used);
            lead_ = sorted[used / 2];
            reach_ = std::max(reach_, windowAfter_ - windowBefore_);
        }
        ++windows_;
        windowStart_ = nowNs;
        windowBefore_ = aheadBefore;
        windowAfter_ = aheadAfter;
        return;
    }
    windowBefore_ = std::max(windowBefore_, aheadBefore);
    windowAfter_ = std::max(windowAfter_, aheadAfter);
}

std::int64_t SinkDrift::TakeCorrection() {
    if (!Settled()) return 0;
    const std::int64_t due = lead_ - applied_;
    // At 48000 frames a second 23 frames (46000) wait and 24 go out. What waits is not lost, since
    // applied_ stays unchanged.
    if (std::abs(due) * 2000 < std::int64_t{rate_}) return 0;
    applied_ = lead_;
    return due;
}

void SinkDrift::Restart() { *this = SinkDrift(rate_); }

} // namespace platform::linux_backend
