// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ToneStream.h"

#include <ctime>

#include <pulse/sample.h>

namespace platform::linux_backend::tone_stream {

// Defines the tone stream's native-endian mono float format and its log category, and moves
// wall-clock stamps onto the monotonic clock by subtracting the clocks' present difference.
const pa_sample_spec Format{PA_SAMPLE_FLOAT32NE, Rate, 1};

Q_LOGGING_CATEGORY(toneTiming, "keyer.timing", QtWarningMsg)

namespace {
MonoNs ClockNs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return MonoNs{ts.tv_sec} * 1000 * NsPerMs + ts.tv_nsec;
}
} // namespace

MonoNs WallToMonotonic(const timeval &wall) {
    // Measured afresh on each call, since the wall clock can be set while the program runs and the
    // monotonic clock cannot.
    const MonoNs offset = ClockNs(CLOCK_REALTIME) - ClockNs(CLOCK_MONOTONIC);
    return (MonoNs{wall.tv_sec} * 1'000'000 + wall.tv_usec) * 1000 - offset;
}

} // namespace platform::linux_backend::tone_stream
