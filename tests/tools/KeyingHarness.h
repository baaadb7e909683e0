// SPDX-License-Identifier: GPL-3.0-or-later
// Keys a text through the window's character sender on the real Linux
// backends, noting every tone and wait call on the monotonic clock.
#pragma once

#include <vector>

#include <QByteArray>

#include "tests/tools/KeyingCalls.h"

namespace audio_tools {

// Sends each byte of `cp1251` with the start timing values (800 Hz, dot
// 50 ms, dash 150, element gap 50, code gap 100, word gap 200) after giving
// the sound output a moment to connect.
std::vector<Call> KeyText(const QByteArray &cp1251);

} // namespace audio_tools
