// SPDX-License-Identifier: GPL-3.0-or-later
// How far ahead tones must be handed over, judged by what it is for: a tone
// handed over that far ahead reaches the server before the card takes its
// first frame, through the stalls the send has shown; and the lead is no
// longer than that asks, so that pauses are not stretched for nothing.
#include <algorithm>

#include <gtest/gtest.h>

#include "platform/linux/ToneLead.h"

namespace {
using namespace platform::linux_backend;

constexpr MonoNs Ms = NsPerMs;

// A tone handed over `ahead` of its moment to an output that takes frames
// `latency` before playing them, held up on its way for `stall`, still
// gets there with the time its own way through the threads takes.
bool Survives(MonoNs ahead, MonoNs latency, MonoNs stall) {
    return ahead - stall - ToneLead::Margin >= latency;
}

TEST(ToneLead, EverydayStallsAreCoveredFromTheStartAndNoMore) {
    for (const MonoNs latency : {1 * Ms, 20 * Ms, 170 * Ms, 300 * Ms, 450 * Ms}) {
        ToneLead lead;
        lead.Opened(latency);
        const MonoNs everyday = ToneLead::Room - ToneLead::Margin;
        EXPECT_TRUE(Survives(lead.Open(), latency, everyday)) << latency;
        EXPECT_GE(lead.Open(), ToneLead::Least) << latency;
        // Nothing asks for more until a stall is seen.
        EXPECT_LE(lead.Open(), std::max(ToneLead::Least, latency + ToneLead::Room)) << latency;
        lead.Stalled(everyday);
        EXPECT_LE(lead.Open(), std::max(ToneLead::Least, latency + ToneLead::Room)) << latency;
    }
}

TEST(ToneLead, AfterAStallTheNextTonesSurviveItsLikeForTheRestOfTheSend) {
    const MonoNs latency = 300 * Ms;
    for (const MonoNs stall : {40 * Ms, 80 * Ms, 150 * Ms}) {
        ToneLead lead;
        lead.Opened(latency);
        ASSERT_FALSE(Survives(lead.Open(), latency, stall)) << stall;
        lead.Stalled(stall);
        EXPECT_TRUE(Survives(lead.Open(), latency, stall)) << stall;
        // Grown only as far as that stall asks.
        EXPECT_FALSE(Survives(lead.Open() - Ms, latency, stall)) << stall;
        // Shorter stalls and later reports of the latency shrink nothing.
        lead.Stalled(stall / 4);
        lead.Opened(latency);
        EXPECT_TRUE(Survives(lead.Open(), latency, stall)) << stall;
    }
    // A server gone for seconds: the lead stops at its most, and with it
    // the pauses the caller stretches.
    ToneLead lead;
    lead.Opened(latency);
    lead.Stalled(10'000 * Ms);
    EXPECT_EQ(lead.Open(), ToneLead::Most);
}

// A pipe or a wireless headset holds more than the longest lead a stall
// may grow to on a desktop's card: its tones still need all of it, and a
// stall on top as much again as on any sink.
TEST(ToneLead, ASinkThatHoldsMoreThanTheMostStillGetsItsTonesInTime) {
    for (const MonoNs latency : {500 * Ms, 620 * Ms, 1200 * Ms}) {
        ToneLead lead;
        lead.Opened(latency);
        const MonoNs everyday = ToneLead::Room - ToneLead::Margin;
        EXPECT_TRUE(Survives(lead.Open(), latency, everyday)) << latency;
        EXPECT_LE(lead.Open(), latency + ToneLead::Room) << latency;
        const MonoNs stall = 150 * Ms;
        lead.Stalled(stall);
        EXPECT_TRUE(Survives(lead.Open(), latency, stall)) << latency;
        lead.Missed(30 * Ms);
        lead.Stalled(10'000 * Ms);
        EXPECT_EQ(lead.Open(), latency + ToneLead::Room + ToneLead::MostGrowth) << latency;
        lead.Rest();
        EXPECT_TRUE(Survives(lead.Open(), latency, everyday)) << latency;
    }
    // A report of seconds is no sink's: the lead stops at the longest any
    // sink needs, rather than stretching a pause by that.
    ToneLead lead;
    lead.Opened(60'000 * Ms);
    EXPECT_EQ(lead.Open(), ToneLead::Longest);
}

TEST(ToneLead, TonesHandedFurtherAheadNeedLessGrowth) {
    const MonoNs latency = 20 * Ms, stall = 120 * Ms;
    ToneLead alone, ahead;
    alone.Opened(latency);
    ahead.Opened(latency);
    // This caller hands every tone 60 ms or more beyond the lead.
    for (const MonoNs spare : {100 * Ms, 60 * Ms, 90 * Ms})
        ahead.Handed(ahead.Open() + spare);
    alone.Stalled(stall);
    ahead.Stalled(stall);
    EXPECT_TRUE(Survives(alone.Open(), latency, stall));
    EXPECT_TRUE(Survives(ahead.Open() + 60 * Ms, latency, stall));
    EXPECT_LT(ahead.Open(), alone.Open());
}

TEST(ToneLead, ALateToneMakesTheNextOnesInTime) {
    ToneLead lead;
    lead.Opened(20 * Ms);
    lead.Stalled(100 * Ms);
    // However far it had grown, a tone still came this late: the lead in
    // use was short by that much.
    const MonoNs before = lead.Open();
    lead.Missed(30 * Ms);
    EXPECT_GE(lead.Open(), before + 30 * Ms);
}

TEST(ToneLead, AStallCarriesOverToTheNextSendsAndFades) {
    const MonoNs latency = 20 * Ms, stall = 200 * Ms;
    ToneLead lead;
    lead.Opened(latency);
    const MonoNs fresh = lead.Open();
    lead.Stalled(stall);
    const MonoNs grown = lead.Open();
    lead.Rest();
    // The next send starts prepared for part of it ...
    EXPECT_GT(lead.Open(), fresh);
    EXPECT_LT(lead.Open(), grown);
    // ... and one that repeats it grows again as far as it asks, whatever
    // the tones of the last send were handed over with.
    lead.Stalled(stall);
    EXPECT_TRUE(Survives(lead.Open(), latency, stall));
    // Sends without a stall bring it back to where it started.
    for (int send = 0; send < 30; ++send)
        lead.Rest();
    EXPECT_EQ(lead.Open(), fresh);
}

TEST(ToneLead, WhileClosedTheFirstToneIsInTimeForAnOpeningAsSlowAsTheLast) {
    ToneLead lead;
    lead.Opened(20 * Ms);
    for (const MonoNs opening : {1 * Ms, 15 * Ms, 120 * Ms}) {
        lead.OpeningTook(opening);
        // Once open, the tone still has the whole lead of an open output.
        EXPECT_GE(lead.Waking() - opening, lead.Open()) << opening;
        EXPECT_LE(lead.Waking(), ToneLead::Most);
    }
    // An output that never opens in time does not stretch the send beyond
    // the longest lead.
    lead.OpeningTook(5000 * Ms);
    EXPECT_EQ(lead.Waking(), ToneLead::Most);
}

} // namespace
