// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/EmergencyKeyUp.h"

#include <array>
#include <atomic>
#include <cstdlib>

#include <csignal>

#include <termios.h>

namespace platform::linux_backend {

namespace {

// The descriptors whose lines this program may have raised, for the
// signal handler, which can take no lock; each kept plus one, so that
// zero, where every slot starts, is none.
std::array<std::atomic<int>, EmergencyKeyUp::MaxPorts> knownPorts{};

// The signals that end the program, and the faults: whatever ends it, the
// key goes up first, and then the signal does what it did before.
// SIGXCPU: a real-time thread that ran past the time limit rtkit asks for.
constexpr std::array EndingSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT,
                                      SIGSEGV, SIGBUS, SIGFPE, SIGILL,  SIGXCPU};
std::array<struct sigaction, EndingSignals.size()> before{};

// Set once the program has begun to end with its lines dropped: a runner
// that raised after the drop lowers its own raise again.
std::atomic<bool> ending{false};

void DropThenEnd(int signal) {
    EmergencyKeyUp::DropAllNow();
    for (std::size_t i = 0; i < EndingSignals.size(); ++i)
        if (EndingSignals[i] == signal) sigaction(signal, &before[i], nullptr);
    // A fault comes back at once to its former handler; the rest is raised.
    if (signal != SIGSEGV && signal != SIGBUS && signal != SIGFPE && signal != SIGILL)
        raise(signal);
}

// A thread that overflowed its stack still has room to drop the lines.
void HandleOnOwnStack() {
    static std::array<char, 64 * 1024> stack;
    stack_t own{};
    own.ss_sp = stack.data();
    own.ss_size = stack.size();
    sigaltstack(&own, nullptr);
}

} // namespace

void EmergencyKeyUp::Install() {
    static const bool installed = [] {
        HandleOnOwnStack();
        for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
            // A signal the program was told to ignore does not end it.
            sigaction(EndingSignals[i], nullptr, &before[i]);
            if (before[i].sa_handler == SIG_IGN) continue;
            struct sigaction drop {};
            drop.sa_handler = DropThenEnd;
            drop.sa_flags = SA_ONSTACK;
            sigemptyset(&drop.sa_mask);
            sigaction(EndingSignals[i], &drop, &before[i]);
        }
        // exit() skips the destructors of what main holds: the toolkit ends
        // the program so when it loses its display.
        std::atexit(DropAllNow);
        std::at_quick_exit(DropAllNow);
        return true;
    }();
    (void)installed;
}

void EmergencyKeyUp::Remember(int fd) {
    for (auto &p : knownPorts)
        if (p.load() == fd + 1) return;
    for (auto &p : knownPorts) {
        int unused = 0;
        if (p.compare_exchange_strong(unused, fd + 1)) return;
    }
}

void EmergencyKeyUp::Forget(int fd) {
    for (auto &p : knownPorts) {
        int known = fd + 1;
        p.compare_exchange_strong(known, 0);
    }
}

void EmergencyKeyUp::Raise(int fd, int lines) {
    // A failing device is not reported: the window shows what was asked.
    if (ending.load()) return;
    ::ioctl(fd, TIOCMBIS, &lines);
    // The ending's drop may have come between the look and the raise.
    if (ending.load()) ::ioctl(fd, TIOCMBIC, &lines);
}

void EmergencyKeyUp::DropAllNow() {
    ending.store(true);
    for (auto &p : knownPorts) {
        const int fd = p.load() - 1;
        if (fd < 0) continue;
        int lines = BothLines;
        ::ioctl(fd, TIOCMBIC, &lines);
    }
}

void EmergencyKeyUp::KeyUpOnOpenAndClose(int fd) {
    // Not on the keying schedule a lead later, or a relay on the lines would
    // key a dash that nobody sent. Hang-up on close has the kernel drop them
    // on the last close even when the program is killed outright.
    int both = BothLines;
    ::ioctl(fd, TIOCMBIC, &both);
    termios t{};
    if (::tcgetattr(fd, &t) == 0 && !(t.c_cflag & HUPCL)) {
        t.c_cflag |= HUPCL;
        ::tcsetattr(fd, TCSANOW, &t);
    }
}

} // namespace platform::linux_backend
