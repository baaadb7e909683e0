// SPDX-License-Identifier: GPL-3.0-or-later
// Following the card's clock from the server's reports: late reports never
// move the tones, and a card that runs fast or slow is followed smoothly
// once its rate is known, with no more than a few small jumps before;
// reports from before the server plays the stream are left out, and a
// stream that resumed later after running dry is found again.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/SinkClock.h"

namespace {
using namespace platform::linux_backend;

constexpr std::uint32_t Rate = 48000;
constexpr MonoNs ReportNs = 20 * NsPerMs;
constexpr MonoNs Start = 123'456'789'012; // an uptime of a day and a half
constexpr std::int64_t Started = 8000;    // the frame heard at Start

// The frame a card `ppm` fast plays at `t`.
double TrueFrame(MonoNs t, double ppm) {
    return Started + double(t - Start) * 1e-9 * Rate * (1 + ppm * 1e-6);
}

// Reports every 20 ms; every fifth one was taken up to 6 ms before its stamp.
struct Following {
    std::vector<std::int64_t> moves; // how far the mapping moved, after the first
    double worstFrames = 0;          // worst error of the mapping in use, once the rate is known
};
Following Simulate(double ppm, MonoNs length) {
    SinkClock clock(Rate);
    Following out;
    for (MonoNs t = Start; t < Start + length; t += ReportNs) {
        const auto k = (t - Start) / ReportNs;
        const MonoNs stale = k % 5 == 2 ? (k * 1'300'000) % (6 * NsPerMs) : 0;
        clock.Report(t, std::llround(TrueFrame(t - stale, ppm)));
        const bool first = !clock.Known();
        const std::int64_t before = clock.FrameAt(t);
        if (clock.Settle() && !first) out.moves.push_back(clock.FrameAt(t) - before);
        if (t > Start + 8 * SinkClock::WindowNs)
            out.worstFrames =
                std::max(out.worstFrames, std::abs(double(clock.FrameAt(t)) - TrueFrame(t, ppm)));
    }
    return out;
}

TEST(SinkClock, NoMappingBeforeAFewReports) {
    SinkClock clock(Rate);
    for (std::size_t k = 0; k + 1 < SinkClock::FirstReports; ++k) {
        clock.Report(Start + MonoNs(k) * ReportNs, Started + std::int64_t(k) * 960);
        EXPECT_FALSE(clock.Settle());
        EXPECT_FALSE(clock.Known());
    }
    clock.Report(Start + 2 * ReportNs, Started + 2 * 960);
    EXPECT_TRUE(clock.Settle());
    EXPECT_EQ(clock.FrameAt(Start), Started);
    EXPECT_EQ(clock.FrameAt(Start + 1000 * NsPerMs), Started + Rate);
    // To within half a frame: the moment need not fall on one.
    EXPECT_NEAR(double(clock.MomentOf(Started + Rate / 2)), double(Start + 500 * NsPerMs),
                0.5e9 / Rate);
}

TEST(SinkClock, LateReportsMoveNothing) {
    const Following run = Simulate(0, 60'000 * NsPerMs);
    EXPECT_TRUE(run.moves.empty());
    EXPECT_LE(run.worstFrames, 0.5);
}

TEST(SinkClock, ACardOffTheMonotonicClockIsFollowedInSmallSteps) {
    for (double ppm : {80.0, -80.0, 300.0}) {
        const Following run = Simulate(ppm, 60'000 * NsPerMs);
        // Before the rate is known the mapping jumps a few times, a little:
        // by the tolerance and a second's drift at most.
        EXPECT_LE(run.moves.size(), 8u) << ppm;
        for (const std::int64_t move : run.moves)
            EXPECT_LE(double(std::abs(move)),
                      SinkClock::Tolerance + std::abs(ppm) * 1e-6 * Rate + 1)
                << ppm;
        // Then it stays with the card.
        EXPECT_LE(run.worstFrames, double(SinkClock::Tolerance)) << ppm;
    }
}

TEST(SinkClock, AReportFromFarBehindIsIgnoredAndRestartForgets) {
    SinkClock clock(Rate);
    for (int k = 0; k < 10; ++k)
        clock.Report(Start + k * ReportNs, Started + k * 960);
    ASSERT_TRUE(clock.Settle());
    // The server was stopped for 80 ms and its card is catching up.
    clock.Report(Start + 10 * ReportNs, Started + 10 * 960 - 3840);
    EXPECT_FALSE(clock.Settle());
    EXPECT_EQ(clock.FrameAt(Start), Started);
    clock.Restart();
    EXPECT_FALSE(clock.Known());
    for (int k = 0; k < 3; ++k)
        clock.Report(Start + k * ReportNs, 100 + k * 960);
    ASSERT_TRUE(clock.Settle());
    EXPECT_EQ(clock.FrameAt(Start), 100);
}

// A server that takes the stream a cycle at a time, as PipeWire does: the
// read index moves by whole cycles, and before the first cycle it reads 0,
// with the stream not yet playing, though the card is 31 ms from frame 0.
TEST(SinkClock, ReportsFromBeforeTheServerPlaysAreLeftOut) {
    constexpr std::int64_t Cycle = 1024;
    constexpr MonoNs FirstCycle = Start + 31 * NsPerMs;
    // What the card hears at `t`: a cycle's last frame as the cycle runs.
    const auto truth = [](MonoNs t) {
        return double(Cycle) + double(t - FirstCycle) * 1e-9 * Rate;
    };
    SinkClock clock(Rate);
    EXPECT_FALSE(clock.Report({Start + 1 * NsPerMs, 0, 0, false}));
    EXPECT_FALSE(clock.Report({Start + 2 * NsPerMs, 0, 0, true}));
    double ahead = -1e9, behind = 0;
    for (MonoNs t = FirstCycle; t < FirstCycle + 3000 * NsPerMs; t += 7 * NsPerMs) {
        const std::int64_t cycles = (t - FirstCycle) * Rate / (Cycle * 1000 * NsPerMs) + 1;
        EXPECT_TRUE(clock.Report({t, cycles * Cycle, 0, true}));
        clock.Settle();
        if (!clock.Known()) continue;
        const double off = double(clock.FrameAt(t)) - truth(t);
        ahead = std::max(ahead, off);
        if (t > FirstCycle + 1000 * NsPerMs) behind = std::min(behind, off);
    }
    // Never ahead of the card, which would place a tone where it has been;
    // behind by no more than the reports' spread over a cycle.
    EXPECT_LE(ahead, 1.0);
    EXPECT_GE(behind, -0.002 * Rate);
}

// A server that counts whole cycles, asked once a window right after a
// cycle moved (the one report that says where the card is) and every 40 ms
// besides. In one window the server was busy: every report of it came
// 2.5 ms late, its best too. The line through the windows must not tilt to
// that window: a tilt is a rate the card does not have, and the tones
// would drift by it until the window is forgotten.
TEST(SinkClock, AWindowOfLateReportsDoesNotTiltTheLine) {
    constexpr std::int64_t Cycle = 1024;
    constexpr MonoNs CycleNs = Cycle * 1000 * NsPerMs / Rate;
    const auto taken = [](MonoNs t) { return ((t - Start) / CycleNs + 1) * Cycle; };
    const auto truth = [](MonoNs t) { return double(Cycle) + double(t - Start) * 1e-9 * Rate; };
    constexpr int LateWindow = 6;
    SinkClock clock(Rate);
    double worst = 0;
    MonoNs next = Start + 100'000;
    for (int window = 0; window < 14; ++window) {
        const MonoNs from = Start + window * SinkClock::WindowNs;
        const MonoNs late = window == LateWindow ? 2'500'000 : 0;
        // Right after the first cycle that moves in the window.
        const MonoNs edge = (from - Start + CycleNs - 1) / CycleNs * CycleNs + Start + 100'000;
        std::vector<MonoNs> moments{edge};
        for (; next < from + SinkClock::WindowNs; next += 40 * NsPerMs)
            if (next > edge) moments.push_back(next);
        for (const MonoNs t : moments) {
            clock.Report({t, taken(t - late), 0, true});
            clock.Settle();
            if (window > 3) worst = std::max(worst, std::abs(double(clock.FrameAt(t)) - truth(t)));
        }
    }
    // Within the few frames a report takes to come after the move.
    EXPECT_LE(worst, 10.0);
}

// A server that counts whole cycles and says nothing is queued (PipeWire's
// protocol server): what it takes in one cycle is heard from the start of
// the next. Two reports a moment apart on either side of a move show the
// cycle; the clock then puts the frame counted two cycles after the move,
// whatever the cycle's length. Nothing says where between the two the
// count moved (the tone output asks a millisecond apart until it does):
// halfway is the nearer guess. Placed at the later report, every window's
// best would put the card behind by half the time between the two.
TEST(SinkClock, ACycleSeenBetweenTwoReportsPlacesTheCountTwoCyclesOn) {
    for (const std::int64_t cycle : {std::int64_t{256}, std::int64_t{1024}, std::int64_t{8192}}) {
        for (const MonoNs apart : {200'000, 1'000'000, 2'800'000}) {
            SCOPED_TRACE(testing::Message()
                         << cycle << " frames a cycle, reports " << apart << " ns apart");
            const MonoNs cycleNs = cycle * 1000 * NsPerMs / Rate;
            const auto taken = [&](MonoNs t) { return ((t - Start) / cycleNs + 1) * cycle; };
            // Cycle k, taken at its start, is heard through cycle k + 1.
            const auto heard = [&](MonoNs t) {
                return double(taken(t) - 2 * cycle) + double((t - Start) % cycleNs) * 1e-9 * Rate;
            };
            SinkClock clock(Rate);
            double worst = 0;
            for (int window = 0; window < 6; ++window) {
                const MonoNs from = Start + window * SinkClock::WindowNs + cycleNs;
                const MonoNs edge = (from - Start + cycleNs - 1) / cycleNs * cycleNs + Start;
                for (const MonoNs t : {edge - apart / 2, edge + apart / 2, edge + cycleNs / 2}) {
                    clock.Report({t, taken(t), 0, true});
                    clock.Settle();
                    if (window > 1)
                        worst = std::max(worst, std::abs(double(clock.FrameAt(t)) - heard(t)));
                }
            }
            EXPECT_EQ(clock.Cycle(), cycle);
            // The move lay halfway: within a frame or two of rounding.
            EXPECT_LE(worst, 6.0);
        }
    }
}

// A sink of large latency on a server that counts whole cycles (PipeWire at
// 8192 frames, 171 ms, a Bluetooth headset's): the server takes up each
// cycle a little late, by 0.1 to 1.5 ms as its thread gets to it, so every
// window's best report is off by that much, and so is the rate through a
// few windows. Tones are placed a lead of a second ahead, 100 ms apart,
// each after the clock settles: a gap between two of them must change by
// no more than the card's own rate makes it (none here), and the mapping
// must stay within the servers' lateness of the card.
TEST(SinkClock, TonesAheadOfAServerOfLongCyclesKeepTheirGaps) {
    constexpr std::int64_t Cycle = 8192;
    constexpr MonoNs CycleNs = Cycle * 1000 * NsPerMs / Rate;
    constexpr MonoNs Lead = 1000 * NsPerMs, Gap = 100 * NsPerMs;
    // How late the server takes up cycle k: a fixed scramble of 0.1 to 1.5 ms.
    const auto lateness = [](std::int64_t k) { return 100'000 + (k * 7919 % 29) * 50'000; };
    const auto cycleAt = [&](MonoNs t) { return (t - Start) / CycleNs; };
    // Cycles whose count the server has moved by `t`.
    const auto taken = [&](MonoNs t) {
        const std::int64_t k = cycleAt(t);
        return (t - Start - k * CycleNs >= lateness(k) ? k + 1 : k) * Cycle;
    };
    const auto heard = [&](MonoNs t) {
        return double(cycleAt(t) * Cycle - Cycle) + double((t - Start) % CycleNs) * 1e-9 * Rate;
    };
    SinkClock clock(Rate);
    double worstGap = 0, worstOff = 0;
    std::optional<double> lastOffset;
    MonoNs nextTone = Start + 3 * SinkClock::WindowNs;
    for (MonoNs t = Start + 2 * CycleNs; t < Start + 30 * SinkClock::WindowNs;) {
        clock.Report({t, taken(t), 0, true});
        if (t >= nextTone && clock.Known()) {
            const MonoNs at = t + Lead;
            clock.Settle(at);
            const double offset = double(clock.FrameAt(at) - NsToFrames(at, Rate));
            if (lastOffset) worstGap = std::max(worstGap, std::abs(offset - *lastOffset));
            lastOffset = offset;
            if (t > Start + 10 * SinkClock::WindowNs)
                worstOff = std::max(worstOff, std::abs(double(clock.FrameAt(at)) - heard(at)));
            nextTone += Gap;
        } else if (!clock.Known()) {
            clock.Settle();
        }
        // As the tone output asks: every 40 ms, and once a window every
        // millisecond until a report shows the count move.
        const bool seeking = (t - Start) % SinkClock::WindowNs < 200 * NsPerMs && !clock.Moved();
        t += seeking ? 1 * NsPerMs : 40 * NsPerMs;
    }
    // A tenth of a millisecond is a fifth of the gaps' goal.
    EXPECT_LE(worstGap, 0.1e-3 * Rate);
    // Behind by the server's lateness and the millisecond between reports.
    EXPECT_LE(worstOff, 2.5e-3 * Rate);
}

// The same server on a busy machine: the replies around the first move
// came late, so no two reports a moment apart showed it, and the cycle is
// seen only at a later move. No mapping may be drawn before: it would put
// the card two cycles ahead of where it is, and jump back by them once the
// cycle is seen, moving every tone between by two cycles.
TEST(SinkClock, NoMappingBeforeTheCycleIsSeen) {
    for (const std::int64_t cycle : {std::int64_t{256}, std::int64_t{1024}, std::int64_t{8192}}) {
        const MonoNs cycleNs = cycle * 1000 * NsPerMs / Rate;
        const auto taken = [&](MonoNs t) { return ((t - Start) / cycleNs + 1) * cycle; };
        const auto heard = [&](MonoNs t) {
            return double(taken(t) - 2 * cycle) + double((t - Start) % cycleNs) * 1e-9 * Rate;
        };
        const MonoNs firstMove = Start + cycleNs;
        SinkClock clock(Rate);
        double worst = 0, moved = 0;
        for (MonoNs t = Start + 50'000; t < Start + 3 * SinkClock::WindowNs; t += 100'000) {
            // The replies of the 4 ms around the first move came late.
            if (t > firstMove - 2 * NsPerMs && t < firstMove + 2 * NsPerMs) continue;
            clock.Report({t, taken(t), 0, true});
            const bool first = !clock.Known();
            const double before = double(clock.FrameAt(t));
            if (clock.Settle() && !first)
                moved = std::max(moved, std::abs(clock.FrameAt(t) - before));
            if (clock.Known())
                worst = std::max(worst, std::abs(double(clock.FrameAt(t)) - heard(t)));
        }
        EXPECT_EQ(clock.Cycle(), cycle);
        // Within the few frames a report takes to come after the move.
        EXPECT_LE(worst, 6.0) << cycle;
        EXPECT_LE(moved, 6.0) << cycle;
    }
}

// The server ran dry for 70 ms and went on from where it was: the stream's
// frames are heard that much later, which no report before says. Told so
// (the server's word that it ran dry), the clock learns the new place at
// once; untold, once two windows of reports have shown it.
TEST(SinkClock, AStreamThatResumedLaterIsFoundAgain) {
    for (const bool told : {true, false}) {
        SinkClock clock(Rate);
        MonoNs t = Start;
        for (int k = 0; k < 100; ++k, t += ReportNs) {
            clock.Report(t, Started + std::llround(double(t - Start) * 1e-9 * Rate));
            clock.Settle();
        }
        const std::int64_t lost = 70 * Rate / 1000;
        const auto after = [&](MonoNs at) {
            return Started - lost + std::llround(double(at - Start) * 1e-9 * Rate);
        };
        if (told) {
            clock.Shifted();
            EXPECT_FALSE(clock.Ready());
        }
        const MonoNs until = t + (told ? MonoNs(SinkClock::FirstReports) * ReportNs
                                       : 3 * SinkClock::WindowNs + ReportNs);
        for (; t < until; t += ReportNs) {
            clock.Report(t, after(t));
            if (told) continue;
            clock.Settle();
        }
        clock.Settle();
        EXPECT_NEAR(double(clock.FrameAt(t)), double(after(t)), 1.0) << told;
    }
}

// Now and then a server gives one report far ahead of the card (seen: 47 ms
// on PulseAudio). It fills one window's best, no more: the mapping must
// not jump to it and back, which placed one tone 47 ms early.
TEST(SinkClock, ALoneReportFarAheadMovesNothing) {
    SinkClock clock(Rate);
    const auto heard = [](MonoNs t) {
        return Started + std::llround(double(t - Start) * 1e-9 * Rate);
    };
    MonoNs t = Start;
    for (; t < Start + 5 * SinkClock::WindowNs; t += ReportNs) {
        clock.Report(t, heard(t));
        clock.Settle();
    }
    clock.Report(t, heard(t) + 47 * Rate / 1000);
    double worst = 0;
    for (t += ReportNs; t < Start + 10 * SinkClock::WindowNs; t += ReportNs) {
        clock.Report(t, heard(t));
        clock.Settle();
        worst = std::max(worst, std::abs(double(clock.FrameAt(t) - heard(t))));
    }
    EXPECT_LE(worst, double(SinkClock::Tolerance));
}

} // namespace
