// SPDX-License-Identifier: GPL-3.0-or-later
// The timing values on the keyer alone: the start values, the steps held
// at their bounds, the presets and the reset, a step made while a send
// runs, and the exact lengths of a speed between two whole milliseconds.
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
    keyer.timing().PresetSpeed(12);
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

using std::chrono::microseconds;

// Every length the sender keys, exactly.
std::vector<microseconds> Keyed(const keyer::TimingValues &t) {
    using keyer::Length;
    std::vector<microseconds> out;
    for (Length l : {Length::Dot, Length::Dash, Length::ElementGap, Length::CodeGap,
                     Length::WordGap, Length::TextGap})
        out.push_back(t.Exact(l));
    return out;
}

std::vector<microseconds> Us(std::initializer_list<std::int64_t> us) {
    std::vector<microseconds> out;
    for (std::int64_t u : us)
        out.push_back(microseconds(u));
    return out;
}

// 42 words a minute is a dot of 28.571 ms: the window shows the nearest
// whole milliseconds, and the keying keeps the rest, to the microsecond.
TEST_F(TimingValuesTest, ASpeedKeysItsLengthsExactlyAndShowsThemWhole) {
    keyer.timing().PresetSpeed(42);
    EXPECT_EQ(Shown(), (StepList{"dot 29", "code gap 57", "word gap 114"}));
    EXPECT_EQ(TimingValues(keyer.TimingSettings()),
              (std::array<int, 7>{800, 29, 86, 29, 57, 114, 1000}));
    EXPECT_EQ(Keyed(keyer.timing()), Us({28571, 85714, 28571, 57143, 114286, 1000000}));
    vp.clearTimeline();
    SendOnce(QByteArray() + E + ' ' + T);
    EXPECT_EQ(StepsOf({Ev::ToneOn, Ev::Sleep}),
              (StepList{"tone 800 28.571", "sleep 28.571", "sleep 57.143", "sleep 114.286",
                        "tone 800 85.714", "sleep 28.571", "sleep 57.143"}));
    EXPECT_EQ(vp.clock(), microseconds(2 * (28571 + 28571 + 57143) + 114286 + 85714 - 28571));
}

// A length halfway between two whole milliseconds shows the upper one, as
// the window showed these speeds before their lengths were keyed exactly.
TEST_F(TimingValuesTest, ASpeedHalfwayBetweenTwoMillisecondsShowsTheUpperOne) {
    const struct {
        unsigned wpm;
        StepList shown;
        std::array<int, 7> values;
        std::vector<microseconds> keyed;
    } cases[] = {
        {160,
         {"dot 8", "code gap 15", "word gap 30"},
         {800, 8, 23, 8, 15, 30, 1000},
         Us({7500, 22500, 7500, 15000, 30000, 1000000})},
        {64,
         {"dot 19", "code gap 38", "word gap 75"},
         {800, 19, 56, 19, 38, 75, 1000},
         Us({18750, 56250, 18750, 37500, 75000, 1000000})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.wpm) + " wpm");
        vp.clearTimeline();
        keyer.timing().PresetSpeed(c.wpm);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(TimingValues(keyer.TimingSettings()), c.values);
        EXPECT_EQ(Keyed(keyer.timing()), c.keyed);
    }
}

// A step changes the whole milliseconds shown and keys them: the remainder
// of that value goes; the lengths derived from the speed keep theirs. The
// reset puts back the run's start as it was keyed.
TEST_F(TimingValuesTest, AStepDropsItsValuesRemainderAndTheResetPutsItBack) {
    keyer.timing().PresetSpeed(42);
    keyer.StepTiming(Timing::DotLen, +5);
    keyer.StepTiming(Timing::CodeGap, -50);
    keyer.StepTiming(Timing::WordGap, +50);
    keyer.StepTiming(Timing::WordGap, -50);
    EXPECT_EQ(Keyed(keyer.timing()), Us({34000, 85714, 28571, 7000, 114000, 1000000}));
    keyer.ResetToStart();
    EXPECT_EQ(keyer.TimingSettings().DotLen, 29);
    EXPECT_EQ(Keyed(keyer.timing()), Us({28571, 85714, 28571, 57143, 114286, 1000000}));
    // Values given in milliseconds are keyed as given.
    keyer.timing().PresetTiming(60, std::nullopt, 250);
    keyer.ResetToStart();
    EXPECT_EQ(Keyed(keyer.timing()), Us({60000, 85714, 28571, 57143, 250000, 1000000}));
}

// The ARRL's Farnsworth spacing, exactly: between characters 3 and between
// words 7 of the 19 parts of what the slower speed adds to PARIS.
TEST_F(TimingValuesTest, FarnsworthSpacingIsKeyedExactly) {
    const struct {
        unsigned chars, overall;
        double dotMs, charGapMs, wordGapMs;
    } cases[] = {
        {13, 5, 1200.0 / 13, 3 * 9138.4615 / 19, 7 * 9138.4615 / 19},
        {18, 10, 1200.0 / 18, 3 * 3933.3333 / 19, 7 * 3933.3333 / 19},
        {20, 15, 60, 3 * 2140.0 / 19, 7 * 2140.0 / 19},
    };
    using keyer::Length;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.chars) + " at " + std::to_string(c.overall));
        keyer.timing().PresetFarnsworth(c.chars, c.overall);
        const keyer::TimingValues &t = keyer.timing();
        const auto ms = [](microseconds us) { return double(us.count()) / 1000; };
        EXPECT_NEAR(ms(t.Exact(Length::Dot)), c.dotMs, 0.001);
        EXPECT_NEAR(ms(t.Exact(Length::Dash)), 3 * c.dotMs, 0.001);
        EXPECT_NEAR(ms(t.Exact(Length::ElementGap) + t.Exact(Length::CodeGap)), c.charGapMs, 0.002);
        EXPECT_NEAR(
            ms(t.Exact(Length::ElementGap) + t.Exact(Length::CodeGap) + t.Exact(Length::WordGap)),
            c.wordGapMs, 0.003);
        EXPECT_EQ(t.ResetTiming(), t.TimingSettings());
    }
}

// The network keyer's speed and weighting: keyed exactly, shown nowhere,
// and no start value of the run.
TEST_F(TimingValuesTest, TheNetworkKeyersSpeedIsKeyedExactlyAndShownNowhere) {
    const struct {
        unsigned wpm;
        int weighting;
        std::vector<microseconds> keyed;
    } cases[] = {
        {42, 0, Us({28571, 85714, 28571, 57143, 114286, 1000000})},
        {7, 0, Us({171429, 514286, 171429, 342857, 685714, 1000000})},
        {20, 50, Us({90000, 210000, 30000, 120000, 240000, 1000000})},
        {60, -50, Us({10000, 50000, 30000, 40000, 80000, 1000000})},
        {22, 10, Us({60000, 169091, 49091, 109091, 218182, 1000000})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.wpm) + " wpm, weighting " + std::to_string(c.weighting));
        vp.clearTimeline();
        keyer.timing().UseSpeed(c.wpm, c.weighting);
        EXPECT_EQ(Keyed(keyer.timing()), c.keyed);
        EXPECT_EQ(Shown(), StepList{});
        EXPECT_EQ(TimingValues(keyer.timing().ResetTiming()), TimingValues(StartTiming));
    }
}

} // namespace
} // namespace keyer_test
