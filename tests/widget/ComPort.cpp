// SPDX-License-Identifier: GPL-3.0-or-later
// The COM1 commands on the virtual platform: what reaches the serial device,
// the indicators and the operator, in order.
#include <set>
#include <string>
#include <vector>

#include <QPushButton>

#include "tests/support/FormFixture.h"
#include "tests/support/StartTiming.h"
#include "tests/support/Timeline.h"
#include "ui/VclLook.h"

namespace keyer_test {
namespace {

using platform::NoPort;
using platform::PortHandleT;
using Handles = std::set<PortHandleT>;

// "СОМ" in the operator's texts is Cyrillic; spelled by code point here so
// that a Latin look-alike cannot pass.
const QString Opened = QString::fromUtf16(u"Порт \u0421\u041E\u041C1 открыт  ");
const QString Closed = QString::fromUtf16(u"Порт \u0421\u041E\u041C1 закрыт  ");
const QString Busy = QString::fromUtf16(u"  \u0421\u041E\u041C1 порт занят другой программой ");
const QString Caption = QString::fromUtf16(u" Сообщение о \u0421\u041E\u041C1 порте ");

class ComPort : public FormFixture {
  protected:
    // The steps of one click, from a clean timeline.
    StepList Click(QPushButton *button) {
        vp.clearTimeline();
        button->click();
        return Steps(vp.timeline());
    }
    void Open() {
        Controls(*form).Button23->click();
        ASSERT_EQ(form->Core().port().PortOpen(), keyer::PortState::Open) << Dump();
        vp.clearTimeline();
    }
    std::vector<Event> Boxes() const { return Events({Ev::Box}); }
    // Only colour changes are recorded: a neutral colour first makes every
    // colour the next command sets show.
    void PaintIndicators(const QColor &c) {
        for (TPanel *p :
             {Controls(*form).Panel20, Controls(*form).Panel23, Controls(*form).Panel26})
            p->SetColor(c);
    }
};

const StepList DropsAfterOpen = {"DTR off",        "Panel20 yellow", "pump", "RTS off",
                                 "Panel23 yellow", "Panel26 yellow", "pump"};
const StepList OpenSteps = {"open COM1", "get state", "pump", "set state", "purge 15"};

TEST_F(ComPort, OpenWritesTheSettingsThenDropsBothLines) {
    vp.portState.BaudRate = 9600;
    vp.portState.ByteSize = 8;
    vp.portState.Parity = platform::Parity::Even;
    vp.portState.StopBits = platform::StopBits::Two;

    EXPECT_EQ(Click(Controls(*form).Button23), Join({OpenSteps, DropsAfterOpen}));
    // Every call goes to the handle the open returned, which the window keeps.
    EXPECT_EQ(Events({Ev::Open}).at(0).a, form->Core().port().PortHandle());
    EXPECT_EQ(HandlesCalled(), Handles{form->Core().port().PortHandle()});

    EXPECT_EQ(form->Core().port().PortOpen(), keyer::PortState::Open);
    EXPECT_EQ(Controls(*form).Edit29->text(), Opened);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(vp.dtr);
    EXPECT_FALSE(vp.rts);
    // Bit rate, data bits and stop bits change; parity and the rest stay.
    EXPECT_EQ(vp.lastWritten.BaudRate, 100u);
    EXPECT_EQ(vp.lastWritten.ByteSize, 6);
    EXPECT_EQ(vp.lastWritten.StopBits, platform::StopBits::One);
    EXPECT_EQ(vp.lastWritten.Parity, platform::Parity::Even);
}

TEST_F(ComPort, FailedOpenShowsTheOwnerlessBoxAndTheReasonInTheStatusLine) {
    vp.portPresent = false;
    vp.openError = "нет доступа к /dev/ttyUSB0: нужна группа dialout";
    const QString reason = QStringLiteral("СОМ1: нет доступа к /dev/ttyUSB0: нужна группа dialout");
    vp.onBox = [&](const Event &) {
        // The box leaves the window working: the open has already settled,
        // and the status line says why while the box is up.
        EXPECT_EQ(form->Core().port().PortOpen(), keyer::PortState::Closed);
        EXPECT_EQ(Controls(*form).Edit29->text(), reason);
        return platform::BoxAnswer::Ok;
    };

    const std::string busyBox =
        "box 0 1 '" + Busy.toStdString() + "' '" + Caption.toStdString() + "'";
    EXPECT_EQ(Click(Controls(*form).Button23),
              (StepList{"open COM1 fails", "get state", "pump", "set state", "purge 15", busyBox}));
    // The calls after a failed open go to the invalid handle it returned.
    EXPECT_EQ(HandlesCalled(), Handles{NoPort});

    ASSERT_EQ(Boxes().size(), 1u);
    const Event box = Boxes()[0];
    EXPECT_EQ(box.text, Busy);
    EXPECT_EQ(box.caption, Caption);
    EXPECT_EQ(box.a, Recorded(platform::BoxButtons::Ok, platform::BoxIcon::None));
    EXPECT_FALSE(box.owned);
    EXPECT_EQ(form->Core().port().PortOpen(), keyer::PortState::Closed);
    EXPECT_EQ(form->Core().port().PortHandle(), NoPort);
    // The narrow field shows the start of the reason, and all of it in its tip.
    EXPECT_EQ(Controls(*form).Edit29->text(), reason);
    EXPECT_EQ(Controls(*form).Edit29->cursorPosition(), 0);
    EXPECT_EQ(Controls(*form).Edit29->toolTip(), reason);

    // Pressing again retries, and succeeds once the port is there.
    vp.portPresent = true;
    EXPECT_EQ(Click(Controls(*form).Button23).front(), "open COM1");
    EXPECT_EQ(HandlesCalled(), Handles{form->Core().port().PortHandle()});
    EXPECT_NE(form->Core().port().PortHandle(), NoPort);
    EXPECT_EQ(Controls(*form).Edit29->text(), Opened);
    EXPECT_EQ(Controls(*form).Edit29->toolTip(), Opened.trimmed());
}

TEST_F(ComPort, PinButtonsActOnlyWhileThePortIsOpen) {
    const struct {
        QPushButton *button;
        StepList whileOpen;
    } pins[] = {
        {Controls(*form).Button24, {"RTS on", "Panel23 red", "Panel26 red", "pump"}},
        {Controls(*form).Button25, {"RTS off", "Panel23 yellow", "Panel26 yellow", "pump"}},
        {Controls(*form).Button26, {"DTR on", "Panel20 red", "pump"}},
        {Controls(*form).Button27, {"DTR off", "Panel20 yellow", "pump"}},
    };
    for (const auto &pin : pins) {
        SCOPED_TRACE(pin.button->objectName().toStdString());
        EXPECT_EQ(Click(pin.button), StepList{}) << "before any open";
    }
    Open();
    for (const auto &pin : pins) {
        SCOPED_TRACE(pin.button->objectName().toStdString());
        PaintIndicators(vcl::clAqua);
        EXPECT_EQ(Click(pin.button), pin.whileOpen);
        EXPECT_EQ(HandlesCalled(), Handles{form->Core().port().PortHandle()});
    }
    Controls(*form).Button28->click();
    for (const auto &pin : pins) {
        SCOPED_TRACE(pin.button->objectName().toStdString());
        EXPECT_EQ(Click(pin.button), StepList{}) << "after the close";
    }
    EXPECT_EQ(Controls(*form).Panel20->Color(), vcl::clPurple);
    EXPECT_EQ(Controls(*form).Panel23->Color(), vcl::clPurple);
    EXPECT_EQ(Controls(*form).Panel26->Color(), vcl::clPurple);
}

// What stands before the close, and what the close then does.
struct CloseCase {
    const char *before;
    void (*setUp)(TForm1 &, VirtualPlatform &);
    bool handsOverTheHandle;
};

void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.before; }

class ComPortClose : public ComPort, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ComPortClose, HandsOnlyAnOpenPortToThePlatform) {
    Controls(*form).Edit29->setText("x");
    GetParam().setUp(*form, vp);
    PaintIndicators(vcl::clAqua);
    const PortHandleT held = form->Core().port().PortHandle();
    StepList expected = {"Panel23 purple", "Panel20 purple", "Panel26 purple"};
    if (GetParam().handsOverTheHandle) expected.push_back("close");

