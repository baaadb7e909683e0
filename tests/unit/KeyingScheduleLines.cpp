// SPDX-License-Identifier: GPL-3.0-or-later
// Where the schedule puts each raise and drop of a keyed element, as the
// device sees them (the line-watch library preloaded): every key-down
// starts with its tone and ends with it, in one change for both lines,
// whatever the window's thread or the sound output does once it has been
// asked for. Only order and the moments the schedule chose are checked; how
// late the line thread came is the benchmark's, and it is waited for, up
// to a hang, wherever a change is still to come.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/KeyingSchedule.h"
#include "tests/support/linux/PlacedSound.h"
#include "tests/support/linux/WatchedPort.h"

namespace {

using namespace std::chrono_literals;
using namespace platform::linux_backend;
using keyer_test::PlacedSound;

using KeyingScheduleOnPty = keyer_test::WatchedPort;

struct After {
    std::string what;
    // Done once the element has been asked for.
    std::function<void(PlacedSound &)> act;
};

TEST_F(KeyingScheduleOnPty, EveryKeyDownIsItsToneWhateverComesAfterIt) {
    const auto heldUp = [](int ms) { return [ms](PlacedSound &) { Pause(ms); }; };
    const std::vector<After> cases = {
        {"nothing", [](PlacedSound &) {}},
        // The window's thread held up after the element, up to and past
        // the room the schedule leaves it, while its key is still down on
        // the air.
        {"held up 50 ms", heldUp(50)},
        {"held up 100 ms", heldUp(100)},
        {"held up 115 ms", heldUp(115)},
        {"held up 300 ms", heldUp(300)},
        // The sound server appears, or its room grows, under a dash.
        {"lead jumps", [](PlacedSound &s) { s.lead += 200 * NsPerMs; }},
    };
    for (const After &c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = Changes().size();
        PlacedSound sound;
        {
            KeyingSchedule schedule(sound);
            for (std::uint32_t ms : {50u, 150u}) {
                schedule.KeyTone(800, std::chrono::milliseconds(ms), fd, Dtr | Rts);
                c.act(sound);
                schedule.Pause(50ms);
            }
            schedule.Drain();
        }
        auto seen = ChangesOnceThereAre(before + 4);
        seen.erase(seen.begin(), seen.begin() + std::ptrdiff_t(before));
        ASSERT_EQ(sound.placed.size(), 2u);
        ASSERT_EQ(seen.size(), 4u) << "a raise and a drop of both lines per tone";
        for (std::size_t k = 0; k < 2; ++k) {
            const auto &tone = sound.placed[k];
            const auto &up = seen[2 * k];
            const auto &down = seen[2 * k + 1];
            EXPECT_TRUE(up.dtr && up.rts) << "tone " << k;
            EXPECT_TRUE(!down.dtr && !down.rts) << "tone " << k;
            EXPECT_GE(up.at, tone.at) << "tone " << k << " keyed before it sounds";
            EXPECT_GE(down.at, tone.at + NsOf(tone.length))
                << "tone " << k << " keyed " << double(down.at - up.at) / NsPerMs << " ms of "
                << tone.length.count() << " µs";
        }
    }
}

// At 42 wpm a dot and the gap after it last 28.571 ms each: a run of them
// keeps every edge to the microsecond, none lost or gained to a whole
// millisecond, and the device sees no edge before its moment.
TEST_F(KeyingScheduleOnPty, KeyDownsFinerThanAMillisecondKeepTheirLengthAndPlace) {
    constexpr std::chrono::microseconds Dot{28'571};
    constexpr std::size_t Dots = 12;
    PlacedSound sound;
    // Room for a busy machine: this thread may come late for a dot and
    // the dot still has its place.
    KeyingSchedule schedule(sound, 500 * NsPerMs);
    for (std::size_t k = 0; k < Dots; ++k) {
        schedule.KeyTone(800, Dot, fd, Dtr | Rts);
        schedule.Pause(Dot);
    }
    schedule.Drain();
    ASSERT_EQ(sound.placed.size(), Dots);
    const auto seen = ChangesOnceThereAre(2 * Dots);
    ASSERT_EQ(seen.size(), 2 * Dots);
    for (std::size_t k = 0; k < Dots; ++k) {
        SCOPED_TRACE(k);
        const auto &tone = sound.placed[k];
        EXPECT_EQ(tone.length, Dot);
        EXPECT_EQ(tone.at - sound.placed[0].at, MonoNs(2 * k) * NsOf(Dot));
        const auto &up = seen[2 * k];
        const auto &down = seen[2 * k + 1];
        EXPECT_TRUE(up.dtr && up.rts);
        EXPECT_TRUE(!down.dtr && !down.rts);
        EXPECT_GE(up.at, tone.at);
        EXPECT_GE(down.at, tone.at + NsOf(Dot))
            << "a key-down of " << double(down.at - up.at) / NsPerMs << " ms";
    }
}

TEST_F(KeyingScheduleOnPty, APinRaisedByHandStaysThroughAnElementOfTheOtherLine) {
    KeyingSchedule schedule;
    schedule.Switch(fd, Rts, true);
    schedule.KeyTone(800, 20ms, fd, Dtr);
    schedule.Drain();
    const auto seen = ChangesOnceThereAre(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(!seen[0].dtr && seen[0].rts) << "the pin first";
    EXPECT_TRUE(seen[1].dtr && seen[1].rts) << "then the element's key-down";
    EXPECT_TRUE(!seen[2].dtr && seen[2].rts) << "the pin's line stays raised after it";
}

constexpr int BothLines = TIOCM_DTR | TIOCM_RTS;

// A character of one tone, keyed as the window keys it.
void KeyCharacter(KeyingSchedule &schedule, int fd, std::uint32_t ms, int lines = BothLines,
                  const LineSwitcher::Ptt &ptt = {}) {
    schedule.CharacterStarts();
    schedule.KeyTone(800, std::chrono::milliseconds(ms), fd, lines, ptt);
    schedule.CharacterEnds();
    schedule.Pause(60ms);
}

std::size_t KeyDowns(const std::vector<keyer_test::LineChange> &seen) {
    return std::size_t(std::count_if(seen.begin(), seen.end(),
                                     [](const keyer_test::LineChange &c) { return c.dtr; }));
}

TEST_F(KeyingScheduleOnPty, AStopEndsTheKeyingAfterTheCharacterOnTheAir) {
    constexpr std::uint32_t Tone = 60;
    PlacedSound sound;
    // A lead of three characters and more, as after a stall: the stop
    // comes in the middle of the third, with two more on the schedule.
    sound.lead = 300 * NsPerMs;
    KeyingSchedule schedule(sound);
    for (int k = 0; k < 5; ++k)
        KeyCharacter(schedule, fd, Tone);
    const MonoNs onAirEnd = sound.placed[2].at + MonoNs{Tone} * NsPerMs;
    WaitUntil(sound.placed[2].at + MonoNs{Tone / 2} * NsPerMs);
    const MonoNs before = MonotonicNow();
    schedule.StopOnAir(MonotonicNow());
    const MonoNs after = MonotonicNow();
    // The run's loop finishes the character it was at: none of it keys.
    KeyCharacter(schedule, fd, Tone);
    schedule.SendEnds();
    schedule.Drain();
    const auto started = [&](MonoNs by) {
        return std::size_t(
            std::count_if(sound.placed.begin(), sound.placed.end(),
                          [by](const PlacedSound::Placed &p) { return p.at <= by; }));
    };
    // Every moment a withdrawn change had is past: had it been kept, it
    // could only be late now, not missing. What was kept is waited for.
    WaitUntil(sound.placed.back().at + MonoNs{Tone} * NsPerMs);
    const auto seen = ChangesOnceThereAre(2 * started(before));
    const std::size_t keyed = KeyDowns(seen);
    EXPECT_GE(keyed, started(before)) << "a character begun on the air is keyed whole";
    EXPECT_LE(keyed, started(after)) << "nothing more starts after the stop";
    if (before < onAirEnd) {
        EXPECT_EQ(sound.withdrawnFrom, onAirEnd) << "the tone on the air is heard to its end";
    }
    ASSERT_FALSE(seen.empty());
    const auto ended = ChangesOnceThereAre(2 * keyed);
    EXPECT_FALSE(ended.back().dtr || ended.back().rts) << "the key ends up";
    // The schedule keys again once the send has ended.
    KeyCharacter(schedule, fd, Tone);
    schedule.Drain();
    EXPECT_EQ(KeyDowns(ChangesOnceThereAre(ended.size() + 2)), keyed + 1);
}

// The window's echo of each character, made before its first element as
// the continuous send makes it, and the moment it was shown.
struct Echoed {
    int character;
    MonoNs air;
    MonoNs shown;
};

TEST_F(KeyingScheduleOnPty, WhatTheWindowShowsWaitsForTheAirAndAStopWithdrawsIt) {
    constexpr std::uint32_t Tone = 60;
    PlacedSound sound;
    sound.lead = 300 * NsPerMs;
    KeyingSchedule schedule(sound);
    std::vector<Echoed> echoed;
    const auto echo = [&](int k) {
        schedule.ShowOnAir([&echoed, k](MonoNs air) {
            echoed.push_back({k, air, MonotonicNow()});
        });
    };
    // What the window shows once a character is keyed (its panel): due
    // where the next character begins, as that one's echo is.
    std::vector<Echoed> keyed;
    const auto showKeyed = [&](int k) {
        schedule.ShowOnAir([&keyed, k](MonoNs air) { keyed.push_back({k, air, MonotonicNow()}); });
    };
    // The first with the schedule idle: its moment is known only once
    // its element is asked for.
    for (int k = 0; k < 5; ++k) {
        schedule.StepBegins();
        echo(k);
        KeyCharacter(schedule, fd, Tone);
        showKeyed(k);
    }
    ASSERT_EQ(sound.placed.size(), 5u);
    WaitUntil(sound.placed[2].at + MonoNs{Tone / 2} * NsPerMs);
    schedule.StopOnAir(MonotonicNow());
    // The run's loop goes on with the character it was at.
    schedule.StepBegins();
    echo(5);
    KeyCharacter(schedule, fd, Tone);
    showKeyed(5);
    schedule.SendEnds();
    schedule.Drain();
    ASSERT_EQ(echoed.size(), 3u) << "shown: the characters up to the one on the air";
    for (const Echoed &e : echoed) {
        SCOPED_TRACE(e.character);
        EXPECT_EQ(e.air, sound.placed[std::size_t(e.character)].at) << "at its first key-down";
        EXPECT_GE(e.shown, e.air) << "not before it is heard";
    }
    // The window shows what is due from its own timer outside a send.
    WaitUntil(sound.placed[3].at);
    schedule.ShowHeldDue();
    ASSERT_EQ(keyed.size(), 3u) << "each character heard shown as keyed, the one on the air too";
    for (const Echoed &e : keyed) {
        SCOPED_TRACE(e.character);
        EXPECT_EQ(e.air, sound.placed[std::size_t(e.character) + 1].at) << "as the next begins";
    }
    // A send after the stop is shown again.
    echo(6);
    KeyCharacter(schedule, fd, Tone);
    schedule.Drain();
    ASSERT_EQ(echoed.size(), 4u);
    EXPECT_EQ(echoed.back().air, sound.placed.back().at);
}

TEST_F(KeyingScheduleOnPty, AnOperatorsPauseGrowsNoRoom) {
    constexpr std::uint32_t Tone = 30;
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    KeyCharacter(schedule, fd, Tone);
    schedule.Drain();
    // A box read for a while, shorter than an idle window.
    Pause(300);
    const MonoNs resumed = MonotonicNow();
    schedule.Resume();
    KeyCharacter(schedule, fd, Tone);
    // The schedule waited out the character's tone and pause: the rest is
    // how late its first call came after the box, which a busy machine may
    // make long enough to grow the room by right.
    const MonoNs late = MonotonicNow() - resumed - MonoNs{Tone + 60} * NsPerMs;
    if (late > 150 * NsPerMs) GTEST_SKIP() << "held up after the box, the room may grow";
    // A hold-up past any room that late call can have grown, and well
    // within the room the whole box would give: the next character is late
    // for its place, and its pause is longer than asked.
    Pause(250);
    KeyCharacter(schedule, fd, Tone);
    schedule.Drain();
    ASSERT_EQ(sound.placed.size(), 3u);
    EXPECT_GT(sound.placed[2].at, sound.placed[1].at + MonoNs{Tone + 60} * NsPerMs)
        << "kept its place: the box grew the room";
}

// The operator's click came before the window took it: the character on
// the air at the click is keyed whole, one begun on the air since is cut
// short at once, and none after it starts.
TEST_F(KeyingScheduleOnPty, AStopCountsFromTheClickNotFromWhenItWasTaken) {
    constexpr std::uint32_t Tone = 60;
    PlacedSound sound;
    sound.lead = 300 * NsPerMs;
    KeyingSchedule schedule(sound);
    for (int k = 0; k < 5; ++k)
        KeyCharacter(schedule, fd, Tone);
    ASSERT_EQ(sound.placed.size(), 5u);
    const MonoNs click = sound.placed[1].at + MonoNs{Tone / 2} * NsPerMs;
    WaitUntil(sound.placed[2].at + 20 * NsPerMs);
    const MonoNs taken = MonotonicNow();
    if (taken > sound.placed[2].at + 40 * NsPerMs) GTEST_SKIP() << "held up past the next one";
    schedule.StopOnAir(click);
    schedule.SendEnds();
    WaitUntil(sound.placed.back().at + MonoNs{Tone} * NsPerMs);
    const auto seen = ChangesOnceThereAre(6);
    EXPECT_EQ(sound.withdrawnFrom, sound.placed[1].at + MonoNs{Tone} * NsPerMs)
        << "the character on the air at the click is heard to its end";
    ASSERT_EQ(seen.size(), 6u) << "three key-downs: the one begun since the click too";
    EXPECT_GE(seen[3].at, sound.placed[1].at + MonoNs{Tone} * NsPerMs)
        << "the one clicked in is whole";
    EXPECT_TRUE(seen[4].dtr && seen[4].rts);
    EXPECT_FALSE(seen[5].dtr || seen[5].rts);
    EXPECT_LT(seen[5].at, taken + 10 * NsPerMs) << "the one begun since drops as the stop is taken";
}

// A stop taken between the elements of the character the window is still
// keying, while that character is on the air: its remaining elements are
// keyed, and nothing after it.
TEST_F(KeyingScheduleOnPty, AStopInTheCharacterBeingKeyedLetsItEndWhole) {
    constexpr std::uint32_t Tone = 200;
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    schedule.CharacterStarts();
    schedule.KeyTone(800, std::chrono::milliseconds(Tone), fd, BothLines);
    // The schedule waited out the tone: with a lead shorter than the tone,
    // it is on the air now.
    schedule.StopOnAir(MonotonicNow());
    schedule.Pause(50ms);
    schedule.KeyTone(800, std::chrono::milliseconds(Tone), fd, BothLines);
    schedule.CharacterEnds();
    schedule.Pause(60ms);
    KeyCharacter(schedule, fd, Tone);
    schedule.SendEnds();
    schedule.Drain();
    Pause(50);
    EXPECT_EQ(KeyDowns(ChangesOnceThereAre(4)), 2u) << "the character's two elements, no more";
    EXPECT_EQ(sound.placed.size(), 2u);
}

// The port let go in the middle of a key-down on the air: both lines drop
// at once, and what the schedule held for it never rises.
TEST_F(KeyingScheduleOnPty, ThePortLetGoUnkeysAtOnce) {
    PlacedSound sound;
    sound.lead = 300 * NsPerMs;
    KeyingSchedule schedule(sound);
    schedule.KeyTone(800, 300ms, fd, BothLines);
    schedule.Pause(50ms);
    schedule.KeyTone(800, 100ms, fd, BothLines);
    ASSERT_EQ(sound.placed.size(), 2u);
    WaitUntil(sound.placed[0].at + 100 * NsPerMs);
    const MonoNs taken = MonotonicNow();
    if (taken > sound.placed[0].at + 250 * NsPerMs) GTEST_SKIP() << "held up past the key-down";
    schedule.Release(fd);
    WaitUntil(sound.placed[1].at + 150 * NsPerMs);
    const auto seen = ChangesOnceThereAre(2);
    ASSERT_EQ(seen.size(), 2u) << "the first key-down's raise and its drop, nothing after";
    EXPECT_FALSE(seen[1].dtr || seen[1].rts);
    EXPECT_LT(seen[1].at, taken + 20 * NsPerMs) << "the drop waits for nothing";
}

// The push-to-talk line on RTS, the key on DTR: the line watch's changes,
// each with the lines as they are after it.
struct Expected {
    bool dtr;
    bool rts;
};

std::string Sequence(const std::vector<keyer_test::LineChange> &seen) {
    std::string s;
    for (const auto &c : seen)
        s += std::string(c.dtr ? "D" : "-") + (c.rts ? "R " : "- ");
    return s;
}

constexpr MonoNs Ms = NsPerMs;

struct PttCase {
    std::string what;
    MonoNs lead, tail;
    // Between the two tones (60 and 180 ms) the window's thread pauses this long.
    std::uint32_t pauseMs;
    // What the device sees: PTT up, key down, key up, ... PTT down.
    std::string sequence;
};

TEST_F(KeyingScheduleOnPty, ThePushToTalkLineIsUpFromItsLeadInToItsTail) {
    const std::vector<PttCase> cases = {
        {"a short pause keeps it up", 80 * Ms, 300 * Ms, 60, "-R DR -R DR -R -- "},
        // Longer than lead and tail together: down and up again.
        {"a long pause drops it", 80 * Ms, 300 * Ms, 500, "-R DR -R -- -R DR -R -- "},
        {"just longer than both", 40 * Ms, 40 * Ms, 100, "-R DR -R -- -R DR -R -- "},
        // A lead the schedule's room (about 120 ms here) does not cover:
        // the first element waits for it.
        {"a lead longer than the room", 400 * Ms, 100 * Ms, 60, "-R DR -R DR -R -- "},
        // PTT still first, and last: a change of its own either side.
        {"no lead, no tail", 0, 0, 60, "-R DR -R -- -R DR -R -- "},
    };
    for (const PttCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = Changes().size();
        PlacedSound sound;
        const LineSwitcher::Ptt ptt{Rts, c.lead, c.tail};
        MonoNs asked = 0;
        {
            KeyingSchedule schedule(sound);
            asked = MonotonicNow();
            schedule.KeyTone(800, 60ms, fd, Dtr, ptt);
            schedule.Pause(std::chrono::milliseconds(c.pauseMs));
            schedule.KeyTone(800, 180ms, fd, Dtr, ptt);
            schedule.Drain();
            // The tail is the line thread's, after the schedule is done.
            WaitUntil(sound.placed.back().at + (180 + 50) * Ms + c.tail);
        }
        const std::size_t count =
            std::size_t(std::count(c.sequence.begin(), c.sequence.end(), ' '));
        auto seen = ChangesOnceThereAre(before + count);
        seen.erase(seen.begin(), seen.begin() + std::ptrdiff_t(before));
        ASSERT_EQ(sound.placed.size(), 2u);
        EXPECT_EQ(Sequence(seen), c.sequence);
        if (Sequence(seen) != c.sequence) continue;
        const auto &tone = sound.placed;
        // The moments are the schedule's: a line thread can only be late.
        EXPECT_GE(seen[1].at, tone[0].at) << "the key-down is its tone's";
        EXPECT_GE(seen[0].at, tone[0].at - c.lead) << "PTT up its lead before the key-down";
        EXPECT_LT(seen[0].at, seen[1].at + (c.lead == 0 ? 1 : 0)) << "PTT first";
        EXPECT_GE(tone[0].at - asked, c.lead) << "the first element waits for the lead";
        const MonoNs lastUp = tone[1].at + 180 * Ms;
        EXPECT_GE(seen.back().at, lastUp + c.tail) << "PTT down its tail after the last key-up";
        if (count == 8) {
            EXPECT_GE(seen[3].at, tone[0].at + 60 * Ms + c.tail) << "down after the first's tail";
            EXPECT_GE(seen[4].at, tone[1].at - c.lead) << "up again its lead before the next";
        }
    }
}

TEST_F(KeyingScheduleOnPty, AStopDropsThePushToTalkLineItsTailAfterTheCharacterHeard) {
    PlacedSound sound;
    sound.lead = 300 * Ms;
    const LineSwitcher::Ptt ptt{Rts, 50 * Ms, 200 * Ms};
    KeyingSchedule schedule(sound);
    for (int k = 0; k < 5; ++k)
        KeyCharacter(schedule, fd, 60, Dtr, ptt);
    WaitUntil(sound.placed[1].at + 30 * Ms);
    schedule.StopOnAir(MonotonicNow());
    schedule.SendEnds();
    const MonoNs heardEnd = sound.placed[1].at + 60 * Ms;
    WaitUntil(sound.placed.back().at + 60 * Ms + 300 * Ms);
    const auto seen = ChangesOnceThereAre(6);
    EXPECT_EQ(Sequence(seen), "-R DR -R DR -R -- ") << "two characters heard, PTT around them";
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.back().at, heardEnd + 200 * Ms);
    EXPECT_LT(seen.back().at, sound.placed[2].at + (60 + 200) * Ms)
        << "the tail of the one heard, not of the next";
    // The next send raises it again.
    schedule.KeyTone(800, 60ms, fd, Dtr, ptt);
    schedule.Drain();
    WaitUntil(MonotonicNow() + 300 * Ms);
    EXPECT_EQ(Sequence(ChangesOnceThereAre(10)), "-R DR -R DR -R -- -R DR -R -- ");
}

TEST_F(KeyingScheduleOnPty, APushToTalkLineRaisedByHandStaysAfterTheTail) {
    const LineSwitcher::Ptt ptt{Rts, 30 * Ms, 50 * Ms};
    KeyingSchedule schedule;
    schedule.Switch(fd, Rts, true);
    schedule.KeyTone(800, 20ms, fd, Dtr, ptt);
    schedule.Drain();
    Pause(150);
    // A pin's drop during a transmission leaves PTT up for its key-downs.
    // The pin acts when it is taken: here under the key-down, a lead after
    // the window asked for it.
    schedule.KeyTone(800, 20ms, fd, Dtr, ptt);
    ChangesOnceThereAre(4);
    schedule.Switch(fd, Rts, false);
    schedule.Drain();
    Pause(150);
    const auto seen = ChangesOnceThereAre(6);
    EXPECT_EQ(Sequence(seen), "-R DR -R DR -R -- ")
        << "the hand's raise, the transmission, no drop; then the pin's drop waits for the tail";
}

TEST_F(KeyingScheduleOnPty, ALetGoPortEndsItsLeadInWithBothLinesDown) {
    PlacedSound sound;
    const LineSwitcher::Ptt ptt{Rts, 400 * Ms, 200 * Ms};
    KeyingSchedule schedule(sound);
    schedule.KeyTone(800, 60ms, fd, Dtr, ptt);
    schedule.Release(fd);
    Pause(700);
    const auto seen = Changes();
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(seen.back().dtr || seen.back().rts) << Sequence(seen);
    for (const auto &c : seen)
        EXPECT_FALSE(c.dtr && !c.rts) << "a key-down without PTT: " << Sequence(seen);
}

} // namespace

namespace {

// An abort from a logging program: the key-down on the air comes down at
// once, with the push-to-talk line its tail after, and nothing after it is
// raised; the schedule keys again once the send has ended.
TEST_F(KeyingScheduleOnPty, AStopNowCutsTheKeyDownOnTheAir) {
    PlacedSound sound;
    sound.lead = 300 * Ms;
    const LineSwitcher::Ptt ptt{Rts, 50 * Ms, 200 * Ms};
    KeyingSchedule schedule(sound);
    for (int k = 0; k < 3; ++k)
        KeyCharacter(schedule, fd, 200, Dtr, ptt);
    WaitUntil(sound.placed[1].at + 50 * Ms);
    const MonoNs cut = MonotonicNow();
    schedule.StopNow();
    // What the send still asks before it ends keys nothing.
    schedule.KeyTone(800, 200ms, fd, Dtr, ptt);
    schedule.SendEnds();
    EXPECT_GE(sound.withdrawnFrom, cut) << "the tones from the stop on are withdrawn";
    EXPECT_LT(sound.withdrawnFrom, cut + 2 * Ms);
    WaitUntil(sound.placed.back().at + 600 * Ms);
    const auto seen = ChangesOnceThereAre(6);
    EXPECT_EQ(Sequence(seen), "-R DR -R DR -R -- ")
        << "the second key-down cut, PTT after its tail";
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_LT(seen[4].at - cut, 2 * Ms) << "the key-down on the air comes down at once";
    EXPECT_GE(seen[5].at, cut + 200 * Ms);
    EXPECT_LT(seen[5].at, cut + 210 * Ms) << "PTT falls its tail after the cut";
    schedule.KeyTone(800, 60ms, fd, Dtr, ptt);
    schedule.Drain();
    WaitUntil(MonotonicNow() + 300 * Ms);
    EXPECT_EQ(Sequence(ChangesOnceThereAre(10)), "-R DR -R DR -R -- -R DR -R -- ");
}

} // namespace
