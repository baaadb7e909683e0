// A terminal device's line settings as one settings block, through the
// kernel's termios2 calls: only they take an arbitrary bit rate such as 100.
// They live apart from TermiosSerial because <asm/termbits.h> and
// <termios.h> declare the same names and cannot meet in one file.
#pragma once

#include "platform/SerialDevice.h"

namespace platform::linux_backend {

// Fills the block's explicit fields and keeps the whole kernel record in
// `native`, so that writing the block back changes only those fields.
bool ReadLineSettings(int fd, Dcb &dcb);

// Writes the explicit fields over the record kept in `native`, or over the
// device's current settings when the block was never read from a device.
// Refuses values the line cannot take, leaving the device as it was.
bool WriteLineSettings(int fd, const Dcb &dcb);

} // namespace platform::linux_backend