    EXPECT_EQ(Click(Controls(*form).Button28), expected);
    EXPECT_EQ(HandlesCalled(), GetParam().handsOverTheHandle ? Handles{held} : Handles{});
    EXPECT_EQ(form->Core().port().PortOpen(), keyer::PortState::Closed);
    EXPECT_EQ(Controls(*form).Edit29->text(), Closed);
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    After, ComPortClose,
    ::testing::Values(CloseCase{"NoOpen", [](TForm1 &, VirtualPlatform &) {}, false},
                      CloseCase{"FailedOpen",
                                [](TForm1 &f, VirtualPlatform &vp) {
                                    vp.portPresent = false;
                                    Controls(f).Button23->click();
                                },
                                false},
                      CloseCase{"Open",
                                [](TForm1 &f, VirtualPlatform &) { Controls(f).Button23->click(); },
                                true},
                      CloseCase{"EarlierClose",
                                [](TForm1 &f, VirtualPlatform &) {
                                    Controls(f).Button23->click();
                                    Controls(f).Button28->click();
                                },
                                false}),
    [](const auto &info) { return std::string(info.param.before); });

TEST_F(ComPort, FailedCloseCountsAsNotOpen) {
    Open();
    vp.closeResult = 0;
    EXPECT_EQ(Click(Controls(*form).Button28),
              (StepList{"Panel23 purple", "Panel20 purple", "Panel26 purple", "close fails"}));
    EXPECT_EQ(form->Core().port().PortOpen(), keyer::PortState::CloseFailed);
    EXPECT_EQ(Controls(*form).Edit29->text(), Closed);
    EXPECT_TRUE(Boxes().empty());

    EXPECT_EQ(Click(Controls(*form).Button24), StepList{});
    form->Core().timing().Use(SlowTiming);
    form->Core().code().TakeChar(0xC0);
    form->Core().sender().SendChar();
    EXPECT_TRUE(Events({Ev::Line, Ev::Colour}).empty()) << Dump();
    EXPECT_EQ(Count(vp.timeline(), Ev::ToneOn), 2);

    // The open command tries afresh, and keys on the handle it gets.
    const PortHandleT first = form->Core().port().PortHandle();
    EXPECT_EQ(Click(Controls(*form).Button23).front(), "open COM1");
    EXPECT_EQ(form->Core().port().PortOpen(), keyer::PortState::Open);
    EXPECT_NE(form->Core().port().PortHandle(), first);
    EXPECT_EQ(HandlesCalled(), Handles{form->Core().port().PortHandle()});
}

