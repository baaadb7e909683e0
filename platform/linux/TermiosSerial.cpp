// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/TermiosSerial.h"

#include <algorithm>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/linux/EmergencyKeyUp.h"
#include "platform/linux/Termios2Settings.h"

namespace platform::linux_backend {

namespace {

// The device path of "COMn", or "" for any other name.
std::string DevicePath(const std::string &name) {
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return {};
    // Only the plain spelling: "COM01" or "COM1x" would otherwise find a
    // default device, not the mapping the operator set.
    unsigned n = 0;
    std::from_chars(name.data() + 3, name.data() + name.size(), n);
    if (n == 0 || name != "COM" + std::to_string(n)) return {};
    if (const char *mapped = std::getenv(("MORSE_KEYER_" + name).c_str()); mapped && *mapped)
        return mapped;
    return "/dev/ttyS" + std::to_string(n - 1);
}

// Why `path` did not open, in the operator's words: what to do about it
// differs between a missing device, a missing permission and a port in use.
std::string OpenFailure(const std::string &path, int err) {
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return "нет устройства " + path;
    case EACCES:
    case EPERM: return "нет доступа к " + path + ": нужна группа dialout";
    case EBUSY:
    case EWOULDBLOCK: return path + " занят другой программой";
    case ENOTTY:
    case EISDIR: return path + " не последовательный порт";
    default: return path + ": системная ошибка " + std::to_string(err);
    }
}

// A device that went away while open (an adapter pulled out) answers so.
bool Gone(int err) { return err == EIO || err == ENODEV || err == ENXIO; }

std::string DeviceGone(const std::string &path, int err) {
    return path + " не отвечает (" + (err == EIO ? "ошибка ввода-вывода" : "нет устройства") +
           "): передача идёт только тоном";
}

// Takes the port for this open alone. The lock keeps out every program that
// also locks, root included; exclusive mode keeps out every later open by an
// unprivileged program. The lock comes first so that a port held by someone
// else is left without a trace of this attempt.
bool HoldExclusively(int fd) {
    return ::isatty(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ioctl(fd, TIOCEXCL) == 0;
}

} // namespace

TermiosSerial::TermiosSerial(KeyingSchedule &schedule) : schedule_(schedule) {}

TermiosSerial::~TermiosSerial() {
    ShowLinesWith({});
    while (!ports_.empty())
        Close(ports_.begin()->first);
}

int TermiosSerial::fd(PortHandleT h) const {
    const auto it = ports_.find(h);
    return it == ports_.end() ? -1 : it->second.fd;
}

PortHandleT TermiosSerial::Open(const std::string &name) {
    const std::string path = DevicePath(name);
    if (path.empty()) {
        lastOpenError_ = "нет порта " + name;
        return NoPort;
    }
    // Without O_NONBLOCK the open of a port without carrier would wait for
    // one; without O_NOCTTY the port could become this program's terminal
    // and a hang-up (an adapter pulled out) would send it SIGHUP.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lastOpenError_ = OpenFailure(path, errno);
        return NoPort;
    }
    if (!HoldExclusively(fd)) {
        // errno names the step that failed: not a terminal, or held.
        lastOpenError_ = OpenFailure(path, errno);
        ::close(fd);
        return NoPort;
    }
    EmergencyKeyUp::KeyUpOnOpenAndClose(fd);
    lastOpenError_.clear();
    const PortHandleT h = nextHandle_++;
    ports_.emplace(h, Port{fd, path, {}});
    return h;
}

bool TermiosSerial::ReadSettings(PortHandleT h, PortSettings &dcb) {
    const int f = fd(h);
    return f >= 0 && ReadLineSettings(f, dcb);
}

bool TermiosSerial::WriteSettings(PortHandleT h, const PortSettings &dcb) {
    const int f = fd(h);
    return f >= 0 && WriteLineSettings(f, dcb);
}

bool TermiosSerial::Purge(PortHandleT h, PurgeWhat what) {
    const int f = fd(h);
    if (f < 0) return false;
    const bool out = Has(what, PurgeWhat::AbortOutput) || Has(what, PurgeWhat::ClearOutput);
    const bool in = Has(what, PurgeWhat::AbortInput) || Has(what, PurgeWhat::ClearInput);
    if (!out && !in) return true;
    return ::tcflush(f, out && in ? TCIOFLUSH : out ? TCOFLUSH : TCIFLUSH) == 0;
}

