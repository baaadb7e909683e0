// SPDX-License-Identifier: GPL-3.0-or-later
// The COM1 commands on the real termios backend, COM1 being a pseudo-terminal;
// everything else (pump, boxes, tone) stays virtual.
#include <memory>
#include <vector>

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include "tests/support/FormAccess.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/StartTiming.h"
#include "tests/support/Timeline.h"
#include "tests/support/linux/TermiosKeyer.h"
#include "ui/VclLook.h"

namespace keyer_test {
namespace {

using platform::testing::Ev;

// A keyer program: its own window and its own serial backend.
struct Keyer : TermiosKeyer {
    int boxes() const { return Count(vp.timeline(), Ev::Box); }
};

class ComPortOnPty : public ::testing::Test {
  protected:
    termios2 Settings() const {
        termios2 t{};
        EXPECT_EQ(::ioctl(pty.watcher, TCGETS2, &t), 0);
        return t;
    }

    PseudoTerminal pty;
    Keyer keyer;
};

TEST_F(ComPortOnPty, OpenWritesTheKeyerSettingsIntoTheDevice) {
    termios2 t = Settings();
    t.c_cflag |= CRTSCTS;
    t.c_iflag |= IXON;
    ASSERT_EQ(::ioctl(pty.watcher, TCSETS2, &t), 0);
    const termios2 before = Settings();

    Controls(keyer.form).Button23->click();

    EXPECT_EQ(keyer.form.Core().port().PortOpen(), keyer::PortState::Open);
    EXPECT_EQ(keyer.boxes(), 0);
    EXPECT_EQ(Controls(keyer.form).Edit29->text(), QString::fromUtf8("Порт СОМ1 открыт  "));
    const termios2 after = Settings();
    EXPECT_EQ(after.c_ospeed, 100u);
    EXPECT_FALSE(after.c_cflag & CSTOPB);
    EXPECT_TRUE(after.c_cflag & CRTSCTS);
    EXPECT_TRUE(after.c_cflag & HUPCL) << "killed outright, the program leaves the kernel to drop "
                                          "the lines";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    // The device forces eight data bits; the block written asked for six.
    EXPECT_EQ(keyer.form.Core().port().PortDcb().ByteSize, 6);
    EXPECT_EQ(keyer.form.Core().port().PortDcb().BaudRate, 100u);
}

TEST_F(ComPortOnPty, SecondProgramFindsThePortBusyUntilTheFirstCloses) {
    Controls(keyer.form).Button23->click();
    ASSERT_EQ(keyer.form.Core().port().PortOpen(), keyer::PortState::Open);

    Keyer second;
    Controls(second.form).Button23->click();
    EXPECT_EQ(second.form.Core().port().PortOpen(), keyer::PortState::Closed);
    EXPECT_EQ(second.boxes(), 1);

    // The first program's own second open keeps its port.
    Controls(keyer.form).Button23->click();
    EXPECT_EQ(keyer.form.Core().port().PortOpen(), keyer::PortState::Open);
    EXPECT_EQ(keyer.boxes(), 0);

    Controls(keyer.form).Button28->click();
    EXPECT_EQ(keyer.form.Core().port().PortOpen(), keyer::PortState::Closed);
    Controls(second.form).Button23->click();
    EXPECT_EQ(second.form.Core().port().PortOpen(), keyer::PortState::Open);
}

TEST_F(ComPortOnPty, DeviceWithoutLinesOrGoneStillKeysAndCloses) {
    Controls(keyer.form).Button23->click();
    ASSERT_EQ(keyer.form.Core().port().PortOpen(), keyer::PortState::Open);
    keyer.form.Core().timing().Use(SlowTiming);
    keyer.form.Core().code().TakeChar(0xC0); // dot, dash

    // A pseudo-terminal refuses every line change, as a pulled adapter does.
    Controls(keyer.form).Button24->click();
    keyer.ShowLines();
    EXPECT_EQ(Controls(keyer.form).Panel26->Color(), vcl::clRed);
    pty.HangUp();
    keyer.vp.clearTimeline();
    keyer.form.Core().sender().SendChar();
    EXPECT_EQ(Count(keyer.vp.timeline(), Ev::ToneOn), 2);
    keyer.ShowLines();
    EXPECT_EQ(Controls(keyer.form).Panel20->Color(), vcl::clYellow);
    EXPECT_EQ(Controls(keyer.form).Panel26->Color(), vcl::clYellow);
    // Said in the status line, not in a box: the send goes on.
    const QString said = Controls(keyer.form).Edit29->text();
    EXPECT_TRUE(said.startsWith(QString::fromUtf8("СОМ1: ") + QString::fromStdString(pty.path)))
        << said.toStdString();
    EXPECT_EQ(keyer.boxes(), 0);

    Controls(keyer.form).Button28->click();
    EXPECT_EQ(keyer.form.Core().port().PortOpen(), keyer::PortState::Closed);
    Controls(keyer.form).Button23->click(); // the device is gone for good
    EXPECT_EQ(keyer.form.Core().port().PortOpen(), keyer::PortState::Closed);
    EXPECT_EQ(keyer.boxes(), 1);
}

// The serial backend may have other ports open besides COM1 (a second
// keyer on it, a tool): their lines are reported too, and only COM1's own
// move COM1's indicators.
TEST_F(ComPortOnPty, TheIndicatorsShowOnlyCom1sOwnLines) {
    Controls(keyer.form).Button23->click();
    ASSERT_EQ(keyer.form.Core().port().PortOpen(), keyer::PortState::Open);
    const auto indicators = [&] {
        return std::vector<QColor>{Controls(keyer.form).Panel20->Color(),
                                   Controls(keyer.form).Panel26->Color()};
    };
    keyer.ShowLines(); // what the open did
    const std::vector<QColor> before = indicators();

    PseudoTerminal other; // maps COM1 to itself for the open below
    const platform::PortHandleT elsewhere = keyer.serial.Open("COM1");
    ASSERT_NE(elsewhere, platform::NoPort);
    ASSERT_NE(elsewhere, keyer.form.Core().port().PortHandle());
    keyer.serial.SwitchLine(elsewhere, platform::LineChange::RaiseDtr);
    keyer.serial.SwitchLine(elsewhere, platform::LineChange::RaiseRts);
    keyer.ShowLines();
    EXPECT_EQ(indicators(), before) << "another port's raise is shown as COM1's";

    // COM1's own change is shown the same way.
    keyer.serial.SwitchLine(keyer.form.Core().port().PortHandle(), platform::LineChange::RaiseDtr);
    keyer.ShowLines();
    EXPECT_EQ(indicators(), (std::vector<QColor>{vcl::clRed, before[1]}));
    keyer.serial.Close(elsewhere);
}

} // namespace
} // namespace keyer_test
