// Where the schedule puts each raise and drop of a keyed element, as the
// device sees them (the line-watch library preloaded): every key-down
// starts with its tone and ends with it, in one change for both lines,
// whatever the window's thread or the sound output does between the tone
// and the drops. Only order and the moments the schedule chose are
// checked; how late the line thread came is the benchmark's.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/KeyingSchedule.h"
#include "tests/support/linux/PlacedSound.h"
#include "tests/support/linux/WatchedPort.h"

namespace {
using namespace platform::linux_backend;
using keyer_test::PlacedSound;

using KeyingScheduleOnPty = keyer_test::WatchedPort;

struct Between {
    std::string what;
    // Done after the tone was asked for and before its drops are.
    std::function<void(PlacedSound &)> act;
};

TEST_F(KeyingScheduleOnPty, EveryKeyDownIsItsToneWhateverComesBeforeItsDrops) {
    const auto heldUp = [](int ms) { return [ms](PlacedSound &) { Pause(ms); }; };
    const std::vector<Between> cases = {
        {"nothing", [](PlacedSound &) {}},
        // The window's thread held up after the tone call, up to and past
        // the room the schedule leaves it.
        {"held up 50 ms", heldUp(50)},
        {"held up 100 ms", heldUp(100)},
        {"held up 115 ms", heldUp(115)},
        {"held up 300 ms", heldUp(300)},
        // The sound server appears, or its room grows, under a dash.
        {"lead jumps", [](PlacedSound &s) { s.lead += 200 * NsPerMs; }},
    };
    // The element asked for apart, with the act before its drops, or in
    // the one call the keyer makes, with the act after it.
    for (const bool oneCall : {false, true})
        for (const Between &c : cases) {
            SCOPED_TRACE(c.what + (oneCall ? ", one call" : ", apart"));
            const std::size_t before = Changes().size();
            PlacedSound sound;
            {
                KeyingSchedule schedule(sound);
                for (std::uint32_t ms : {50u, 150u}) {
                    if (oneCall) {
                        schedule.KeyTone(800, ms, fd, Dtr | Rts);
                        c.act(sound);
                    } else {
                        schedule.KeyNextTone();
                        schedule.Switch(fd, Dtr, true);
                        schedule.Switch(fd, Rts, true);
                        schedule.Beep(800, ms);
                        c.act(sound);
                        schedule.Switch(fd, Dtr, false);
                        schedule.Switch(fd, Rts, false);
                    }
                    schedule.Pause(50);
                }
                schedule.Drain();
            }
            auto seen = Changes();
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
                EXPECT_GE(down.at, tone.at + MonoNs{tone.ms} * NsPerMs)
                    << "tone " << k << " keyed " << double(down.at - up.at) / NsPerMs << " ms of "
                    << tone.ms;
            }
        }
}

TEST_F(KeyingScheduleOnPty, APinRaisedByHandHoldsNothingBack) {
    KeyingSchedule schedule;
    schedule.Switch(fd, Rts, true);
    EXPECT_FALSE(schedule.KeyIsDown())
        << "no tone to wait for: the window may wait for the operator";
    schedule.KeyNextTone();
    schedule.Switch(fd, Dtr, true);
    EXPECT_TRUE(schedule.KeyIsDown());
    schedule.Beep(800, 20);
    schedule.Switch(fd, Dtr, false);
    EXPECT_FALSE(schedule.KeyIsDown());
    schedule.Drain();
    const auto seen = Changes();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().rts) << "the pin's line stays raised";
}

constexpr int BothLines = TIOCM_DTR | TIOCM_RTS;

// A character of one tone, keyed as the window keys it.
void KeyCharacter(KeyingSchedule &schedule, int fd, std::uint32_t ms) {
    schedule.CharacterStarts();
    schedule.KeyNextTone();
    schedule.Switch(fd, BothLines, true);
    schedule.Beep(800, ms);
    schedule.Switch(fd, BothLines, false);
    schedule.CharacterEnds();
    schedule.Pause(60);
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
    schedule.StopOnAir();
    const MonoNs after = MonotonicNow();
    // The run's loop finishes the character it was at: none of it keys.
    KeyCharacter(schedule, fd, Tone);
    schedule.SendEnds();
    schedule.Drain();
    // Long enough for what was withdrawn to have been keyed.
    Pause(400);
    const auto started = [&](MonoNs by) {
        return std::size_t(
            std::count_if(sound.placed.begin(), sound.placed.end(),
                          [by](const PlacedSound::Placed &p) { return p.at <= by; }));
    };
    const std::size_t keyed = KeyDowns(Changes());
    EXPECT_GE(keyed, started(before)) << "a character begun on the air is keyed whole";
    EXPECT_LE(keyed, started(after)) << "nothing more starts after the stop";
    if (before < onAirEnd) {
        EXPECT_EQ(sound.withdrawnFrom, onAirEnd) << "the tone on the air is heard to its end";
    }
    const auto seen = Changes();
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(seen.back().dtr || seen.back().rts) << "the key ends up";
    // The schedule keys again once the send has ended.
    KeyCharacter(schedule, fd, Tone);
    schedule.Drain();
    EXPECT_EQ(KeyDowns(Changes()), keyed + 1);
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
    // The first with the schedule idle: its moment is known only once
    // its element is asked for.
    for (int k = 0; k < 5; ++k) {
        echo(k);
        KeyCharacter(schedule, fd, Tone);
    }
    ASSERT_EQ(sound.placed.size(), 5u);
    WaitUntil(sound.placed[2].at + MonoNs{Tone / 2} * NsPerMs);
    schedule.StopOnAir();
    // The run's loop goes on with the character it was at.
    echo(5);
    KeyCharacter(schedule, fd, Tone);
    schedule.SendEnds();
    schedule.Drain();
    ASSERT_EQ(echoed.size(), 3u) << "shown: the characters up to the one on the air";
    for (const Echoed &e : echoed) {
        SCOPED_TRACE(e.character);
        EXPECT_EQ(e.air, sound.placed[std::size_t(e.character)].at) << "at its first key-down";
        EXPECT_GE(e.shown, e.air) << "not before it is heard";
    }
    // A send after the stop is shown again.
    echo(6);
    KeyCharacter(schedule, fd, Tone);
    schedule.Drain();
    ASSERT_EQ(echoed.size(), 4u);
    EXPECT_EQ(echoed.back().air, sound.placed.back().at);
}

TEST_F(KeyingScheduleOnPty, AnOperatorsPauseGrowsNoRoom) {
    PlacedSound sound;
    KeyingSchedule schedule(sound);
    KeyCharacter(schedule, fd, 30);
    schedule.Drain();
    // A box read for a while, shorter than an idle window.
    Pause(300);
    schedule.Resume();
    KeyCharacter(schedule, fd, 30);
    const MonoNs asked = MonotonicNow();
    KeyCharacter(schedule, fd, 30);
    const MonoNs lead = sound.placed.back().at - asked;
    // Grown, the room would cover the whole box: 350 ms and more.
    EXPECT_LT(lead, sound.lead + KeyingSchedule::StallRoom + 150 * NsPerMs)
        << double(lead) / NsPerMs << " ms ahead of the air";
    schedule.Drain();
}

} // namespace
