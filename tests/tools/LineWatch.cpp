// SPDX-License-Identifier: GPL-3.0-or-later
// A preloaded stand-in for a serial port's modem lines. A pseudo-terminal
// refuses the modem-line requests, so a keyer pointed at one keys nothing;
// loaded with LD_PRELOAD, this library answers them instead on every
// pseudo-terminal slave (or only on the device MK_LINES_DEVICE names),
// keeps each device's lines, and appends every change to the file
// MK_LINES_LOG names as one text line "NANOSECONDS DTR RTS": the monotonic
// time the change was asked at and the lines as they then stand (1 raised).
// Every other request goes on to the real ioctl. With MK_LINES_OPEN=1 each
// open of a watched device raises both lines, as the kernel does for a
// serial port (the analysers of a keying leave it out by default: they
// read what the program keyed).
//
// A change is logged with one write() while a spin lock is held, so that
// lines switched from two threads are logged in the order they took effect;
// nothing here allocates, so a keyer's real-time thread is held up by a few
// microseconds at most.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);
using OpenFn = int (*)(const char *, int, ...);
using OpenAtFn = int (*)(int, const char *, int, ...);

struct Device {
    dev_t rdev;
    int lines;
};

constexpr int MaxDevices = 16;

IoctlFn realIoctl;
int logFd = -1;
bool onlyOne = false;
bool raiseOnOpen = false;
dev_t onlyDevice;
Device devices[MaxDevices];
int deviceCount = 0;
std::atomic_flag busy = ATOMIC_FLAG_INIT;
std::atomic<int> holdNextRaiseMs{0};

IoctlFn RealIoctl() {
    if (!realIoctl) realIoctl = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    return realIoctl;
}

template <typename Fn> Fn Real(Fn &fn, const char *name) {
    if (!fn) fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    return fn;
}

__attribute__((constructor)) void Init() {
    RealIoctl();
    const char *onOpen = std::getenv("MK_LINES_OPEN");
    raiseOnOpen = onOpen && onOpen[0] == '1';
    if (const char *log = std::getenv("MK_LINES_LOG"); log && *log)
        logFd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    struct stat st;
    if (const char *path = std::getenv("MK_LINES_DEVICE"); path && *path && stat(path, &st) == 0) {
        onlyDevice = st.st_rdev;
        onlyOne = true;
    }
}

// Unix98 pseudo-terminal slaves have the majors 136 to 143.
bool Watched(int fd, dev_t &rdev) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    rdev = st.st_rdev;
    if (onlyOne) return rdev == onlyDevice;
    return major(rdev) >= 136 && major(rdev) <= 143;
}

// The device's lines start down, as a port's do before anything raised them.
Device *DeviceOf(dev_t rdev) {
    for (int i = 0; i < deviceCount; ++i)
        if (devices[i].rdev == rdev) return &devices[i];
    if (deviceCount == MaxDevices) return nullptr;
    devices[deviceCount] = {rdev, 0};
    return &devices[deviceCount++];
}

char *PutNumber(char *at, std::uint64_t n) {
    char digits[24];
    int k = 0;
    do {
        digits[k++] = char('0' + n % 10);
        n /= 10;
    } while (n);
    while (k)
        *at++ = digits[--k];
    return at;
}

void LogChange(int lines) {
    if (logFd < 0) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char record[48];
    char *at =
        PutNumber(record, std::uint64_t(now.tv_sec) * 1'000'000'000u + std::uint64_t(now.tv_nsec));
    *at++ = ' ';
    *at++ = (lines & TIOCM_DTR) ? '1' : '0';
    *at++ = ' ';
    *at++ = (lines & TIOCM_RTS) ? '1' : '0';
    *at++ = '\n';
    [[maybe_unused]] const ssize_t written = write(logFd, record, std::size_t(at - record));
}

int Answer(dev_t rdev, unsigned long request, int *arg) {
    while (busy.test_and_set(std::memory_order_acquire)) {
    }
    int result = 0;
    if (Device *d = DeviceOf(rdev); !d) {
        result = -1;
    } else if (request == TIOCMGET) {
        *arg = d->lines;
    } else {
        const int before = d->lines;
        if (request == TIOCMBIS) d->lines |= *arg;
        if (request == TIOCMBIC) d->lines &= ~*arg;
        if (request == TIOCMSET) d->lines = *arg;
        if (d->lines != before) LogChange(d->lines);
    }
    busy.clear(std::memory_order_release);
    return result;
}

// The mode an open passes on: only opens that may create a file carry one.
mode_t ModeOf(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}

int Opened(int fd) {
    dev_t rdev;
    if (fd >= 0 && raiseOnOpen && Watched(fd, rdev)) {
        int both = TIOCM_DTR | TIOCM_RTS;
        Answer(rdev, TIOCMBIS, &both);
    }
    return fd;
}

bool ModemLineRequest(unsigned long request) {
    return request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET || request == TIOCMGET;
}

// The raise is with the device for a while before it takes effect, the
// lines not held meanwhile: a request made from another thread lands first.
void HoldIfAsked(unsigned long request) {
    if (request != TIOCMBIS) return;
    const int ms = holdNextRaiseMs.exchange(0);
    if (ms <= 0) return;
    timespec hold{ms / 1000, long(ms % 1000) * 1'000'000};
    while (nanosleep(&hold, &hold) != 0) {
    }
}

} // namespace

// A device slow to take a request, as a busy USB adapter's can be: the next
// raise asked of a watched device takes `ms` to take effect. Tests find it
// with dlsym, and only where this library is preloaded.
extern "C" void linewatch_hold_next_raise(int ms) { holdNextRaiseMs.store(ms); }

// Every ioctl request takes at most one argument, a pointer or an integer
// that fits in one, so it is passed on as such.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    dev_t rdev;
    if (ModemLineRequest(request) && arg && Watched(fd, rdev)) {
        HoldIfAsked(request);
        return Answer(rdev, request, static_cast<int *>(arg));
    }
    return RealIoctl()(fd, request, arg);
}

// The opens a program may reach a device by; the 64-bit names are the same
// calls on a 64-bit system.
namespace {
OpenFn realOpen, realOpen64;
OpenAtFn realOpenAt, realOpenAt64;
} // namespace

extern "C" int open(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    return Opened(Real(realOpen, "open")(path, flags, mode));
}

extern "C" int open64(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    return Opened(Real(realOpen64, "open64")(path, flags, mode));
}

extern "C" int openat(int dir, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    return Opened(Real(realOpenAt, "openat")(dir, path, flags, mode));
}

extern "C" int openat64(int dir, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    return Opened(Real(realOpenAt64, "openat64")(dir, path, flags, mode));
}
