// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/MonotonicWait.h"

#include <cerrno>
#include <ctime>

namespace platform::linux_backend {

namespace {
// The kernel wakes a sleeper up to its timer slack (50 us by default) plus
// the scheduling delay late, so the sleep ends this much early and the
// rest is spun on the clock.
constexpr MonoNs SpinNs = 200'000;

timespec ToTimespec(MonoNs ns) {
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}
} // namespace

MonoNs MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MonoNs{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void SleepUntil(MonoNs deadline) {
    if (deadline <= MonotonicNow()) return;
    const timespec wake = ToTimespec(deadline);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

void WaitUntil(MonoNs deadline) {
    SleepUntil(deadline - SpinNs);
    while (MonotonicNow() < deadline) {
    }
}

} // namespace platform::linux_backend
