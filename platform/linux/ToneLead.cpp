// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ToneLead.h"

#include <algorithm>

namespace platform::linux_backend {

void ToneLead::Opened(MonoNs latency) {
    base_ = std::clamp(latency + Room, Least, Longest);
    grown_ = std::max(grown_, base_);
}

void ToneLead::Handed(MonoNs ns) {
    const MonoNs spare = std::max<MonoNs>(0, ns - grown_);
    spare_ = handed_ ? std::min(spare_, spare) : spare;
    handed_ = true;
}

void ToneLead::Stalled(MonoNs ns) {
    grown_ = std::max(grown_, std::min(base_ + ns - spare_ - (Room - Margin), Cap()));
}

// The lead in use was short by `ns`, however far it had grown already.
void ToneLead::Missed(MonoNs ns) { grown_ = std::max(grown_, std::min(Cap(), grown_ + ns)); }

void ToneLead::Rest() {
    grown_ = base_ + (grown_ - base_) / 2;
    handed_ = false;
    spare_ = 0;
}

// Twice the last opening, so that a slower one is still covered.
void ToneLead::OpeningTook(MonoNs ns) { opening_ = std::clamp(2 * ns, 10 * NsPerMs, Most - Least); }

} // namespace platform::linux_backend
