// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::linux_backend {

// Nanoseconds on the monotonic clock.
using MonoNs = std::int64_t;
inline constexpr MonoNs NsPerMs = 1'000'000;
// A length the keying was asked for, on the monotonic clock's scale.
constexpr MonoNs NsOf(std::chrono::microseconds length) {
    return std::chrono::nanoseconds(length).count();
}

MonoNs MonotonicNow();

// Blocks until the monotonic clock reaches `deadline`, handling no events,
// and returns on time: the last moments are spun.
void WaitUntil(MonoNs deadline);

// Sleeps until `deadline`; may return up to a scheduling delay late, but
// spends nothing on waiting.
void SleepUntil(MonoNs deadline);

// Where the system allows it, the calling thread runs ahead of ordinary
// work, at real-time rank `rank` (higher goes first): by the kernel's leave
// (root, an rtprio limit) or by rtkit's; elsewhere it keeps its priority,
// and the program says so once (keyer.timing). True when it runs ahead.
bool RunAheadOfOrdinaryWork(int rank);

// The calling thread gets a larger share of the cores than ordinary work
// (the highest nice level rtkit lends), where the system allows it: the
// window's thread, which must keep ahead of the keying schedule on a busy
// desktop.
void GoBeforeOrdinaryWork();

} // namespace platform::linux_backend
