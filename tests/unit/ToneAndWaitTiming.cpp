// SPDX-License-Identifier: GPL-3.0-or-later
// The real tone and wait keep the keying timing on their own: each element
// starts where the one before it was due to end, so time the window's
// thread spends between calls is not added to what is heard; a call that
// comes too late for that starts afresh; with no sound server the tone is
// silent but still lasts its time and nothing hangs. Every pause that
// comes out longer than asked while keying is owned to in the log, where
// and by how much: the spacing checked here is what was asked plus what
// the log owns to, so a machine busy enough to hold the test's thread up
// past the room stretches a pause and says so instead of failing the test.
// Upper bounds on the wall clock only catch a hang; how close the timing
// comes is measured by the benchmark.
#include <algorithm>
#include <cmath>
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

using namespace std::chrono_literals;
using namespace platform::linux_backend;
using audio_tools::Stretch;
using keyer_test::PlacedSound;

// Seconds: a call that has not returned that long after its sound would
// have ended is stuck, however busy the machine.
constexpr MonoNs Hang = 5000 * NsPerMs;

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
    std::vector<Stretch> Read() const {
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

// The log gives a stretch to the microsecond.
constexpr double LogRoundingMs = 0.002;

double EndMs(const PlacedSound::Placed &tone) { return Ms(tone.at + NsOf(tone.length)); }

// What the log owns to between the end of tone `k - 1` and the start of
// tone `k`.
double OwnedMs(const std::vector<Stretch> &log, const std::vector<PlacedSound::Placed> &placed,
               std::size_t k) {
    double by = 0;
    for (const Stretch &s : log) {
        if (s.atMs >= EndMs(placed[k - 1]) && s.atMs <= Ms(placed[k].at)) by += s.byMs;
    }
    return by;
}

// The calls a test makes on the schedule, with the moments around each.
// A thread held up longer than the schedule keeps a send going is taken
// for an idle window: the schedule starts afresh there and owns to
// nothing. From the moments the test tells where that may have happened,
// and checks only what holds all the same there.
class Calls {
  public:
    explicit Calls(KeyingSchedule &schedule) : schedule_(schedule) {}
    void KeyTone(std::uint32_t ms) {
        Made(ms, [&] { schedule_.KeyTone(800, std::chrono::milliseconds(ms), -1, 0); });
    }
    void Sleep(std::uint32_t ms) {
        Made(ms, [&] { schedule_.Pause(std::chrono::milliseconds(ms)); });
    }
    // Whether one of the calls `from` to `to` (counted from 0) may have
    // come after what the schedule took for an idle window.
    bool MayHaveIdled(std::size_t from, std::size_t to) const {
        for (std::size_t i = from; i < calls_.size() && i <= to; ++i) {
            if (calls_[i].mayHaveIdled) return true;
        }
        return false;
    }
    MonoNs Called(std::size_t k) const { return calls_.at(k).called; }
    MonoNs Returned(std::size_t k) const { return calls_.at(k).returned; }

  private:
    struct Call {
        MonoNs called, returned, ms;
        MonoNs earliestEnd; // the soonest the schedule can have its end
        bool mayHaveIdled;
    };
    template <class Do> void Made(std::uint32_t ms, Do &&call) {
        Call c{MonotonicNow(), 0, MonoNs{ms} * NsPerMs, 0, false};
        call();
        c.returned = MonotonicNow();
        // Each element ends its length after the one before it at the
        // soonest; one called later than any room after the one before
        // returned started afresh, no sooner than it was called.
        const Call *before = calls_.empty() ? nullptr : &calls_.back();
        const bool afresh = !before || c.called - before->returned > KeyingSchedule::MostRoom;
        c.earliestEnd = before ? before->earliestEnd + c.ms : c.called + c.ms;
        if (afresh) c.earliestEnd = std::max(c.earliestEnd, c.called + c.ms);
        // A call that started afresh began no later than its return less
        // its length; it came that much late at most.
        c.mayHaveIdled =
            before && c.returned - c.ms - before->earliestEnd > KeyingSchedule::IdleAfter;
        calls_.push_back(c);
    }
    KeyingSchedule &schedule_;
    std::vector<Call> calls_;
};

// Tone `k` starts `askedMs` after tone `k - 1` did, later by exactly what
// the log owns to between them; where the schedule may have taken the
// thread for idle, at least that.
void ExpectGap(const std::vector<PlacedSound::Placed> &placed, std::size_t k, double askedMs,
               const std::vector<Stretch> &log, bool mayHaveIdled) {
    const double gap = Ms(placed[k].at - placed[k - 1].at);
    const double owned = askedMs + OwnedMs(log, placed, k);
    if (mayHaveIdled)
        EXPECT_GE(gap, owned - LogRoundingMs) << "tone " << k;
    else
        EXPECT_NEAR(gap, owned, LogRoundingMs) << "tone " << k;
}

// A thread held up past the room it had costs at least that room: less
// than that is no hold-up's doing. (The schedule hands an element over a
// millisecond before its moment, and counts that out of the room.)
constexpr double StalledMs = double(KeyingSchedule::StallRoom) / double(NsPerMs) - 1.0;

TEST(KeyingSchedule, TimeSpentBetweenCallsIsNotAddedToTheElements) {
    const LoggedStretches log;
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    Calls calls(schedule);
    // Each tone and pause is followed by work of a few milliseconds, as a
    // repaint would take; the tones stay the asked distance apart.
    for (int i = 0; i < 6; ++i) {
        calls.KeyTone(30);
        BusyFor(4 * NsPerMs);
        calls.Sleep(20);
        BusyFor(4 * NsPerMs);
    }
    const auto stretches = log.Read();
    ASSERT_EQ(sound.placed.size(), 6u);
    for (std::size_t k = 1; k < 6; ++k)
        ExpectGap(sound.placed, k, 50.0, stretches, calls.MayHaveIdled(2 * k - 1, 2 * k));
    for (const Stretch &s : stretches)
        EXPECT_GT(s.byMs, StalledMs) << "at " << s.atMs;
}

TEST(KeyingSchedule, ACallTooLateForItsPlaceStartsAfresh) {
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    schedule.KeyTone(800, 10ms, -1, 0);
    // Longer than the room the schedule leaves: a box, an idle window.
    BusyFor(KeyingSchedule::StallRoom + 30 * NsPerMs);
    const MonoNs asked = MonotonicNow();
    schedule.KeyTone(800, 10ms, -1, 0);
    ASSERT_EQ(sound.placed.size(), 2u);
    EXPECT_GE(sound.placed[1].at, asked + sound.lead);
    EXPECT_GT(sound.placed[1].at - sound.placed[0].at, 10 * NsPerMs + KeyingSchedule::StallRoom);
}

TEST(KeyingSchedule, AStallWhileKeyingIsCoveredFromThenOnAndForgottenWhenIdle) {
    const LoggedStretches log;
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    Calls calls(schedule);
    // Both longer than the room the schedule starts with; the later one
    // shorter than the first by more than a quiet machine's hold-ups.
    const MonoNs first = KeyingSchedule::StallRoom + 60 * NsPerMs;
    const MonoNs later = KeyingSchedule::StallRoom + 20 * NsPerMs;
    calls.KeyTone(10);
    BusyFor(first);
    calls.KeyTone(10); // the first such stall costs a longer pause
    BusyFor(later);
    calls.KeyTone(10); // the next one costs nothing
    // After a pause longer than any stall while keying, the room is the
    // first one again.
    BusyFor(KeyingSchedule::IdleAfter + 10 * NsPerMs);
    calls.KeyTone(10);
    BusyFor(later);
    calls.KeyTone(10);
    ASSERT_EQ(sound.placed.size(), 5u);
    const auto stretches = log.Read();
    EXPECT_EQ(OwnedMs(stretches, sound.placed, 3), 0.0) << "the start after the idle time";
    const bool keying1 = !calls.MayHaveIdled(1, 1);
    ExpectGap(sound.placed, 1, 10, stretches, !keying1);
    if (keying1) {
        EXPECT_GT(OwnedMs(stretches, sound.placed, 1), StalledMs);
    }
    // The later stall may cost a pause only where the test's thread was
    // held up so long that it may have come no sooner than after the first
    // stall: it came at most from the second call to the third's return,
    // less their tones, late, and the first at least from the first
    // call's return to the second call.
    const bool keying2 = keying1 && !calls.MayHaveIdled(2, 2);
    ExpectGap(sound.placed, 2, 10, stretches, !keying2);
    if (keying2 && OwnedMs(stretches, sound.placed, 2) > 0) {
        EXPECT_GT(calls.Returned(2) - calls.Called(1) - 20 * NsPerMs,
                  calls.Called(1) - calls.Returned(0))
            << "a stall no longer than the first cost a stretch";
    }
    const bool keying4 = !calls.MayHaveIdled(4, 4);
    ExpectGap(sound.placed, 4, 10, stretches, !keying4);
    if (keying4) {
        EXPECT_GT(OwnedMs(stretches, sound.placed, 4), StalledMs);
    }
}

TEST(KeyingSchedule, TheLeadGrowsBetweenElementsOnlyAndThenHolds) {
    const LoggedStretches log;
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    Calls calls(schedule);
    calls.KeyTone(10);
    sound.lead += 15 * NsPerMs;
    calls.KeyTone(10); // no pause between: no room to move
    calls.Sleep(10);   // between elements: moves by the growth
    calls.KeyTone(10);
    sound.lead -= 15 * NsPerMs; // a smaller lead does not pull tones back
    calls.Sleep(10);
    calls.KeyTone(10);
    ASSERT_EQ(sound.placed.size(), 4u);
    const auto stretches = log.Read();
    const bool keying = !calls.MayHaveIdled(0, 5);
    ExpectGap(sound.placed, 1, 10, stretches, !keying);
    ExpectGap(sound.placed, 2, 20, stretches, !keying);
    ExpectGap(sound.placed, 3, 20, stretches, !keying);
    if (!keying) return;
    // The growth is owned to where the pause starts; a hold-up of the
    // test's thread (less the lead's later fall) is all that may add to it.
    const auto byAStall = [](double ms) { return ms == 0.0 || ms > StalledMs - 15.0; };
    EXPECT_TRUE(byAStall(OwnedMs(stretches, sound.placed, 1)))
        << OwnedMs(stretches, sound.placed, 1);
    EXPECT_TRUE(byAStall(OwnedMs(stretches, sound.placed, 3)))
        << OwnedMs(stretches, sound.placed, 3);
    // A second tone that came too late for its place started afresh with
    // the grown lead already: then the pause has nothing to grow.
    if (OwnedMs(stretches, sound.placed, 1) > 0) return;
    double atPauseStart = 0;
    for (const Stretch &s : stretches) {
        if (std::abs(s.atMs - EndMs(sound.placed[1])) < 1e-6) atPauseStart += s.byMs;
    }
    EXPECT_TRUE(std::abs(atPauseStart - 15.0) < LogRoundingMs || atPauseStart > StalledMs)
        << atPauseStart;
}

TEST(KeyingSchedule, ZeroLengthsReturnAtOnceAndPlaceNothing) {
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    const MonoNs start = MonotonicNow();
    schedule.KeyTone(800, 0ms, -1, 0);
    schedule.Pause(0ms);
    EXPECT_LT(MsSince(start), Ms(Hang));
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

TEST_P(ToneWithoutServer, TonesLastTheirTimeAndNothingHangs) {
    const MonoNs made = MonotonicNow();
    auto tone = std::make_unique<PulseTone>();
    auto schedule = std::make_unique<KeyingSchedule>(*tone);
    EXPECT_LT(MsSince(made), Ms(Hang));
    // Long enough for the first connection attempt to fail and a retry to
    // be under way while tones are asked for.
    const MonoNs start = MonotonicNow();
    std::uint32_t total = 0;
    for (std::uint32_t ms : {50u, 150u, 50u, 1200u, 50u}) {
        EXPECT_EQ(tone->Lead(), ToneLead::Silent);
        const MonoNs call = MonotonicNow();
        schedule->KeyTone(800, std::chrono::milliseconds(ms), -1, 0);
        total += ms;
        EXPECT_LT(MsSince(call), ms + Ms(Hang));
    }
    EXPECT_GE(MsSince(start), total);
    const MonoNs zero = MonotonicNow();
    schedule->KeyTone(800, 0ms, -1, 0);
    EXPECT_LT(MsSince(zero), Ms(Hang));
    const MonoNs ending = MonotonicNow();
    schedule.reset();
    tone.reset();
    EXPECT_LT(MsSince(ending), Ms(Hang));
}

INSTANTIATE_TEST_SUITE_P(Servers, ToneWithoutServer,
                         ::testing::Values("unix:/nonexistent/pulse/native",
                                           // A documentation address nobody answers.
                                           "tcp:192.0.2.1:4713"));

} // namespace