TEST_F(ComPort, CloseThenOpenReadsAndWritesTheSettingsAgain) {
    Open();
    const PortHandleT first = form->Core().port().PortHandle();
    Controls(*form).Button28->click();
    vp.portState.BaudRate = 1200; // as another program might have left it
    vp.portState.Parity = platform::Parity::Odd;

    EXPECT_EQ(Click(Controls(*form).Button23), Join({OpenSteps, DropsAfterOpen}));
    // A new handle, and every call goes to it rather than the closed one.
    EXPECT_NE(form->Core().port().PortHandle(), first);
    EXPECT_EQ(Events({Ev::Open}).at(0).a, form->Core().port().PortHandle());
    EXPECT_EQ(HandlesCalled(), Handles{form->Core().port().PortHandle()});
    EXPECT_EQ(vp.lastWritten.BaudRate, 100u);
    EXPECT_EQ(vp.lastWritten.Parity, platform::Parity::Odd);
    EXPECT_EQ(Controls(*form).Edit29->text(), Opened);
}

TEST_F(ComPort, OpenWhileOpenKeepsThePortAndDropsTheLines) {
    Open();
    Controls(*form).Button24->click();
    Controls(*form).Button26->click();
    Controls(*form).Edit29->setText("x");
    ASSERT_TRUE(vp.dtr && vp.rts);
    PaintIndicators(vcl::clAqua);
    const PortHandleT held = form->Core().port().PortHandle();

    EXPECT_EQ(Click(Controls(*form).Button23), DropsAfterOpen);
    EXPECT_EQ(HandlesCalled(), Handles{held});
    EXPECT_EQ(form->Core().port().PortOpen(), keyer::PortState::Open);
    EXPECT_EQ(form->Core().port().PortHandle(), held);
    EXPECT_TRUE(vp.handles.at(held)) << "the port stays open";
    EXPECT_EQ(Controls(*form).Edit29->text(), Opened);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(vp.dtr || vp.rts);

    // The kept handle still closes the port.
    EXPECT_EQ(Click(Controls(*form).Button28).back(), "close");
    EXPECT_EQ(HandlesCalled(), Handles{held});
}

