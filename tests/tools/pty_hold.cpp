// SPDX-License-Identifier: GPL-3.0-or-later
// Holds a pseudo-terminal open for a script: prints its device (the end a
// program opens as a serial port) and keeps it until SIGTERM or SIGINT.
//   pty_hold
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>

int main() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pty_hold");
        return 1;
    }
    std::printf("%s\n", ptsname(master));
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stops, &signal);
    return 0;
}
