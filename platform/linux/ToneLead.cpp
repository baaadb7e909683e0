#include "platform/linux/ToneLead.h"

#include <algorithm>

namespace platform::linux_backend {

void ToneLead::Opened(MonoNs latency) {
    base_ = std::clamp(latency + Room, Least, Most);
    grown_ = std::max(grown_, base_);
}

void ToneLead::Stalled(MonoNs ns) { grown_ = std::clamp(base_ + ns, grown_, Most); }

// Twice the last opening, so that a slower one is still covered.
void ToneLead::OpeningTook(MonoNs ns) { opening_ = std::clamp(2 * ns, 10 * NsPerMs, Most - Least); }

} // namespace platform::linux_backend
