// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform::linux_backend {

// A write to a pipe or socket whose reader has gone fails with EPIPE
// instead of ending the program: a sound file saved to a pipe, or a sound
// server that went away, must not end the keying with its key down.
void IgnoreBrokenPipes();

} // namespace platform::linux_backend
