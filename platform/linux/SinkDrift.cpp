#include "platform/linux/SinkDrift.h"

#include <algorithm>
#include <cstdlib>

namespace platform::linux_backend {

namespace {
constexpr std::int64_t WindowNs = 500'000'000;
} // namespace

void SinkDrift::Observe(std::int64_t nowNs, std::int64_t aheadFrames) {
    if (windows_ == 0 || nowNs - windowStart_ >= WindowNs) {
        if (windows_ >= 2) lead_ = windowBest_;
        ++windows_;
        windowStart_ = nowNs;
        windowBest_ = aheadFrames;
        return;
    }
    windowBest_ = std::max(windowBest_, aheadFrames);
}

std::int64_t SinkDrift::TakeCorrection() {
    const std::int64_t due = lead_ - applied_;
    if (std::abs(due) * 2000 < std::int64_t{rate_}) return 0;
    applied_ = lead_;
    return due;
}

void SinkDrift::Restart() { *this = SinkDrift(rate_); }

} // namespace platform::linux_backend
