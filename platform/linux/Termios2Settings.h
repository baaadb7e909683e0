// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal device's line settings as one settings block, through the
// kernel's termios2 calls: only they take an arbitrary bit rate such as 100.
// They live apart from TermiosSerial because <asm/termbits.h> and
// <termios.h> declare the same names and cannot meet in one file.
#pragma once

#include "platform/SerialDevice.h"

namespace platform::linux_backend {

// The device's settings as the keyer sets them.
bool ReadLineSettings(int fd, PortSettings &dcb);

// Writes the settings over the device's current ones, which keep the rest.
// Refuses values the line cannot take, leaving the device as it was.
bool WriteLineSettings(int fd, const PortSettings &dcb);

} // namespace platform::linux_backend
