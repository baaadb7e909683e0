// The real tone and wait keep the keying timing on their own: each element
// starts where the one before it was due to end, so time the window's
// thread spends between calls is not added to what is heard; a call that
// comes too late for that starts afresh; with no sound server the tone is
// silent but still lasts its time and nothing hangs. Every pause that
// comes out longer than asked while keying is owned to in the log, where
// and by how much. Upper bounds here only catch a hang; how close the
// timing comes is measured by the benchmark.
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QLoggingCategory>
#include <gtest/gtest.h>

#include "platform/linux/KeyingSchedule.h"
#include "platform/linux/PulseTone.h"
#include "platform/linux/ToneLead.h"
#include "tests/support/linux/PlacedSound.h"
#include "tests/tools/KeyedElements.h"

namespace {
using namespace platform::linux_backend;
using keyer_test::PlacedSound;

constexpr MonoNs Hang = 2000 * NsPerMs;

double MsSince(MonoNs start) { return double(MonotonicNow() - start) / double(NsPerMs); }

void BusyFor(MonoNs ns) {
    const MonoNs end = MonotonicNow() + ns;
    while (MonotonicNow() < end) {
    }
}

// The stretched pauses the schedule logs while it lives, as the tools that
// read a keying back find them.
class LoggedStretches {
  public:
    LoggedStretches() {
        text_.clear();
        QLoggingCategory::setFilterRules("keyer.timing=true");
        previous_ = qInstallMessageHandler(&Note);
    }
    ~LoggedStretches() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules({});
    }
    std::vector<audio_tools::Stretch> Read() const {
        std::istringstream in(text_);
        return audio_tools::ReadStretches(in);
    }

  private:
    static void Note(QtMsgType, const QMessageLogContext &, const QString &message) {
        text_ += message.toStdString() + '\n';
    }
    static inline std::string text_;
    QtMessageHandler previous_ = nullptr;
};

double Ms(MonoNs ns) { return double(ns) / double(NsPerMs); }

TEST(KeyingSchedule, TimeSpentBetweenCallsIsNotAddedToTheElements) {
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    // Each tone and pause is followed by work of a few milliseconds, as a
    // repaint would take; the tones stay the asked distance apart.
    for (int i = 0; i < 6; ++i) {
        schedule.Beep(800, 30);
        BusyFor(4 * NsPerMs);
        schedule.Pause(20);
        BusyFor(4 * NsPerMs);
    }
    ASSERT_EQ(sound.placed.size(), 6u);
    for (std::size_t i = 1; i < sound.placed.size(); ++i)
        EXPECT_EQ(sound.placed[i].at - sound.placed[i - 1].at, 50 * NsPerMs) << i;
}

TEST(KeyingSchedule, ACallTooLateForItsPlaceStartsAfresh) {
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    schedule.Beep(800, 10);
    // Longer than the room the schedule leaves: a box, an idle window.
    BusyFor(KeyingSchedule::StallRoom + 30 * NsPerMs);
    const MonoNs asked = MonotonicNow();
    schedule.Beep(800, 10);
    ASSERT_EQ(sound.placed.size(), 2u);
    EXPECT_GE(sound.placed[1].at, asked + sound.lead);
    EXPECT_GT(sound.placed[1].at - sound.placed[0].at, 10 * NsPerMs + KeyingSchedule::StallRoom);
}

TEST(KeyingSchedule, AStallWhileKeyingIsCoveredFromThenOnAndForgottenWhenIdle) {
    const LoggedStretches log;
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    const MonoNs stall = KeyingSchedule::StallRoom + 30 * NsPerMs;
    schedule.Beep(800, 10);
    BusyFor(stall);
    schedule.Beep(800, 10); // the first such stall costs a longer pause
    BusyFor(stall);
    schedule.Beep(800, 10); // the next one costs nothing
    ASSERT_EQ(sound.placed.size(), 3u);
    EXPECT_GT(sound.placed[1].at - sound.placed[0].at, 10 * NsPerMs + KeyingSchedule::StallRoom);
    EXPECT_EQ(sound.placed[2].at - sound.placed[1].at, 10 * NsPerMs);
    // After a pause longer than any stall while keying, the room is the
    // first one again.
    BusyFor(KeyingSchedule::IdleAfter + 10 * NsPerMs);
    schedule.Beep(800, 10);
    BusyFor(stall);
    schedule.Beep(800, 10);
    ASSERT_EQ(sound.placed.size(), 5u);
    EXPECT_GT(sound.placed[4].at - sound.placed[3].at, 10 * NsPerMs + KeyingSchedule::StallRoom);
    // The two stretched pauses are owned to, each where its tone ended;
    // the start after the idle time is no stretch.
    const auto stretches = log.Read();
    ASSERT_EQ(stretches.size(), 2u);
    for (const auto &[stretch, after] : {std::pair{stretches[0], 0}, std::pair{stretches[1], 3}}) {
        const MonoNs toneEnd = sound.placed[after].at + 10 * NsPerMs;
        EXPECT_NEAR(stretch.atMs, Ms(toneEnd), 1e-6) << after;
        EXPECT_NEAR(stretch.byMs, Ms(sound.placed[after + 1].at - toneEnd), 1e-3) << after;
    }
}

