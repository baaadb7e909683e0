#include "platform/linux/SinkClock.h"

#include <algorithm>
#include <cstdlib>

namespace platform::linux_backend {

std::int64_t NsToFrames(MonoNs ns, std::uint32_t rate) {
    constexpr MonoNs second = 1000 * NsPerMs;
    const MonoNs whole = ns / second, part = ns % second;
    return whole * rate + (part * rate + (part >= 0 ? second / 2 : -second / 2)) / second;
}

void SinkClock::Report(MonoNs at, std::int64_t heard) {
    reports_.push_back({at, heard - NsToFrames(at, rate_)});
    // Keep the first few even when they come slowly, so a mapping can form.
    while (reports_.size() > FirstReports && at - reports_.front().at > KeptNs)
        reports_.pop_front();
}

bool SinkClock::Settle() {
    if (!Ready()) return false;
    std::int64_t best = reports_.front().offset;
    for (const Reading &r : reports_)
        best = std::max(best, r.offset);
    if (known_ && std::abs(best - offset_) <= Tolerance) return false;
    known_ = true;
    offset_ = best;
    return true;
}

MonoNs SinkClock::MomentOf(std::int64_t frame) const {
    const std::int64_t f = frame - offset_;
    constexpr MonoNs second = 1000 * NsPerMs;
    return f / rate_ * second + (f % rate_) * second / rate_;
}

void SinkClock::Restart() {
    reports_.clear();
    known_ = false;
    offset_ = 0;
}

} // namespace platform::linux_backend
