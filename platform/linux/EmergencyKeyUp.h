// SPDX-License-Identifier: GPL-3.0-or-later
// The key goes up however the program ends: on a signal, a fault, exit(),
// or killed outright. Process-wide, apart from the timed queue of line
// changes: a signal handler can take none of the queue's locks.
#pragma once

#include <cstddef>

#include <sys/ioctl.h>

namespace platform::linux_backend {

inline constexpr int BothLines = TIOCM_DTR | TIOCM_RTS;

class EmergencyKeyUp {
  public:
    // The ports this program keys at once, at most: the handler's list of
    // descriptors has room for these.
    static constexpr std::size_t MaxPorts = 8;

    // Has every ending signal, exit() and quick_exit() drop the lines of the
    // ports remembered; done once, whoever asks first.
    static void Install();

    // `fd` may have a line raised from now on, until Forget.
    static void Remember(int fd);
    static void Forget(int fd);

    // Raises `lines` of `fd`, unless the program has begun to end: no line
    // goes up after the ending's drop.
    static void Raise(int fd, int lines);

    // The program is ending: drops both lines of every port still known, at
    // once, and no line is raised from then on. Safe in a signal handler:
    // the program must not end with its key down.
    static void DropAllNow();

    // Opening a port raises both its lines: they come down at once, and the
    // kernel is told to drop them on the last close.
    static void KeyUpOnOpenAndClose(int fd);
};

} // namespace platform::linux_backend