TEST(KeyingSchedule, TheLeadGrowsBetweenElementsOnlyAndThenHolds) {
    const LoggedStretches log;
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    schedule.Beep(800, 10);
    sound.lead += 15 * NsPerMs;
    schedule.Beep(800, 10); // no pause between: no room to move
    schedule.Pause(10);     // between elements: moves by the growth
    schedule.Beep(800, 10);
    sound.lead -= 15 * NsPerMs; // a smaller lead does not pull tones back
    schedule.Pause(10);
    schedule.Beep(800, 10);
    ASSERT_EQ(sound.placed.size(), 4u);
    EXPECT_EQ(sound.placed[1].at - sound.placed[0].at, 10 * NsPerMs);
    EXPECT_EQ(sound.placed[2].at - sound.placed[1].at, 35 * NsPerMs);
    EXPECT_EQ(sound.placed[3].at - sound.placed[2].at, 20 * NsPerMs);
    const auto stretches = log.Read();
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_NEAR(stretches[0].atMs, Ms(sound.placed[1].at + 10 * NsPerMs), 1e-6);
    EXPECT_NEAR(stretches[0].byMs, 15.0, 1e-3);
}

TEST(KeyingSchedule, ZeroLengthsReturnAtOnceAndPlaceNothing) {
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    const MonoNs start = MonotonicNow();
    schedule.Beep(800, 0);
    schedule.Pause(0);
    EXPECT_LT(MsSince(start), 50.0);
    EXPECT_TRUE(sound.placed.empty());
}

class ToneWithoutServer : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        const char *old = std::getenv("PULSE_SERVER");
        if (old) saved_ = old;
        had_ = old != nullptr;
        setenv("PULSE_SERVER", GetParam(), 1);
    }
    void TearDown() override {
        if (had_)
            setenv("PULSE_SERVER", saved_.c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }

  private:
    std::string saved_;
    bool had_ = false;
};

TEST_P(ToneWithoutServer, BeepsLastTheirTimeAndNothingHangs) {
    const MonoNs made = MonotonicNow();
    auto tone = std::make_unique<PulseTone>();
    auto schedule = std::make_unique<KeyingSchedule>(*tone);
    EXPECT_LT(MsSince(made), Hang / NsPerMs);
    // Long enough for the first connection attempt to fail and a retry to
    // be under way while tones are asked for.
    const MonoNs start = MonotonicNow();
    std::uint32_t total = 0;
    for (std::uint32_t ms : {50u, 150u, 50u, 1200u, 50u}) {
        EXPECT_EQ(tone->Lead(), ToneLead::Silent);
        const MonoNs call = MonotonicNow();
        schedule->Beep(800, ms);
        total += ms;
        EXPECT_LT(MsSince(call), ms + Hang / NsPerMs);
    }
    EXPECT_GE(MsSince(start), total);
    const MonoNs zero = MonotonicNow();
    schedule->Beep(800, 0);
    EXPECT_LT(MsSince(zero), 50.0);
    const MonoNs ending = MonotonicNow();
    schedule.reset();
    tone.reset();
    EXPECT_LT(MsSince(ending), Hang / NsPerMs);
}

INSTANTIATE_TEST_SUITE_P(Servers, ToneWithoutServer,
                         ::testing::Values("unix:/nonexistent/pulse/native",
                                           // A documentation address nobody answers.
                                           "tcp:192.0.2.1:4713"));

} // namespace
