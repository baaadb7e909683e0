// SPDX-License-Identifier: GPL-3.0-or-later
// The telegram's counters on the keyer alone: what a reset takes, how the
// counters wrap, and when each is shown.
#include "tests/support/CoreFixture.h"

namespace keyer_test {
namespace {

using platform::testing::Ev;
using TelegramState = CoreFixture;

// The position and the sent count are given values a reset would visibly change if it touched
// them. In the empty case position 3 even lies past the end of the text and must still stay.
TEST_F(TelegramState, ResetTakesTheLengthOfTheTextAndLeavesThePosition) {
    const struct {
        const char *name;
        QByteArray text;
        std::uint16_t length;
    } cases[] = {
        {"empty", "", 0},
        {"line break counts two", "AB\r\nC", 5},
        {"the longest", QByteArray(65535, 'x'), 65535},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view.text = c.text;
        keyer::TelegramStateT held = keyer.telegram().values();
        held.TextPos = 3;
        held.SentInText = 7;
        keyer.telegram().Restore(held);
        // Cleared after Restore, so that the steps compared below come from the reset alone.
        vp.clearTimeline();
        keyer.ResetTelegram();
        const auto &s = keyer.telegram().TelegramState();
        const std::string n = std::to_string(c.length);
        EXPECT_EQ(Shown(), (StepList{"length " + n, "remaining " + n}));
        EXPECT_EQ(s.TextLen, c.length);
        EXPECT_EQ(s.Remaining, c.length);
        EXPECT_EQ(s.TextPos, 3);
        EXPECT_EQ(s.SentInText, 7);
    }
}

// The counters are 16 bits wide, so one step from 65535 gives 0, and one step down from 0 gives
// 65535.
TEST_F(TelegramState, CountersWrapAt65536) {
    keyer::Telegram &t = keyer.telegram();
    // A reference, so each check below reads the counters as they are by then.
    const auto &s = t.TelegramState();
    keyer::TelegramStateT held = t.values();
    held.SentInText = held.SentInRepeat = 65535;
    held.RepeatCount = 65535;
    t.Restore(held);
    t.CountSentChar();
    EXPECT_EQ(s.SentInText, 0);
    EXPECT_EQ(s.SentInRepeat, 0);

    vp.clearTimeline();
    t.IncRepeatCount();
    EXPECT_EQ(s.RepeatCount, 0);
    EXPECT_EQ(Shown(), StepList{"repeats 0"});

    // A step lowers the remaining count before its first pump.
    view.text = "\xC5";
    held = t.values();
    held.Remaining = 0;
    t.Restore(held);
    vp.clearTimeline();
    // Remaining starts at 0 here, so the single character sent takes it to 65535.
    keyer.sends().SendNextChar();
    // Only notes and pumps are kept, which lets the first two steps show their order whatever else
    // was recorded between them.
    const StepList steps = StepsOf({Ev::Note, Ev::Pump});
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0], "remaining 65535");
    EXPECT_EQ(steps[1], "pump");
}

} // namespace
} // namespace keyer_test