bool TermiosSerial::SwitchLine(PortHandleT h, LineChange change) {
    const int f = fd(h);
    // A change made up of a cast names no line.
    if (change > LineChange::DropRts || f < 0) return false;
    const bool answers = LinesAnswer(h, f);
    schedule_.Switch(f, LineOf(change) == Line::Dtr ? TIOCM_DTR : TIOCM_RTS, Raises(change));
    return answers;
}

bool TermiosSerial::LinesAnswer(PortHandleT h, int f) {
    // The change itself is made on the schedule, later; whether the device
    // has modem lines at all can be told now.
    int lines = 0;
    const bool answers = ::ioctl(f, TIOCMGET, &lines) == 0;
    if (!answers && Gone(errno)) {
        Port &port = ports_.at(h);
        port.lineFault = DeviceGone(port.path, errno);
    }
    return answers;
}

bool TermiosSerial::KeyTone(std::uint32_t hz, std::chrono::microseconds length, PortHandleT port,
                            LineSet lines) {
    const int f = lines.empty() ? -1 : fd(port);
    const bool answers = f < 0 || LinesAnswer(port, f);
    const int keyed = (lines.dtr ? TIOCM_DTR : 0) | (lines.rts ? TIOCM_RTS : 0);
    LineSwitcher::Ptt ptt;
    if (lines.ptt.line) {
        ptt.line = *lines.ptt.line == Line::Dtr ? TIOCM_DTR : TIOCM_RTS;
        ptt.lead = MonoNs{lines.ptt.leadMs} * NsPerMs;
        ptt.tail = MonoNs{lines.ptt.tailMs} * NsPerMs;
    }
    schedule_.KeyTone(hz, length, f, keyed, ptt);
    return answers && (f >= 0 || lines.empty());
}

std::string TermiosSerial::LineFault(PortHandleT h) const {
    const auto it = ports_.find(h);
    return it == ports_.end() ? std::string() : it->second.lineFault;
}

bool TermiosSerial::ShowLinesWith(LineShown shown) {
    if (!shown) {
        linesDone_.reset();
        schedule_.ShowLinesWith(nullptr);
        return true;
    }
    schedule_.ShowLinesWith([this, shown](int f, int raised, int dropped) {
        // A port let go since is shown no more.
        const auto port = std::find_if(ports_.begin(), ports_.end(),
                                       [f](const auto &p) { return p.second.fd == f; });
        if (port == ports_.end()) return;
        if (raised & TIOCM_DTR) shown(port->first, LineChange::RaiseDtr);
        if (dropped & TIOCM_DTR) shown(port->first, LineChange::DropDtr);
        if (raised & TIOCM_RTS) shown(port->first, LineChange::RaiseRts);
        if (dropped & TIOCM_RTS) shown(port->first, LineChange::DropRts);
    });
    // While the window waits for events, not on the schedule.
    linesDone_ = std::make_unique<QSocketNotifier>(schedule_.LinesDoneFd(), QSocketNotifier::Read);
    QObject::connect(linesDone_.get(), &QSocketNotifier::activated, [this] {
        std::uint64_t count = 0;
        (void)!::read(schedule_.LinesDoneFd(), &count, sizeof count);
        schedule_.ShowLinesDone();
    });
    return true;
}

int TermiosSerial::Close(PortHandleT h) {
    const auto it = ports_.find(h);
    if (it == ports_.end()) return 0;
    const int f = it->second.fd;
    ports_.erase(it);
    // The key goes up before the device is let go: a port that does not
    // hang up on close would otherwise keep it down after us.
    schedule_.Release(f);
    // Exclusive mode outlives this descriptor while anyone else has the
    // device open; a port given up is free again for every program.
    ::ioctl(f, TIOCNXCL);
    // The descriptor is released even when close reports an error.
    return ::close(f) == 0 ? 1 : 0;
}

} // namespace platform::linux_backend
