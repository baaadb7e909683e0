// How far ahead tones must be handed over: from the output latency, grown
// by stalls (less what its room and tones handed further ahead covered)
// for the rest of a send and half of that for the next, with the opening
// time while closed.
#include <gtest/gtest.h>

#include "platform/linux/ToneLead.h"

namespace {
using namespace platform::linux_backend;

constexpr MonoNs Ms = NsPerMs;

TEST(ToneLead, StartsAtTheLatencyWithRoomAndNeverBelowTheLeast) {
    ToneLead lead;
    lead.Opened(10 * Ms);
    EXPECT_EQ(lead.Open(), ToneLead::Least);
    lead.Opened(70 * Ms);
    EXPECT_EQ(lead.Open(), 70 * Ms + ToneLead::Room);
    EXPECT_EQ(lead.Waking(), lead.Open() + ToneLead::FirstOpening);
}

// What of a stall the room in the lead does not cover.
constexpr MonoNs Beyond(MonoNs stall) { return stall - (ToneLead::Room - ToneLead::Margin); }

TEST(ToneLead, AStallGrowsItForTheSendAndASmallerOneChangesNothing) {
    ToneLead lead;
    lead.Opened(20 * Ms);
    const MonoNs base = lead.Open();
    lead.Stalled(ToneLead::Room - ToneLead::Margin); // the room covers it
    EXPECT_EQ(lead.Open(), base);
    lead.Stalled(80 * Ms);
    EXPECT_EQ(lead.Open(), base + Beyond(80 * Ms));
    lead.Stalled(30 * Ms);
    EXPECT_EQ(lead.Open(), base + Beyond(80 * Ms));
    lead.Opened(20 * Ms); // a later report of the same latency
    EXPECT_EQ(lead.Open(), base + Beyond(80 * Ms));
    lead.Stalled(10'000 * Ms); // a server gone for seconds
    EXPECT_EQ(lead.Open(), ToneLead::Most);
    // After the send half of the growth stays, and fades send by send.
    lead.Rest();
    EXPECT_EQ(lead.Open(), base + (ToneLead::Most - base) / 2);
    for (int send = 0; send < 30; ++send)
        lead.Rest();
    EXPECT_EQ(lead.Open(), base);
}

TEST(ToneLead, TonesHandedFurtherAheadCoverThatMuchOfAStall) {
    ToneLead lead;
    lead.Opened(20 * Ms);
    const MonoNs base = lead.Open();
    lead.Handed(base + 100 * Ms);
    lead.Handed(base + 70 * Ms); // the least spare of the send counts
    lead.Handed(base + 90 * Ms);
    lead.Stalled(70 * Ms + ToneLead::Room - ToneLead::Margin);
    EXPECT_EQ(lead.Open(), base);
    lead.Stalled(100 * Ms);
    EXPECT_EQ(lead.Open(), base + Beyond(30 * Ms));
    // A tone that did come late is a miss, whatever the spare, on top of
    // the lead that fell short.
    lead.Missed(50 * Ms);
    EXPECT_EQ(lead.Open(), base + Beyond(30 * Ms) + 50 * Ms);
    // The next send has shown no spare yet: only its room covers a stall.
    lead.Rest();
    const MonoNs rested = lead.Open();
    lead.Stalled(200 * Ms);
    EXPECT_EQ(lead.Open(), base + Beyond(200 * Ms));
    EXPECT_LT(rested, base + Beyond(200 * Ms));
}

TEST(ToneLead, WhileClosedItCoversTwiceTheLastOpening) {
    ToneLead lead;
    lead.Opened(20 * Ms);
    lead.OpeningTook(15 * Ms);
    EXPECT_EQ(lead.Waking(), lead.Open() + 30 * Ms);
    lead.OpeningTook(1 * Ms); // never less than a busy thread's late wake-up
    EXPECT_EQ(lead.Waking(), lead.Open() + 10 * Ms);
    lead.OpeningTook(5000 * Ms);
    EXPECT_EQ(lead.Waking(), ToneLead::Most);
}

} // namespace
