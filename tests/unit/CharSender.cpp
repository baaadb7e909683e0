// SPDX-License-Identifier: GPL-3.0-or-later
// The order and lengths of everything one character does, keyed by the
// keyer alone: line actions, the indicators and the pattern as shown,
// tones, pumps and waits.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/CoreFixture.h"
#include "tests/support/StartTiming.h"

namespace keyer_test {
namespace {

using platform::testing::Ev;

// One element at the start timing, with COM1 open or not.
StepList KeyedOpen(int length) { return CoreElement(800, length, 50, true); }
StepList KeyedClosed(int length) { return CoreElement(800, length, 50, false); }
const StepList CodeEnd = {"pump", "sleep 100"};
const std::string Blanks(14, ' ');

class CharSender : public CoreFixture {
  protected:
    CharSender() { keyer.timing().Use(StartTiming); }

    StepList Send(std::uint8_t byte) {
        vp.clearTimeline();
        keyer.code().TakeChar(byte);
        keyer.sender().SendChar();
        return StepsOf();
    }

    // What the last character did but the patterns shown.
    StepList WithoutPatterns() const {
        StepList steps = StepsOf();
        steps.erase(
            std::remove_if(steps.begin(), steps.end(),
                           [](const std::string &s) { return s.rfind("pattern ", 0) == 0; }),
            steps.end());
        return steps;
    }
};

// The pattern is shown blank before the first element and whole at the
// pump before the code gap.
StepList Code(const std::string &pattern, std::initializer_list<StepList> elements) {
    StepList steps = {"pattern " + Blanks};
    for (const StepList &e : elements)
        steps.insert(steps.end(), e.begin(), e.end());
    steps.push_back("pattern " + pattern);
    return Join({steps, CodeEnd});
}

struct Case {
    const char *name;
    std::uint8_t byte;
    keyer::PortState portOpen;
    StepList steps;
};

TEST_F(CharSender, KeysEachClassInOrderWithAndWithoutCom1) {
    using keyer::PortState;
    const auto o = KeyedOpen, c = KeyedClosed;
    const Case cases[] = {
        {"dot, open", 0xC5, PortState::Open, Code(" .            ", {o(50)})},
        {"dot, closed", 0xC5, PortState::Closed, Code(" .            ", {c(50)})},
        {"dot, state 4", 0xC5, PortState::CloseFailed, Code(" .            ", {c(50)})},
        {"dash, open", 0xD2, PortState::Open, Code(" _            ", {o(150)})},
        {"dash, closed", 0xD2, PortState::Closed, Code(" _            ", {c(150)})},
        {"question mark, open", 0x3F, PortState::Open,
         Code(" . . _ _ . .  ", {o(50), o(50), o(150), o(150), o(50), o(50)})},
        {"question mark, closed", 0x3F, PortState::Closed,
         Code(" . . _ _ . .  ", {c(50), c(50), c(150), c(150), c(50), c(50)})},
        // Longer than a code byte holds: a sixth element that is a dash,
        // and a seventh.
        {"full stop, open", 0x2E, PortState::Open,
         Code(" . _ . _ . _  ", {o(50), o(150), o(50), o(150), o(50), o(150)})},
        {"BK, closed", 0x3E, PortState::Closed,
         Code(" _ . . . _ . _", {c(150), c(50), c(50), c(50), c(150), c(50), c(150)})},
        {"space, open", 0x20, PortState::Open, {"sleep 200"}},
        {"space, closed", 0x20, PortState::Closed, {"sleep 200"}},
        {"line feed, open", 0x0A, PortState::Open, {}},
        {"carriage return, closed", 0x0D, PortState::Closed, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        HoldCom1(k.portOpen);
        EXPECT_EQ(Send(k.byte), k.steps);
    }
}

// A station keys only its key lines: the other line's steps still pump, and
// its indicator stays; the push-to-talk line goes with every tone.
TEST_F(CharSender, KeysOnlyTheStationsKeyLines) {
    using platform::Line;
    using platform::LineSet;
    const platform::PttLine ptt{Line::Rts, 80, 300};
    const StepList dtrOnly = {"show DTR on", "pump",    "pump",     "DTR on",
                              "tone 800 50", "DTR off", "pump",     "show DTR off",
                              "pump",        "pump",    "sleep 50", "pump"};
    const struct {
        const char *name;
        LineSet roles;
        StepList element;
    } cases[] = {
        {"both", {true, true, {}}, KeyedOpen(50)},
        {"DTR", {true, false, {}}, dtrOnly},
        {"RTS",
         {false, true, {}},
         {"pump", "show RTS on", "pump", "RTS on", "tone 800 50", "RTS off", "pump", "pump",
          "show RTS off", "pump", "sleep 50", "pump"}},
        {"DTR, PTT on RTS", {true, false, ptt}, dtrOnly},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HoldCom1(keyer::PortState::Open);
        keyer.lines().SetLineRoles(c.roles);
        EXPECT_EQ(Send(0xC5), Code(" .            ", {c.element}));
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
         Join({CoreElement(800, 70, 60, true),
               CoreElement(800, 70, 60, true),
               {"pump", "sleep 90"}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        keyer.timing().Use(StartTiming);
        HoldCom1(c.portOpen);
        vp.atPump(c.pump, [this] {
            keyer::TimingSettingsT t = keyer.TimingSettings();
            t.DotLen = 70;
            t.ElementGap = 60;
            t.CodeGap = 90;
            keyer.timing().Use(t);
        });
        Send(0xC8); // the letter И, two dots
        EXPECT_EQ(WithoutPatterns(), c.steps);
    }
}

// Timing values are 16-bit and reach the tone and the waits as they are.
TEST_F(CharSender, PassesExtremeTimingValuesUnchanged) {
    keyer.timing().Use({65535, 0, 65535, 65535, 0, 0, 1000});
    const auto keyed = [this](std::uint8_t byte) {
        Send(byte);
        return WithoutPatterns();
    };
    EXPECT_EQ(keyed(0xC8 /* И, two dots */), Join({{"tone 65535 0", "pump", "sleep 65535", "pump"},
                                                   {"tone 65535 0", "pump", "sleep 65535", "pump"},
                                                   {"pump", "sleep 0"}}));
    EXPECT_EQ(keyed(0xD2 /* Т */),
              Join({{"tone 65535 65535", "pump", "sleep 65535", "pump"}, {"pump", "sleep 0"}}));
    EXPECT_EQ(keyed(0x20), StepList{"sleep 0"});
}

// A character sent twice shows its pattern again after the blank interval.
TEST_F(CharSender, SameCharacterTwiceBlanksThePatternInBetween) {
    Send(0xC0);
    ASSERT_EQ(view.pattern, QStringLiteral(" . _          "));
    const StepList second = Send(0xC0);
    const StepList patterns = Shown();
    ASSERT_EQ(patterns.size(), 2u);
    EXPECT_EQ(patterns.front(), "pattern " + Blanks);
    EXPECT_EQ(patterns.back(), "pattern  . _          ");
    EXPECT_EQ(second.front(), "pattern " + Blanks) << "blank before the first element";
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
    keyer::TimingSettingsT t = StartTiming;
    t.WordGap = 777;
    keyer.timing().Use(t);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        vp.clearTimeline();
        for (qsizetype pos = 1; pos <= row.text.size(); ++pos)
            keyer.SendCharOf(row.text, std::uint16_t(pos));
        const StepList steps = StepsOf({Ev::Sleep});
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "sleep 777"), row.pauses);
    }
}

} // namespace
} // namespace keyer_test
