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

void WaitUntil(MonoNs deadline) {
    const timespec wake = ToTimespec(deadline - SpinNs);
    if (MonotonicNow() < deadline - SpinNs) {
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
    }
    while (MonotonicNow() < deadline) {
    }
}

} // namespace platform::linux_backend