class ComPortKeying : public ComPort {
  protected:
    ComPortKeying() {
        form->Core().timing().Use(SlowTiming);
        form->Core().code().TakeChar(0xC0); // dot, dash
    }
};

TEST_F(ComPortKeying, OpenPortKeysBothLinesAroundEachTone) {
    Open();
    form->Core().sender().SendChar();
    EXPECT_EQ(Steps(vp.timeline()), Join({KeyedElement(800, 60, 60, true),
                                          KeyedElement(800, 180, 60, true),
                                          {"pump", "sleep 180"}}));
    EXPECT_EQ(HandlesCalled(), Handles{form->Core().port().PortHandle()});
    EXPECT_FALSE(vp.dtr || vp.rts);
}

TEST_F(ComPortKeying, CloseDuringASendLeavesTheRestToTheToneAlone) {
    Open();
    // The first element's pump after its tone, which raised and dropped
    // the lines with it.
    vp.atPump(3, [&] { Controls(*form).Button28->click(); });
    form->Core().sender().SendChar();
    const auto lines = Events({Ev::Line});
    EXPECT_EQ(lines.size(), 4u) << Dump(); // with the first tone, then nothing more
    EXPECT_EQ(Count(vp.timeline(), Ev::ToneOn), 2);
    EXPECT_EQ(Controls(*form).Panel20->Color(), vcl::clPurple);
    EXPECT_EQ(Controls(*form).Panel23->Color(), vcl::clPurple);
    EXPECT_EQ(Controls(*form).Panel26->Color(), vcl::clPurple);
}

TEST_F(ComPortKeying, PortThatFailsWhileOpenStillKeysTheToneAndCloses) {
    Open();
    vp.portFailing = true; // an adapter pulled out: every line change fails
    form->Core().sender().SendChar();
    EXPECT_EQ(Count(vp.timeline(), Ev::ToneOn), 2);
    EXPECT_EQ(Count(vp.timeline(), Ev::Line), 8);
    EXPECT_EQ(Controls(*form).Panel20->Color(), vcl::clYellow);
    EXPECT_EQ(Controls(*form).Panel26->Color(), vcl::clYellow);

    EXPECT_EQ(Click(Controls(*form).Button26), (StepList{"DTR on", "Panel20 red", "pump"}));
    EXPECT_EQ(Click(Controls(*form).Button28).back(), "close");
    EXPECT_EQ(form->Core().port().PortOpen(), keyer::PortState::Closed);
    EXPECT_EQ(Controls(*form).Edit29->text(), Closed);
}

} // namespace
} // namespace keyer_test
