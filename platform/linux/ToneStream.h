// SPDX-License-Identifier: GPL-3.0-or-later
// What the parts of the tone output (PulseTone) share: the stream's
// frames, the server's clock, and the log of tones that cannot be played
// as scheduled. Like every header of the backends it includes no libpulse
// header (CMakeLists.txt says why).
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/time.h>

#include <QLoggingCategory>

#include "platform/linux/MonotonicWait.h"

struct pa_sample_spec;

namespace platform::linux_backend::tone_stream {

// One channel of floats, 48000 frames a second.
constexpr std::uint32_t Rate = 48000;
constexpr std::size_t FrameBytes = sizeof(float);
extern const pa_sample_spec Format;

// The server stamps its reports with the wall clock.
MonoNs WallToMonotonic(const timeval &wall);

// Off unless asked for, as the key lines' own timing notes: a tone heard
// late, or not at all, says where and why.
Q_DECLARE_LOGGING_CATEGORY(toneTiming)

} // namespace platform::linux_backend::tone_stream
