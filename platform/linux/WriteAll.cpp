// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/WriteAll.h"

#include <cerrno>

#include <unistd.h>

namespace platform::linux_backend {

// Writes the buffer out piece by piece, stepping past what each call took and retrying after an
// interrupting signal; an empty buffer returns 0 at once.
int WriteAll(int fd, const char *bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        bytes += n;
        size -= std::size_t(n);
    }
    return 0;
}

} // namespace platform::linux_backend
