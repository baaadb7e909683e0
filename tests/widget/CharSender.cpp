// SPDX-License-Identifier: GPL-3.0-or-later
// The order and lengths of everything one character does: line actions,
// indicator colours, tones, pumps and waits, and what the pattern panel
// shows at each pump.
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
        form->Core().TimingSettings = StartTiming;
        Controls(*form).Panel5->SetCaption(QStringLiteral("Panel5"));
        vp.onPump = [this] { shown.push_back(Controls(*form).Panel5->Caption()); };
    }

    StepList Send(std::uint8_t byte) {
        vp.clearTimeline();
        shown.clear();
        form->Core().CurChar = byte;
        form->Core().SendChar();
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

TEST_F(CharSender, KeysEachClassInOrderWithAndWithoutCom1) {
    const Case cases[] = {
        {"dot, open", 0xC5, keyer::PortState::Open, Join({KeyedOpen(50), CodeEnd}),
         " .            "},
        {"dot, closed", 0xC5, keyer::PortState::Closed, Join({KeyedClosed(50), CodeEnd}),
         " .            "},
        {"dot, state 4", 0xC5, keyer::PortState::CloseFailed, Join({KeyedClosed(50), CodeEnd}),
         " .            "},
        {"dash, open", 0xD2, keyer::PortState::Open, Join({KeyedOpen(150), CodeEnd}),
         " _            "},
        {"dash, closed", 0xD2, keyer::PortState::Closed, Join({KeyedClosed(150), CodeEnd}),
         " _            "},
        {"question mark, open", 0x3F, keyer::PortState::Open,
         Join({KeyedOpen(50), KeyedOpen(50), KeyedOpen(150), KeyedOpen(150), KeyedOpen(50),
               KeyedOpen(50), CodeEnd}),
         " . . _ _ . .  "},
        {"question mark, closed", 0x3F, keyer::PortState::Closed,
         Join({KeyedClosed(50), KeyedClosed(50), KeyedClosed(150), KeyedClosed(150),
               KeyedClosed(50), KeyedClosed(50), CodeEnd}),
         " . . _ _ . .  "},
        // Longer than a code byte holds: a sixth element that is a dash,
        // and a seventh.
        {"full stop, open", 0x2E, keyer::PortState::Open,
         Join({KeyedOpen(50), KeyedOpen(150), KeyedOpen(50), KeyedOpen(150), KeyedOpen(50),
               KeyedOpen(150), CodeEnd}),
         " . _ . _ . _  "},
        {"BK, closed", 0x3E, keyer::PortState::Closed,
         Join({KeyedClosed(150), KeyedClosed(50), KeyedClosed(50), KeyedClosed(50),
               KeyedClosed(150), KeyedClosed(50), KeyedClosed(150), CodeEnd}),
         " _ . . . _ . _"},
        {"space, open", 0x20, keyer::PortState::Open, {"sleep 200"}, {}},
        {"space, closed", 0x20, keyer::PortState::Closed, {"sleep 200"}, {}},
        {"line feed, open", 0x0A, keyer::PortState::Open, {}, {}},
        {"carriage return, closed", 0x0D, keyer::PortState::Closed, {}, {}},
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

// A station keys only its key lines: the other line's steps still pump, and
// its indicator stays; the push-to-talk line goes with every tone.
TEST_F(CharSender, KeysOnlyTheStationsKeyLines) {
    using platform::Line;
    using platform::LineSet;
    const platform::PttLine ptt{Line::Rts, 80, 300};
    const struct {
        const char *name;
        LineSet roles;
        StepList element;
    } cases[] = {
        {"both", {true, true, {}}, KeyedOpen(50)},
        {"DTR",
         {true, false, {}},
         {"Panel20 red", "pump", "pump", "DTR on", "tone 800 50", "DTR off", "pump",
          "Panel20 yellow", "pump", "pump", "sleep 50", "pump"}},
        {"RTS",
         {false, true, {}},
         {"pump", "Panel23 red", "Panel26 red", "pump", "RTS on", "tone 800 50", "RTS off", "pump",
          "pump", "Panel23 yellow", "Panel26 yellow", "pump", "sleep 50", "pump"}},
        {"DTR, PTT on RTS",
         {true, false, ptt},
         {"Panel20 red", "pump", "pump", "DTR on", "tone 800 50", "DTR off", "pump",
          "Panel20 yellow", "pump", "pump", "sleep 50", "pump"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HoldCom1(keyer::PortState::Open);
        form->Core().LineRoles = c.roles;
        EXPECT_EQ(Send(0xC5), Join({c.element, CodeEnd}));
        EXPECT_EQ(vp.lastKeyed.ptt, c.roles.ptt);
        EXPECT_EQ(vp.lastKeyed.dtr, c.roles.dtr);
        EXPECT_EQ(vp.lastKeyed.rts, c.roles.rts);
    }
}

// A handler that runs at one of the sender's pumps changes the dot length
// (and the gaps); the change shows from the next tone or wait that reads it,
// never in one already running.
TEST_F(CharSender, TimingChangedAtAPumpAppliesFromTheNextElement) {
    const struct {
        const char *name;
        keyer::PortState portOpen;
        int pump;
        StepList steps;
    } cases[] = {
        {"after the first tone, closed", keyer::PortState::Closed, 1,
         Join({{"tone 800 50", "pump", "sleep 60", "pump"},
               {"tone 800 70", "pump", "sleep 60", "pump"},
               {"pump", "sleep 90"}})},
        {"after the first gap, closed", keyer::PortState::Closed, 2,
         Join(
             {KeyedClosed(50), {"tone 800 70", "pump", "sleep 60", "pump"}, {"pump", "sleep 90"}})},
        // The tone starts after both lines are up: the change made at the
        // DTR pump already sounds in the first element.
        {"at the DTR pump, open", keyer::PortState::Open, 1,
         Join({KeyedElement(800, 70, 60, true),
               KeyedElement(800, 70, 60, true),
               {"pump", "sleep 90"}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form->Core().TimingSettings = StartTiming;
        HoldCom1(c.portOpen);
        vp.atPump(c.pump, [this] {
            form->Core().TimingSettings.DotLen = 70;
            form->Core().TimingSettings.ElementGap = 60;
            form->Core().TimingSettings.CodeGap = 90;
        });
        EXPECT_EQ(Send(0xC8), c.steps) << "the letter И, two dots";
    }
}

// Timing values are 16-bit and reach the tone and the waits as they are.
TEST_F(CharSender, PassesExtremeTimingValuesUnchanged) {
    form->Core().TimingSettings = {65535, 0, 65535, 65535, 0, 0, 1000};
    EXPECT_EQ(Send(0xC8 /* И, two dots */), Join({{"tone 65535 0", "pump", "sleep 65535", "pump"},
                                                  {"tone 65535 0", "pump", "sleep 65535", "pump"},
                                                  {"pump", "sleep 0"}}));
    EXPECT_EQ(Send(0xD2 /* Т */),
              Join({{"tone 65535 65535", "pump", "sleep 65535", "pump"}, {"pump", "sleep 0"}}));
    EXPECT_EQ(Send(0x20), StepList{"sleep 0"});
}

// A character sent twice shows its pattern again after the blank interval.
TEST_F(CharSender, SameCharacterTwiceBlanksThePatternInBetween) {
    Send(0xC0);
    ASSERT_EQ(Controls(*form).Panel5->Caption(), QStringLiteral(" . _          "));
    Send(0xC0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), Blanks);
    EXPECT_EQ(shown.back(), QStringLiteral(" . _          "));
}

// A line break keys one word's pause, so the words either side do not run
// together on the air; never beside a space, nor at either end of the text.
TEST_F(CharSender, ALineBreakBetweenWordsKeysOneWordPause) {
    const struct {
        const char *name;
        QByteArray text;
        int pauses;
    } rows[] = {
        {"CR LF", "\xC5\r\n\xD2", 1},
        {"CR alone", "\xC5\r\xD2", 1},
        {"LF alone", "\xC5\n\xD2", 1},
        {"LF CR: two breaks", "\xC5\n\r\xD2", 2},
        {"an empty line", "\xC5\r\n\r\n\xD2", 2},
        {"a space before", "\xC5 \r\n\xD2", 1},
        {"a space after", "\xC5\r\n \xD2", 1},
        {"at the start", "\r\n\xC5", 0},
        {"at the end", "\xC5\r\n", 0},
    };
    form->Core().TimingSettings.WordGap = 777;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        vp.clearTimeline();
        for (qsizetype pos = 1; pos <= row.text.size(); ++pos)
            form->Core().SendCharOf(row.text, std::uint16_t(pos));
        const StepList steps = Steps(Events({Ev::Sleep}));
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "sleep 777"), row.pauses);
    }
}

} // namespace
} // namespace keyer_test
