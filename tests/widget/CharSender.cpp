// SPDX-License-Identifier: GPL-3.0-or-later
// What the window shows of one character as the sender keys it: the
// indicators' colours in order with the line actions, tones, pumps and
// waits, and the pattern panel at each pump. What the sender itself does is
// tested on the keyer alone (tests/unit/CharSender.cpp).
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/FormFixture.h"
#include "tests/support/StartTiming.h"
#include "tests/support/Timeline.h"

namespace keyer_test {
namespace {

// One element at the start timing, with COM1 open or not.
StepList KeyedOpen(int length) { return KeyedElement(800, length, 50, true); }
StepList KeyedClosed(int length) { return KeyedElement(800, length, 50, false); }
const StepList CodeEnd = {"pump", "sleep 100"};
const QString Blanks(14, QLatin1Char(' '));

class CharSender : public FormFixture {
  protected:
    CharSender() {
        form->Core().timing().Use(StartTiming);
        Controls(*form).Panel5->SetCaption(QStringLiteral("Panel5"));
        vp.onPump = [this] { shown.push_back(Controls(*form).Panel5->Caption()); };
    }

    StepList Send(std::uint8_t byte) {
        vp.clearTimeline();
        shown.clear();
        form->Core().code().TakeChar(byte);
        form->Core().sender().SendChar();
        return Steps(vp.timeline());
    }

    std::vector<QString> shown; // Panel5's caption at every pump
};

struct Case {
    const char *name;
    std::uint8_t byte;
    keyer::PortState portOpen;
    StepList steps;
    QString pattern; // Panel5 after the character; empty: left as it was
};

TEST_F(CharSender, ShowsTheIndicatorsAndThePatternAsItKeys) {
    const Case cases[] = {
        {"dot, open", 0xC5, keyer::PortState::Open, Join({KeyedOpen(50), CodeEnd}),
         " .            "},
        {"dot, closed", 0xC5, keyer::PortState::Closed, Join({KeyedClosed(50), CodeEnd}),
         " .            "},
        // Longer than a code byte holds: a sixth element that is a dash,
        // and a seventh.
        {"full stop, open", 0x2E, keyer::PortState::Open,
         Join({KeyedOpen(50), KeyedOpen(150), KeyedOpen(50), KeyedOpen(150), KeyedOpen(50),
               KeyedOpen(150), CodeEnd}),
         " . _ . _ . _  "},
        {"space, open", 0x20, keyer::PortState::Open, {"sleep 200"}, {}},
        {"line feed, open", 0x0A, keyer::PortState::Open, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HoldCom1(c.portOpen);
        const QString before = Controls(*form).Panel5->Caption();
        EXPECT_EQ(Send(c.byte), c.steps);

        std::vector<QString> expectedShown;
        if (!c.pattern.isEmpty()) {
            // Blank while keying; the pattern appears at the pump before the code gap.
            expectedShown.assign(shown.empty() ? 0 : shown.size() - 1, Blanks);
            expectedShown.push_back(c.pattern);
        }
        EXPECT_EQ(shown, expectedShown);
        EXPECT_EQ(Controls(*form).Panel5->Caption(), c.pattern.isEmpty() ? before : c.pattern);
    }
}

} // namespace
} // namespace keyer_test
