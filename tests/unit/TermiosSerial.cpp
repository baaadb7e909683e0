// SPDX-License-Identifier: GPL-3.0-or-later
// The termios serial backend on pseudo-terminals standing in for COM1. A
// second descriptor on the terminal watches what the backend did to it.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <asm/termbits.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/linux/TermiosSerial.h"
#include "tests/support/PseudoTerminal.h"

namespace {

using platform::NoPort;
using platform::PortHandleT;
using platform::PortSettings;
using platform::linux_backend::KeyingSchedule;
using platform::linux_backend::TermiosSerial;

using platform::Parity;
using platform::PurgeWhat;
using platform::StopBits;

// Aborts and clears both directions at once, so the purge tests cover every flag in one call.
constexpr PurgeWhat kPurgeAll =
    PurgeWhat::AbortOutput | PurgeWhat::AbortInput | PurgeWhat::ClearOutput | PurgeWhat::ClearInput;

// The kernel's termios2 is a plain C struct with no comparison of its own. The control characters
// go through std::equal because == on two arrays would compare their addresses.
bool operator==(const termios2 &x, const termios2 &y) {
    return x.c_iflag == y.c_iflag && x.c_oflag == y.c_oflag && x.c_cflag == y.c_cflag &&
           x.c_lflag == y.c_lflag && x.c_line == y.c_line &&
           std::equal(std::begin(x.c_cc), std::end(x.c_cc), std::begin(y.c_cc)) &&
           x.c_ispeed == y.c_ispeed && x.c_ospeed == y.c_ospeed;
}

// A pseudo-terminal mapped to COM1, and the backend under test.
class PtyPort : public ::testing::Test, protected keyer_test::PseudoTerminal {
  protected:
    // Asks the device through the watcher, not through the backend, so a test sees what was really
    // set and not what the backend reports. It returns a value, which rules out ASSERT; a failed
    // ioctl leaves a zeroed struct and a recorded failure.
    termios2 Settings() const {
        termios2 t{};
        EXPECT_EQ(::ioctl(watcher, TCGETS2, &t), 0);
        return t;
    }
    // A failed ASSERT leaves only this helper: the test that called it runs on with the failure
    // recorded.
    void SetSettings(const termios2 &t) { ASSERT_EQ(::ioctl(watcher, TCSETS2, &t), 0); }

    // Settings another program might have left: 9600 bits per second, two
    // stop bits, odd parity selected, hardware and software flow control.
    termios2 LeaveOtherSettings() {
        termios2 t = Settings();
        // The rate codes are multi-bit fields, one for output and one, shifted by IBSHIFT, for
        // input. Without clearing them first, B9600 would be ORed into the old code. An input
        // field left at zero makes the input rate follow the output rate.
        t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
        t.c_cflag |= B9600 | CSTOPB | PARODD | CRTSCTS | CLOCAL;
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = 0x11;
        t.c_cc[VSTOP] = 0x13;
        SetSettings(t);
        // Reads the settings back because the driver may adjust what it is given; the tests must
        // compare against what the device kept.
        return Settings();
    }

    PortHandleT Open() {
        const PortHandleT h = serial.Open("COM1");
        EXPECT_NE(h, NoPort) << path;
        return h;
    }

