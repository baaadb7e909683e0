// SPDX-License-Identifier: GPL-3.0-or-later
// The line thread as the device sees it: run with the line-watch library
// preloaded, which answers a pseudo-terminal's modem-line requests and logs
// each with its moment. Only order and the moments asked for are checked,
// never how late the thread was: that is the benchmark's. A change is
// waited for however late it comes; a change that must not come is looked
// for once its moment has passed, when a busy machine can only have
// delayed it.
#include "platform/linux/LineSwitcher.h"
#include "tests/support/linux/WatchedPort.h"

#include <dlfcn.h>

namespace {
using namespace platform::linux_backend;

using LineSwitcherOnPty = keyer_test::WatchedPort;

TEST_F(LineSwitcherOnPty, LinesDueTogetherMoveTogetherAndInOrder) {
    LineSwitcher lines;
    const MonoNs up = In(30);
    const MonoNs down = up + 20 * NsPerMs;
    lines.Switch(fd, Dtr, true, up);
    lines.Switch(fd, Rts, true, up);
    lines.Switch(fd, Dtr, false, down);
    lines.Switch(fd, Rts, false, down);
    const auto seen = ChangesOnceThereAre(2);
    ASSERT_EQ(seen.size(), 2u) << "one change for both lines at each moment";
    EXPECT_TRUE(seen[0].dtr && seen[0].rts);
    EXPECT_GE(seen[0].at, up);
    EXPECT_TRUE(!seen[1].dtr && !seen[1].rts);
    EXPECT_GE(seen[1].at, down);
    Pause(30);
    EXPECT_EQ(Changes().size(), 2u) << "and nothing after";
}

// Of a raise and a drop of one line due at one moment only the one asked
// last reaches the device: sent both, the line would end as the device
// takes them, not as asked, or flick up for a moment (a dot nobody keyed).
// RTS goes up at the same moment, so that the device sees a change there
// either way.
TEST_F(LineSwitcherOnPty, OfARaiseAndADropOfOneLineAtOneMomentTheLastAskedGoes) {
    for (const bool last : {true, false}) {
        SCOPED_TRACE(last ? "drop, then raise" : "raise, then drop");
        LineSwitcher lines;
        const std::size_t before = Changes().size();
        const MonoNs at = In(20);
        lines.Switch(fd, Dtr, !last, at);
        lines.Switch(fd, Dtr, last, at);
        lines.Switch(fd, Rts, true, at);
        // Reported once the change is made, all of it.
        const MonoNs hang = In(HangMs);
        std::vector<LineSwitcher::Done> done;
        while (done.empty() && lines.WaitDone(hang))
            done = lines.Taken();
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].raise, last ? Dtr | Rts : Rts);
        EXPECT_EQ(done[0].drop, last ? 0 : Dtr);
        const auto seen = Changes();
        ASSERT_EQ(seen.size(), before + 1) << "one change of the device";
        EXPECT_EQ(seen.back().dtr, last);
        EXPECT_TRUE(seen.back().rts);
        EXPECT_GE(seen.back().at, at);
        int both = Dtr | Rts;
        ::ioctl(fd, TIOCMBIC, &both);
    }
}

TEST_F(LineSwitcherOnPty, AKeyDownEndsWithItsToneWhateverIsAskedLater) {
    LineSwitcher lines;
    const MonoNs up = In(20);
    const MonoNs end = up + 30 * NsPerMs;
    lines.Key(fd, Dtr | Rts, up, end);
    // A drop of one line asked for later than the tone's end, as a
    // window's thread held up would ask it, cannot lengthen the key-down:
    // both lines are down before it comes.
    lines.Switch(fd, Dtr, false, end + 200 * NsPerMs);
    const auto seen = ChangesOnceThereAre(2);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(seen[0].dtr && seen[0].rts);
    EXPECT_GE(seen[0].at, up);
    EXPECT_TRUE(!seen[1].dtr && !seen[1].rts) << "the key-down ends with its tone";
    EXPECT_GE(seen[1].at, end);
}

TEST_F(LineSwitcherOnPty, LettingThePortGoDoesWhatWasDueAndDropsTheKey) {
    LineSwitcher lines;
    const MonoNs up = In(20);
    const MonoNs after = In(300);
    lines.Switch(fd, Dtr, true, up);
    lines.Switch(fd, Rts, true, after);              // due after the port is let go
    lines.Key(fd, Rts, after, after + 20 * NsPerMs); // a tone's, as late
    lines.Forget(fd, up);
    if (MonotonicNow() >= after)
        GTEST_SKIP() << "held up past the later raise's moment before the port was let go";
    const auto seen = Changes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].dtr && !seen[0].rts);
    EXPECT_GE(seen[0].at, up);
    EXPECT_TRUE(!seen[1].dtr && !seen[1].rts);
    WaitUntil(after + 50 * NsPerMs);
    EXPECT_EQ(Changes().size(), 2u) << "nothing reaches the port after it was let go";
}

TEST_F(LineSwitcherOnPty, ARaiseSlowToReachTheDeviceIsDroppedWhenThePortIsLetGo) {
    const auto holdNextRaise =
        reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "linewatch_hold_next_raise"));
    if (!holdNextRaise) GTEST_SKIP() << "the line-watch library cannot hold a raise";
    LineSwitcher lines;
    // Longer than the port's letting go waits for what was due.
    constexpr int HeldMs = 800;
    holdNextRaise(HeldMs);
    const MonoNs up = In(5);
    lines.Key(fd, Rts, up, up + 20 * NsPerMs);
    WaitUntil(up + 10 * NsPerMs); // the raise is with the device
    lines.Forget(fd, MonotonicNow());
    WaitUntil(up + (HeldMs + 200) * NsPerMs);
    int now = 0;
    ASSERT_EQ(::ioctl(fd, TIOCMGET, &now), 0);
    EXPECT_EQ(now & (Dtr | Rts), 0) << "the raise landed after the port was let go";
}

TEST_F(LineSwitcherOnPty, APinRaiseStaysUntilItsOwnDrop) {
    LineSwitcher lines;
    lines.Switch(fd, Dtr, true, In(5));
    auto seen = ChangesOnceThereAre(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].dtr);
    Pause(200);
    ASSERT_EQ(Changes().size(), 1u) << "nothing drops a pin raise but its own button";
    lines.Switch(fd, Dtr, false, In(5));
    seen = ChangesOnceThereAre(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].dtr);
}

TEST_F(LineSwitcherOnPty, AStopLeavesNothingQueuedThatHoldsAPinsDrop) {
    LineSwitcher lines;
    lines.Switch(fd, Dtr, true, In(5));
    ASSERT_EQ(ChangesOnceThereAre(1).size(), 1u);
    // Tones keyed ahead, the last one so far ahead that its drop would
    // come only after the wait for the pin's drop gave up; then a stop
    // takes them back and the pin is dropped at once.
    const MonoNs stop = In(50);
    lines.Key(fd, Rts, stop, stop + 100 * NsPerMs);
    lines.Key(fd, Rts, stop + 200 * NsPerMs, In(2 * keyer_test::WatchedPort::HangMs));
    lines.Withdraw(stop);
    lines.Switch(fd, Dtr, false, In(5));
    const auto seen = ChangesOnceThereAre(2);
    ASSERT_EQ(seen.size(), 2u) << "the pin's drop waited behind a withdrawn key-down";
    EXPECT_TRUE(!seen[1].dtr && !seen[1].rts) << "no withdrawn key-down went";
}

} // namespace
