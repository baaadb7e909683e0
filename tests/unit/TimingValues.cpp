// SPDX-License-Identifier: GPL-3.0-or-later
// The timing values on the keyer alone: the start values, the steps held
// at their bounds, the presets and the reset, and a step made while a send
// runs.
#include <string>
#include <vector>

#include "tests/support/CoreFixture.h"
#include "tests/support/StartTiming.h"

namespace keyer_test {
namespace {

using keyer::Timing;
using platform::testing::Ev;

constexpr char E = '\xC5';
constexpr char T = '\xD2';

class TimingValuesTest : public CoreFixture {
  protected:
    TimingValuesTest() {
        keyer.SetStartValues();
        vp.clearTimeline();
    }
    void SendOnce(const QByteArray &text) {
        view.text = text;
        keyer.RunSend([this] { keyer.SendTextOnce(); });
    }
};

TEST(TimingValuesStart, AreSetAndShown) {
    platform::testing::VirtualPlatform vp;
    NotingView view(vp);
    keyer::Keyer keyer(vp.platform().keying(), &view);
    keyer.SetStartValues();
    EXPECT_EQ(TimingValues(keyer.TimingSettings()), TimingValues(StartTiming));
    EXPECT_EQ(TimingValues(keyer.timing().ResetTiming()), TimingValues(StartTiming));
    EXPECT_EQ(Steps(vp.timeline()),
              (StepList{"text gap 1000", "dot 50", "code gap 100", "word gap 200"}));
    EXPECT_EQ(keyer.code().CurChar(), '0');
    EXPECT_EQ(keyer.telegram().TelegramState().TextPos, 0);
    EXPECT_EQ(keyer.telegram().TelegramState().TextLen, 4);
}

// Held at the bounds, never wrapped: a wrapped value would be a pause of
// more than a minute with the window frozen.
TEST_F(TimingValuesTest, AStepIsHeldAtTheBounds) {
    using S = keyer::TimingSettingsT;
    const struct {
        const char *name;
        Timing which;
        std::uint16_t S::*value;
        int step;
        std::uint16_t from;
        int presses;
        std::uint16_t to;
    } cases[] = {
        {"DotHeldAtNothing", Timing::DotLen, &S::DotLen, -5, 0, 1, 0},
        {"DotNearNothing", Timing::DotLen, &S::DotLen, -5, 3, 1, 0},
        {"CodeHeldAtNothing", Timing::CodeGap, &S::CodeGap, -50, 100, 3, 0},
        {"WordNearNothing", Timing::WordGap, &S::WordGap, -50, 20, 1, 0},
        {"TextHeldAtNothing", Timing::TextGap, &S::TextGap, -200, 0, 2, 0},
        {"DotHeldAtTop", Timing::DotLen, &S::DotLen, +5, 65535, 1, 65535},
        {"CodeNearTop", Timing::CodeGap, &S::CodeGap, +50, 65500, 1, 65535},
        {"WordExactlyToTop", Timing::WordGap, &S::WordGap, +50, 65485, 1, 65535},
        {"TextNearTop", Timing::TextGap, &S::TextGap, +200, 65400, 2, 65535},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        keyer::TimingSettingsT t = StartTiming;
        t.*c.value = c.from;
        keyer.timing().Use(t);
        vp.clearTimeline();
        for (int i = 0; i < c.presses; ++i)
            keyer.StepTiming(c.which, c.step);
        EXPECT_EQ(keyer.TimingSettings().*c.value, c.to);
        ASSERT_EQ(Shown().size(), std::size_t(c.presses));
        EXPECT_EQ(Shown().back().substr(Shown().back().rfind(' ') + 1), std::to_string(c.to));
        // Dashes and element gaps were derived once and stay.
        EXPECT_EQ(keyer.TimingSettings().DashLen, 150);
        EXPECT_EQ(keyer.TimingSettings().ElementGap, 50);
    }
}

TEST_F(TimingValuesTest, ACodePauseHeldAtNothingIsNoPause) {
    for (int i = 0; i < 3; ++i)
        keyer.StepTiming(Timing::CodeGap, -50); // once too often
    SendOnce(QByteArray(1, E));
    const StepList sleeps = StepsOf({Ev::Sleep});
    EXPECT_EQ(sleeps, (StepList{"sleep 50", "sleep 0"})) << "the element gap, the code pause";
}

// A speed sets every length in proportion (12 words a minute: a dot of
// 100 ms, the dash 300, between elements, characters and words 100, 300
// and 700), and the reset puts back the values the run started with.
TEST_F(TimingValuesTest, ASpeedSetsEveryLengthAndResetKeepsTheRunsStart) {
    keyer.timing().PresetSpeed(100);
    EXPECT_EQ(Shown(), (StepList{"dot 100", "code gap 200", "word gap 400"}));
    keyer.StepTiming(Timing::DotLen, +5);
    keyer.StepTiming(Timing::WordGap, -50);
    vp.clearTimeline();
    keyer.ResetToStart();
    EXPECT_EQ(Shown(), (StepList{"echo cleared", "length 0", "remaining 0", "dot 100",
                                 "code gap 200", "word gap 400", "text gap 1000"}));
    vp.clearTimeline();
    SendOnce(QByteArray() + E + ' ' + T);
    EXPECT_EQ(StepsOf({Ev::ToneOn, Ev::Sleep}),
              (StepList{"tone 800 100", "sleep 100", "sleep 200", "sleep 400", "tone 800 300",
                        "sleep 100", "sleep 200"}));

    keyer.timing().PresetTiming(60, std::nullopt, 250);
    keyer.ResetToStart();
    EXPECT_EQ(keyer.TimingSettings().DotLen, 60);
    EXPECT_EQ(keyer.TimingSettings().CodeGap, 200);
    EXPECT_EQ(keyer.TimingSettings().WordGap, 250);
}

// A step made inside a send applies from the next tone or wait that reads
// its value: the element gap after a longer dot is still 50 ms, and a code
// pause changed while its character is keyed is used at its end.
TEST_F(TimingValuesTest, AStepInsideASendAppliesFromTheNextToneOrWait) {
    vp.at(50, [this] { // the pump right after the first tone
        keyer.StepTiming(Timing::DotLen, +5);
        keyer.StepTiming(Timing::CodeGap, +50);
    });
    SendOnce(QByteArray() + E + E);
    EXPECT_EQ(StepsOf({Ev::ToneOn, Ev::Sleep}), (StepList{"tone 800 50", "sleep 50", "sleep 150",
                                                          "tone 800 55", "sleep 50", "sleep 150"}));
}

} // namespace
} // namespace keyer_test