    // Must stay declared before the backend: members are built in this order, and the backend's
    // initializer uses the schedule.
    KeyingSchedule schedule;
    TermiosSerial serial{schedule};
};

TEST_F(PtyPort, KeyerSettingsSetTheBitRateAndKeepParityAndFlowControl) {
    const termios2 before = LeaveOtherSettings();
    const PortHandleT h = Open();

    PortSettings dcb;
    ASSERT_TRUE(serial.ReadSettings(h, dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, Parity::None); // a pseudo-terminal never keeps parity on
    EXPECT_EQ(dcb.StopBits, StopBits::Two);

    // No standard rate constant stands for 100 bits per second, so the rate can only be set as a
    // number with the BOTHER code, which is checked below.
    dcb.BaudRate = 100;
    dcb.ByteSize = 6;
    dcb.StopBits = platform::StopBits::One;
    ASSERT_TRUE(serial.WriteSettings(h, dcb));

    const termios2 after = Settings();
    EXPECT_EQ(after.c_ospeed, 100u);
    EXPECT_EQ(after.c_ispeed, 100u);
    EXPECT_EQ(after.c_cflag & CBAUD, tcflag_t(BOTHER));
    EXPECT_FALSE(after.c_cflag & CSTOPB);
    // The device itself forces eight data bits, so those are not compared;
    // the open sets hang-up on close, so that the kernel drops the key
    // lines even after a program killed outright.
    EXPECT_TRUE(after.c_cflag & HUPCL);
    // Masks out the bits the open and the write may change: both rate codes, stop bits, data bits
    // and hang-up on close. All other control bits must be as they were before the open.
    const tcflag_t kept = ~(CBAUD | (CBAUD << IBSHIFT) | CSTOPB | CSIZE | HUPCL);
    EXPECT_EQ(after.c_cflag & kept, before.c_cflag & kept);
    // The comparison above would also hold if the device had dropped these two bits from the
    // start; this shows they were set and survived.
    EXPECT_TRUE(after.c_cflag & CRTSCTS);
    EXPECT_TRUE(after.c_cflag & PARODD);
    // Takes the control flags and both speeds from the earlier state, so that the comparison fails
    // only for a change in the remaining fields.
    termios2 rest = after;
    rest.c_cflag = before.c_cflag;
    rest.c_ispeed = before.c_ispeed;
    rest.c_ospeed = before.c_ospeed;
    EXPECT_TRUE(rest == before) << "input, output, local modes and characters change";

    // A new block, so that the values checked cannot be left over from the one just written.
    PortSettings reread;
    ASSERT_TRUE(serial.ReadSettings(h, reread));
    EXPECT_EQ(reread.BaudRate, 100u);
    EXPECT_EQ(reread.StopBits, platform::StopBits::One);
}

TEST_F(PtyPort, BlockNeverReadFromADeviceKeepsTheDevicesOwnSettings) {
    const termios2 before = LeaveOtherSettings();
    const PortHandleT h = Open();
    // Filled by hand without ReadSettings, so it carries nothing about flow control. The write
    // must still leave the device's flow control, input and local modes alone.
    PortSettings fresh;
    fresh.BaudRate = 100;
    fresh.ByteSize = 8;
    ASSERT_TRUE(serial.WriteSettings(h, fresh));
    const termios2 after = Settings();
    EXPECT_EQ(after.c_ospeed, 100u);
    EXPECT_TRUE(after.c_cflag & CRTSCTS);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST_F(PtyPort, SettingsTheLineCannotTakeAreRefusedAndChangeNothing) {
    LeaveOtherSettings();
    const PortHandleT h = Open();
    PortSettings good;
    ASSERT_TRUE(serial.ReadSettings(h, good));
    // Taken after the open, because the open itself sets hang-up on close and would otherwise show
    // up as a change.
    const termios2 before = Settings();
    const struct {
        const char *what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*spoil)(PortSettings &);
    } cases[] = {
        {"no bit rate", [](PortSettings &d) { d.BaudRate = 0; }},
        {"4 data bits", [](PortSettings &d) { d.ByteSize = 4; }},
        {"9 data bits", [](PortSettings &d) { d.ByteSize = 9; }},
        {"unknown parity", [](PortSettings &d) { d.Parity = Parity(5); }},
        {"unknown stop bits", [](PortSettings &d) { d.StopBits = StopBits(3); }},
        {"1.5 stop bits with 8 data bits",
         [](PortSettings &d) { d.StopBits = StopBits::OneAndHalf; }},
        {"2 stop bits with 5 data bits",
         [](PortSettings &d) {
             d.ByteSize = 5;
             d.StopBits = StopBits::Two;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy of the good block, so one case's bad value cannot
        // cause the refusal of the next.
        PortSettings bad = good;
        c.spoil(bad);
        EXPECT_FALSE(serial.WriteSettings(h, bad));
        // Compares the whole state, so a write that applied some fields before refusing the rest
        // would fail here.
        EXPECT_TRUE(Settings() == before);
    }
}

TEST_F(PtyPort, SecondOpenFailsWhileTheFirstHoldsThePort) {
    const PortHandleT first = Open();
    EXPECT_EQ(serial.OpenError(), "");
    EXPECT_EQ(serial.Open("COM1"), NoPort);
    EXPECT_EQ(serial.OpenError(), path + " занят другой программой");
    // A separate backend object has no record of the first one's handles, so its refusal must come
    // from the device itself.
    TermiosSerial otherInstance{schedule};
    EXPECT_EQ(otherInstance.Open("COM1"), NoPort);
    EXPECT_EQ(otherInstance.OpenError(), path + " занят другой программой");
    EXPECT_EQ(serial.Close(first), 1);
    const PortHandleT again = Open();
    EXPECT_EQ(serial.OpenError(), "") << "a successful open leaves no reason behind";
    EXPECT_NE(again, first) << "a handle is never given out twice";
    EXPECT_EQ(serial.Close(again), 1);
    // The two refused opens must not have left this instance in a state that blocks a later one.
    EXPECT_NE(otherInstance.Open("COM1"), NoPort);
}

TEST_F(PtyPort, PortLockedByAnotherProgramDoesNotOpen) {
    // A flock belongs to the open file description, so the watcher's lock conflicts with one taken
    // through the backend's own open, even within one process. LOCK_NB makes a conflict fail here
    // instead of hanging the test.
    ASSERT_EQ(::flock(watcher, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(serial.Open("COM1"), NoPort);
    ASSERT_EQ(::flock(watcher, LOCK_UN), 0);
    Open();
}

// Whether an unprivileged program (nobody, when the test runs as root, for
// whom exclusive mode does not bind) can open the port, lock aside.
bool OpensUnprivileged(const std::string &path) {
    // The privileges are dropped in a child because root cannot be regained after setuid. The
    // child answers by exit code: 0 opened, 1 refused, 2 privileges not dropped.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The order matters: setuid comes last, since without root the groups could no longer be
        // changed.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        // O_NOCTTY keeps the port from becoming the child's controlling terminal, and O_NONBLOCK
        // keeps the open from waiting for a carrier.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Code 2 must fail the test: the false returned below would otherwise pass for a port that was
    // refused.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not drop privileges";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A port the user may not open names the group that gives access.
TEST_F(PtyPort, PortWithoutPermissionNamesTheDialoutGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's port needs root to stand in for it";
    // Leaves access to the owner alone, so the child's open fails on permission.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // The child's memory is its own after the fork, so the error text has to come back through a
    // pipe.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        KeyingSchedule schedule;
        TermiosSerial unprivileged{schedule};
        // The child reports by exit code, not by test macros, whose failures would stay in its own
        // copy of the test state: 1 means the port opened, 3 that the text was not fully written.
        if (unprivileged.Open("COM1") != NoPort) ::_exit(1);
        const std::string reason = unprivileged.OpenError();
        ::_exit(::write(pipe[1], reason.data(), reason.size()) == ssize_t(reason.size()) ? 0 : 3);
    }
    ::close(pipe[1]);
    char buf[256];
    // The parent has closed its write end, so a child that dies without writing gives end of file
    // here, not an endless wait.
    const ssize_t n = ::read(pipe[0], buf, sizeof buf);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // A failed read gives -1, which as a size_t would be an enormous length; it is held at 0 and
    // compares as an empty string.
    EXPECT_EQ(std::string(buf, size_t(std::max<ssize_t>(n, 0))),
              "нет доступа к " + path + ": нужна группа dialout");
}

TEST_F(PtyPort, HeldPortIsExclusiveForOtherProgramsUntilClosed) {
    // Opens the permission bits to everyone, so that a later refusal can only come from the port
    // being held.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_TRUE(OpensUnprivileged(path)) << "the check would prove nothing";
    const PortHandleT h = Open();
    EXPECT_FALSE(OpensUnprivileged(path));
    ASSERT_EQ(serial.Close(h), 1);
    // The watcher keeps the device open; the port must not stay exclusive.
    EXPECT_TRUE(OpensUnprivileged(path));

    {
        // Nothing calls Close on this instance; the end of the block destroys it, and that alone
        // must release the port.
        TermiosSerial endingProgram{schedule};
        ASSERT_NE(endingProgram.Open("COM1"), NoPort);
    }
    EXPECT_TRUE(OpensUnprivileged(path)) << "a port still held at the end is given up too";
}

TEST_F(PtyPort, RefusedModemLineCallsChangeNothingElse) {
    LeaveOtherSettings();
    const PortHandleT h = Open();
    PortSettings dcb;
    ASSERT_TRUE(serial.ReadSettings(h, dcb));
    dcb.BaudRate = 100;
    ASSERT_TRUE(serial.WriteSettings(h, dcb));
    const termios2 before = Settings();
    // A pseudo-terminal has no modem lines.
    using platform::LineChange;
    // The last value, 99, matches none of the named changes and must be refused like the others.
    for (LineChange change : {LineChange::RaiseDtr, LineChange::DropDtr, LineChange::RaiseRts,
                              LineChange::DropRts, LineChange(99)}) {
        SCOPED_TRACE(int(change));
        EXPECT_FALSE(serial.SwitchLine(h, change));
    }
    EXPECT_TRUE(Settings() == before);
    PortSettings reread;
    EXPECT_TRUE(serial.ReadSettings(h, reread));
    EXPECT_EQ(reread.BaudRate, 100u);
    // The refused calls must leave the handle usable: purge, close and a new open still succeed.
    EXPECT_TRUE(serial.Purge(h, kPurgeAll));
    EXPECT_EQ(serial.Close(h), 1);
    Open();
}

TEST_F(PtyPort, PurgeDropsInputWaitingOnThePort) {
    const PortHandleT h = Open();
    // The newline counts: a terminal in line mode reports input as readable only once the line is
    // complete, so "abc" alone would leave the poll below waiting.
    ASSERT_EQ(::write(master, "abc\n", 4), 4); // a whole line, readable at once
    pollfd p{watcher, POLLIN, 0};
    // Waits for the bytes to cross from the master side. Together with the count of 4 it proves
    // there was input to drop; otherwise the final 0 would show nothing.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    int waiting = 0;
    ASSERT_EQ(::ioctl(watcher, FIONREAD, &waiting), 0);
    ASSERT_EQ(waiting, 4);
    EXPECT_TRUE(serial.Purge(h, kPurgeAll));
    ASSERT_EQ(::ioctl(watcher, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0);
}

TEST_F(PtyPort, DeviceGoneWhileOpenFailsEveryCallButTheClose) {
    const PortHandleT h = Open();
    HangUp();
    PortSettings dcb;
    EXPECT_FALSE(serial.ReadSettings(h, dcb));
    // The failed read cannot be relied on to fill the block, so usable values are set by hand; the
    // write then has no bad rate or size to be refused for.
    dcb.BaudRate = 100;
    dcb.ByteSize = 8;
    EXPECT_FALSE(serial.WriteSettings(h, dcb));
    EXPECT_FALSE(serial.Purge(h, kPurgeAll));
    EXPECT_FALSE(serial.SwitchLine(h, platform::LineChange::RaiseDtr));
    EXPECT_EQ(serial.Close(h), 1);
    EXPECT_EQ(serial.Close(h), 0) << "closed once";
    EXPECT_EQ(serial.Open("COM1"), NoPort);
}

TEST_F(PtyPort, OnlyComNamesMapToADevice) {
    // Each look-alike name is mapped to the terminal too, so a lax match
    // would open it.
    for (const char *name : {"COM0", "COM01", "com1", "COM1x", "LPT1", "COM", ""}) {
        SCOPED_TRACE(name);
        // Environment names are case-sensitive, so "com1" sets a variable of its own and does not
        // touch the one for COM1.
        const std::string mapping = std::string("MORSE_KEYER_") + name;
        ::setenv(mapping.c_str(), path.c_str(), 1);
        EXPECT_EQ(serial.Open(name), NoPort);
        if (mapping != "MORSE_KEYER_COM1") ::unsetenv(mapping.c_str());
    }
}

// A failed open says why, naming the device: the operator's box names one
// cause for all of them.
TEST(TermiosSerialDevices, OnlyAnExistingTerminalOpens) {
    KeyingSchedule schedule;
    TermiosSerial serial{schedule};
    // Three different causes: a path that does not exist, a character device that is no terminal,
    // and a directory.
    const struct {
        const char *device;
        std::string reason;
    } cases[] = {
        {"/nonexistent/com1", "нет устройства /nonexistent/com1"},
        {"/dev/null", "/dev/null не последовательный порт"},
        {"/tmp", "/tmp не последовательный порт"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        ::setenv("MORSE_KEYER_COM1", c.device, 1);
        EXPECT_EQ(serial.Open("COM1"), NoPort);
        EXPECT_EQ(serial.OpenError(), c.reason);
    }
    ::setenv("MORSE_KEYER_COM1", "/nonexistent/com1", 1);
}

TEST(TermiosSerialHandles, HandlesItDidNotGiveOutReachNoDescriptor) {
    KeyingSchedule schedule;
    TermiosSerial serial{schedule};
    // A live descriptor whose number is passed off as a handle below. A backend that used handles
    // directly as descriptors would reach it and close it.
    const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    PortSettings dcb;
    for (PortHandleT h : {NoPort, platform::NoPortYet, PortHandleT(other)}) {
        SCOPED_TRACE(h);
        EXPECT_FALSE(serial.ReadSettings(h, dcb));
        EXPECT_FALSE(serial.WriteSettings(h, dcb));
        EXPECT_FALSE(serial.Purge(h, kPurgeAll));
        EXPECT_FALSE(serial.SwitchLine(h, platform::LineChange::RaiseDtr));
        EXPECT_EQ(serial.Close(h), 0);
    }
    // F_GETFD fails on a closed descriptor, so any other result shows that it is still open.
    EXPECT_NE(::fcntl(other, F_GETFD), -1) << "someone else's descriptor was closed";
    ::close(other);
}

} // namespace
