// SPDX-License-Identifier: GPL-3.0-or-later
// A whole buffer written to a descriptor, as many calls as the system takes.
#pragma once

#include <cstddef>

namespace platform::linux_backend {

// 0, or the errno of the write that failed; a write that takes nothing is
// a full device.
int WriteAll(int fd, const char *bytes, std::size_t size);

} // namespace platform::linux_backend
