// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/BrokenPipes.h"

#include <csignal>

namespace platform::linux_backend {

// Applies to the whole process, every thread included, and is inherited across exec.
void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

} // namespace platform::linux_backend
