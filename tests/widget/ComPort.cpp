// The COM1 commands on the virtual platform: what reaches the serial device,
// the indicators and the operator, in order.
#include <string>
#include <vector>

#include <QPushButton>

#include "tests/support/FormFixture.h"
#include "ui/VclLook.h"

namespace keyer_test {
namespace {

using platform::CLRDTR;
using platform::CLRRTS;
using platform::SETDTR;
using platform::SETRTS;
using Trace = std::vector<std::string>;

// "СОМ" in the operator's texts is Cyrillic; spelled by code point here so
// that a Latin look-alike cannot pass.
const QString Opened = QString::fromUtf16(u"Порт \u0421\u041E\u041C1 открыт  ");
const QString Closed = QString::fromUtf16(u"Порт \u0421\u041E\u041C1 закрыт  ");
const QString Busy = QString::fromUtf16(u"  \u0421\u041E\u041C1 порт занят другой программой ");
const QString Caption = QString::fromUtf16(u" Сообщение о \u0421\u041E\u041C1 порте ");

std::string LineName(std::int64_t code) {
    switch (code) {
    case SETDTR: return "DTR on";
    case CLRDTR: return "DTR off";
    case SETRTS: return "RTS on";
    case CLRRTS: return "RTS off";
    }
    return "line " + std::to_string(code);
}

std::string ColourName(const QString &rgb) {
    if (rgb == vcl::clRed.name()) return "red";
    if (rgb == vcl::clYellow.name()) return "yellow";
    if (rgb == vcl::clPurple.name()) return "purple";
    return rgb.toStdString();
}

std::string Step(const Event &e) {
    const std::string a = std::to_string(e.a), b = std::to_string(e.b);
    switch (e.kind) {
    case Ev::Open: return "open " + e.text.toStdString() + " -> " + a;
    case Ev::GetState: return "get " + a;
    case Ev::SetState: return "set " + a;
    case Ev::Purge: return "purge " + a + " " + b;
    case Ev::Line: return LineName(e.b) + " " + a;
    case Ev::Close: return "close " + a + " -> " + b;
    case Ev::Colour: return e.text.toStdString() + " " + ColourName(e.caption);
    case Ev::Pump: return "pump";
    case Ev::ToneOn: return "tone " + b;
    case Ev::Sleep: return "sleep " + a;
    case Ev::Box: return "box";
    default: return platform::testing::ToString(e);
    }
}

class ComPort : public FormFixture {
  protected:
    Trace Steps() const {
        Trace out;
        for (const Event &e : vp.timeline())
            if (e.kind != Ev::ToneOff) out.push_back(Step(e));
        return out;
    }
    // The steps of one click, from a clean timeline.
    Trace Click(QPushButton *button) {
        vp.clearTimeline();
        button->click();
        return Steps();
    }
    void Open() {
        form->Button23->click();
        ASSERT_EQ(form->PortOpen, 1) << Dump();
        vp.clearTimeline();
    }
    std::vector<Event> Boxes() const { return Events({Ev::Box}); }
    // Only colour changes are recorded: a neutral colour first makes every
    // colour the next command sets show.
    void PaintIndicators(const QColor &c) {
        for (TPanel *p : {form->Panel20, form->Panel23, form->Panel26})
            p->SetColor(c);
    }
};

const Trace DropsAfterOpen = {"DTR off 100",    "Panel20 yellow", "pump", "RTS off 100",
                              "Panel23 yellow", "Panel26 yellow", "pump"};

TEST_F(ComPort, OpenWritesTheSettingsThenDropsBothLines) {
    vp.portState.BaudRate = 9600;
    vp.portState.ByteSize = 8;
    vp.portState.Parity = 2;
    vp.portState.StopBits = 2;
    vp.portState.native.fill(0x5A);

    Trace expected = {"open COM1 -> 100", "get 100", "pump", "set 100", "purge 100 15"};
    expected.insert(expected.end(), DropsAfterOpen.begin(), DropsAfterOpen.end());
    EXPECT_EQ(Click(form->Button23), expected);

    EXPECT_EQ(form->PortOpen, 1);
    EXPECT_EQ(form->PortHandle, 100);
    EXPECT_EQ(form->Edit29->text(), Opened);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(vp.dtr);
    EXPECT_FALSE(vp.rts);
    // Bit rate, data bits and stop bits change; parity and the rest stay.
    EXPECT_EQ(vp.lastWritten.BaudRate, 100u);
    EXPECT_EQ(vp.lastWritten.ByteSize, 6);
    EXPECT_EQ(vp.lastWritten.StopBits, platform::ONESTOPBIT);
    EXPECT_EQ(vp.lastWritten.Parity, 2);
    EXPECT_EQ(vp.lastWritten.native, vp.portState.native);
}

TEST_F(ComPort, FailedOpenShowsTheOwnerlessBoxAndTheReasonInTheStatusLine) {
    vp.portPresent = false;
    vp.openError = "нет доступа к /dev/ttyUSB0: нужна группа dialout";
    const QString reason = QStringLiteral("СОМ1: нет доступа к /dev/ttyUSB0: нужна группа dialout");
    vp.onBox = [&](const Event &) {
        // The box leaves the window working: the open has already settled,
        // and the status line says why while the box is up.
        EXPECT_EQ(form->PortOpen, 0);
        EXPECT_EQ(form->Edit29->text(), reason);
        return platform::IDOK;
    };

    EXPECT_EQ(Click(form->Button23),
              (Trace{"open COM1 -> -1", "get -1", "pump", "set -1", "purge -1 15", "box"}));

    ASSERT_EQ(Boxes().size(), 1u);
    const Event box = Boxes()[0];
    EXPECT_EQ(box.text, Busy);
    EXPECT_EQ(box.caption, Caption);
    EXPECT_EQ(box.a, platform::MB_OK);
    EXPECT_FALSE(box.owned);
    EXPECT_EQ(form->PortOpen, 0);
    EXPECT_EQ(form->PortHandle, platform::INVALID_HANDLE_VALUE);
    // The narrow field shows the start of the reason, and all of it in its tip.
    EXPECT_EQ(form->Edit29->text(), reason);
    EXPECT_EQ(form->Edit29->cursorPosition(), 0);
    EXPECT_EQ(form->Edit29->toolTip(), reason);

    // Pressing again retries, and succeeds once the port is there.
    vp.portPresent = true;
    EXPECT_EQ(Click(form->Button23).front(), "open COM1 -> 100");
    EXPECT_EQ(form->Edit29->text(), Opened);
    EXPECT_EQ(form->Edit29->toolTip(), Opened.trimmed());
}

TEST_F(ComPort, PinButtonsActOnlyWhileThePortIsOpen) {
    const struct {
        QPushButton *button;
        Trace whileOpen;
    } pins[] = {
        {form->Button24, {"RTS on 100", "Panel23 red", "Panel26 red", "pump"}},
        {form->Button25, {"RTS off 100", "Panel23 yellow", "Panel26 yellow", "pump"}},
        {form->Button26, {"DTR on 100", "Panel20 red", "pump"}},
        {form->Button27, {"DTR off 100", "Panel20 yellow", "pump"}},
    };
    for (const auto &pin : pins) {
        SCOPED_TRACE(pin.button->objectName().toStdString());
        EXPECT_EQ(Click(pin.button), Trace{}) << "before any open";
    }
    Open();
    for (const auto &pin : pins) {
        SCOPED_TRACE(pin.button->objectName().toStdString());
        PaintIndicators(vcl::clAqua);
        EXPECT_EQ(Click(pin.button), pin.whileOpen);
    }
    form->Button28->click();
    for (const auto &pin : pins) {
        SCOPED_TRACE(pin.button->objectName().toStdString());
        EXPECT_EQ(Click(pin.button), Trace{}) << "after the close";
    }
    EXPECT_EQ(form->Panel20->Color(), vcl::clPurple);
    EXPECT_EQ(form->Panel23->Color(), vcl::clPurple);
    EXPECT_EQ(form->Panel26->Color(), vcl::clPurple);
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
    form->Edit29->setText("x");
    GetParam().setUp(*form, vp);
    PaintIndicators(vcl::clAqua);
    Trace expected = {"Panel23 purple", "Panel20 purple", "Panel26 purple"};
    if (GetParam().handsOverTheHandle) expected.push_back("close 100 -> 1");

    EXPECT_EQ(Click(form->Button28), expected);
    EXPECT_EQ(form->PortOpen, 0);
    EXPECT_EQ(form->Edit29->text(), Closed);
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    After, ComPortClose,
    ::testing::Values(CloseCase{"NoOpen", [](TForm1 &, VirtualPlatform &) {}, false},
                      CloseCase{"FailedOpen",
                                [](TForm1 &f, VirtualPlatform &vp) {
                                    vp.portPresent = false;
                                    f.Button23->click();
                                },
                                false},
                      CloseCase{"Open", [](TForm1 &f, VirtualPlatform &) { f.Button23->click(); },
                                true},
                      CloseCase{"EarlierClose",
                                [](TForm1 &f, VirtualPlatform &) {
                                    f.Button23->click();
                                    f.Button28->click();
                                },
                                false}),
    [](const auto &info) { return std::string(info.param.before); });

TEST_F(ComPort, FailedCloseCountsAsNotOpen) {
    Open();
    vp.closeResult = 0;
    EXPECT_EQ(Click(form->Button28),
              (Trace{"Panel23 purple", "Panel20 purple", "Panel26 purple", "close 100 -> 0"}));
    EXPECT_EQ(form->PortOpen, 4);
    EXPECT_EQ(form->Edit29->text(), Closed);
    EXPECT_TRUE(Boxes().empty());

    EXPECT_EQ(Click(form->Button24), Trace{});
    form->TimingSettings = {800, 60, 180, 60, 180, 420, 1000};
    form->CurChar = 0xC0;
    form->SendChar();
    EXPECT_TRUE(Events({Ev::Line, Ev::Colour}).empty()) << Dump();
    EXPECT_EQ(Events({Ev::ToneOn}).size(), 2u);

    // The open command tries afresh.
    EXPECT_EQ(Click(form->Button23).front(), "open COM1 -> 101");
    EXPECT_EQ(form->PortOpen, 1);
}

TEST_F(ComPort, CloseThenOpenReadsAndWritesTheSettingsAgain) {
    Open();
    form->Button28->click();
    vp.portState.BaudRate = 1200; // as another program might have left it
    vp.portState.Parity = 1;

    Trace expected = {"open COM1 -> 101", "get 101", "pump", "set 101", "purge 101 15"};
    for (std::string step : DropsAfterOpen) {
        if (auto at = step.find("100"); at != std::string::npos) step.replace(at, 3, "101");
        expected.push_back(step);
    }
    EXPECT_EQ(Click(form->Button23), expected);
    EXPECT_EQ(form->PortHandle, 101);
    EXPECT_EQ(vp.lastWritten.BaudRate, 100u);
    EXPECT_EQ(vp.lastWritten.Parity, 1);
    EXPECT_EQ(form->Edit29->text(), Opened);
}

TEST_F(ComPort, OpenWhileOpenKeepsThePortAndDropsTheLines) {
    Open();
    form->Button24->click();
    form->Button26->click();
    form->Edit29->setText("x");
    ASSERT_TRUE(vp.dtr && vp.rts);
    PaintIndicators(vcl::clAqua);

    EXPECT_EQ(Click(form->Button23), DropsAfterOpen);
    EXPECT_EQ(form->PortOpen, 1);
    EXPECT_EQ(form->PortHandle, 100);
    EXPECT_TRUE(vp.handles.at(100));
    EXPECT_EQ(form->Edit29->text(), Opened);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(vp.dtr || vp.rts);

    // The kept handle still closes the port.
    EXPECT_EQ(Click(form->Button28).back(), "close 100 -> 1");
}

class ComPortKeying : public ComPort {
  protected:
    ComPortKeying() {
        form->TimingSettings = {800, 60, 180, 60, 180, 420, 1000};
        form->CurChar = 0xC0; // dot, dash
    }
};

// One element of the given length, with the port open.
Trace KeyedElement(int ms) {
    return {"DTR on 100",     "Panel20 red",
            "pump",           "RTS on 100",
            "Panel23 red",    "Panel26 red",
            "pump",           "tone " + std::to_string(ms),
            "pump",           "DTR off 100",
            "Panel20 yellow", "pump",
            "RTS off 100",    "Panel23 yellow",
            "Panel26 yellow", "pump",
            "sleep 60",       "pump"};
}

TEST_F(ComPortKeying, OpenPortKeysBothLinesAroundEachTone) {
    Open();
    form->SendChar();
    Trace expected = KeyedElement(60);
    for (const std::string &step : KeyedElement(180))
        expected.push_back(step);
    expected.insert(expected.end(), {"pump", "sleep 180"});
    EXPECT_EQ(Steps(), expected);
    EXPECT_FALSE(vp.dtr || vp.rts);
}

TEST_F(ComPortKeying, CloseDuringASendLeavesTheRestToTheToneAlone) {
    Open();
    // The first element's pump after its tone: the lines are still up.
    vp.atPump(3, [&] { form->Button28->click(); });
    form->SendChar();
    const auto lines = Events({Ev::Line});
    EXPECT_EQ(lines.size(), 2u) << Dump(); // raised, then nothing more
    EXPECT_EQ(Events({Ev::ToneOn}).size(), 2u);
    EXPECT_EQ(form->Panel20->Color(), vcl::clPurple);
    EXPECT_EQ(form->Panel23->Color(), vcl::clPurple);
    EXPECT_EQ(form->Panel26->Color(), vcl::clPurple);
}

TEST_F(ComPortKeying, PortThatFailsWhileOpenStillKeysTheToneAndCloses) {
    Open();
    vp.portFailing = true; // an adapter pulled out: every line change fails
    form->SendChar();
    EXPECT_EQ(Events({Ev::ToneOn}).size(), 2u);
    EXPECT_EQ(Events({Ev::Line}).size(), 8u);
    EXPECT_EQ(form->Panel20->Color(), vcl::clYellow);
    EXPECT_EQ(form->Panel26->Color(), vcl::clYellow);

    EXPECT_EQ(Click(form->Button26), (Trace{"DTR on 100", "Panel20 red", "pump"}));
    EXPECT_EQ(Click(form->Button28).back(), "close 100 -> 1");
    EXPECT_EQ(form->PortOpen, 0);
    EXPECT_EQ(form->Edit29->text(), Closed);
}

} // namespace
} // namespace keyer_test
