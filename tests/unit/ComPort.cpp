// SPDX-License-Identifier: GPL-3.0-or-later
// COM1's states on the keyer alone: which opens and closes reach the
// device, what state each leaves, and that the lines act only while the
// port is Open.
#include <functional>
#include <set>

#include "tests/support/CoreFixture.h"
#include "tests/support/StartTiming.h"

namespace keyer_test {
namespace {

using keyer::PortState;
using platform::testing::Ev;

class ComPort : public CoreFixture {
  protected:
    // The handles the port's calls went to (all but the open).
    std::set<platform::PortHandleT> HandlesCalled() const {
        std::set<platform::PortHandleT> handles;
        for (const auto &e :
             Select(vp.timeline(), {Ev::GetState, Ev::SetState, Ev::Purge, Ev::Line, Ev::Close}))
            handles.insert(e.a);
        return handles;
    }
    // The device's steps of `command`, from a clean timeline.
    StepList DeviceSteps(const std::function<void()> &command) {
        vp.clearTimeline();
        command();
        return StepsOf(
            {Ev::Open, Ev::GetState, Ev::SetState, Ev::Purge, Ev::Line, Ev::Close, Ev::ToneOn});
    }
};

TEST_F(ComPort, OpenConfiguresThePortAndDropsBothLines) {
    vp.portState.Parity = platform::Parity::Even;
    const StepList steps = DeviceSteps([this] { keyer.OpenCom1(); });
    EXPECT_EQ(steps,
              (StepList{"open COM1", "get state", "set state", "purge 15", "DTR off", "RTS off"}));
    EXPECT_EQ(keyer.port().PortOpen(), PortState::Open);
    EXPECT_EQ(Select(vp.timeline(), {Ev::Open}).at(0).a, keyer.port().PortHandle());
    EXPECT_EQ(HandlesCalled(), std::set{keyer.port().PortHandle()});
    EXPECT_EQ(keyer.port().PortDcb().BaudRate, 100u);
    EXPECT_EQ(keyer.port().PortDcb().ByteSize, 6);
    EXPECT_EQ(keyer.port().PortDcb().StopBits, platform::StopBits::One);
    EXPECT_EQ(keyer.port().PortDcb().Parity, platform::Parity::Even);
    EXPECT_EQ(vp.lastWritten.BaudRate, 100u);
}

TEST_F(ComPort, OnlyAnOpenPortsHandleIsClosed) {
    const struct {
        const char *before;
        std::function<void(keyer::Keyer &, platform::testing::VirtualPlatform &)> setUp;
        bool handsOverTheHandle;
    } cases[] = {
        {"no open", [](keyer::Keyer &, platform::testing::VirtualPlatform &) {}, false},
        {"a failed open",
         [](keyer::Keyer &k, platform::testing::VirtualPlatform &p) {
             p.portPresent = false;
             k.OpenCom1();
             p.portPresent = true;
         },
         false},
        {"an open", [](keyer::Keyer &k, platform::testing::VirtualPlatform &) { k.OpenCom1(); },
         true},
        {"an earlier close",
         [](keyer::Keyer &k, platform::testing::VirtualPlatform &) {
             k.OpenCom1();
             k.CloseCom1();
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        vp.Reset();
        keyer::Keyer fresh(vp.platform().keying(), &view);
        c.setUp(fresh, vp);
        const platform::PortHandleT held = fresh.port().PortHandle();
        vp.clearTimeline();
        fresh.CloseCom1();
        EXPECT_EQ(StepsOf({Ev::Close}), c.handsOverTheHandle ? StepList{"close"} : StepList{});
        EXPECT_EQ(HandlesCalled(),
                  c.handsOverTheHandle ? std::set{held} : std::set<platform::PortHandleT>{});
        EXPECT_EQ(fresh.port().PortOpen(), PortState::Closed);
        EXPECT_EQ(Shown(), (StepList{"port shown closed", "status Порт СОМ1 закрыт  "}));
    }
}

// A close the device refused leaves CloseFailed, which counts as not open:
// no line moves, by hand or with a tone, until an open gets a new handle.
TEST_F(ComPort, AFailedCloseCountsAsNotOpen) {
    keyer.OpenCom1();
    vp.closeResult = 0;
    EXPECT_EQ(DeviceSteps([this] { keyer.CloseCom1(); }), StepList{"close fails"});
    EXPECT_EQ(keyer.port().PortOpen(), PortState::CloseFailed);

    keyer.timing().Use(SlowTiming);
    EXPECT_EQ(DeviceSteps([this] {
                  keyer.LineDtrOn();
                  keyer.LineRtsOn();
                  keyer.SendCharOf("\xC0", 1); // dot, dash
              }),
              (StepList{"tone 800 60", "tone 800 180"}));
    EXPECT_EQ(vp.lastKeyed.dtr || vp.lastKeyed.rts, false);
    EXPECT_EQ(StepsOf({Ev::Note}), (StepList{"pattern               ", "pattern  . _          "}))
        << "no indicator moves";

    const platform::PortHandleT first = keyer.port().PortHandle();
    vp.closeResult = 1;
    EXPECT_EQ(DeviceSteps([this] { keyer.OpenCom1(); }).front(), "open COM1");
    EXPECT_EQ(keyer.port().PortOpen(), PortState::Open);
    EXPECT_NE(keyer.port().PortHandle(), first);
    EXPECT_EQ(HandlesCalled(), std::set{keyer.port().PortHandle()});
}

// A second open keeps the port and its handle, and drops the lines again.
TEST_F(ComPort, OpenWhileOpenKeepsThePort) {
    keyer.OpenCom1();
    keyer.LineDtrOn();
    keyer.LineRtsOn();
    const platform::PortHandleT held = keyer.port().PortHandle();
    EXPECT_EQ(DeviceSteps([this] { keyer.OpenCom1(); }), (StepList{"DTR off", "RTS off"}));
    EXPECT_EQ(keyer.port().PortHandle(), held);
    EXPECT_TRUE(vp.handles.at(held));
    EXPECT_FALSE(vp.dtr || vp.rts);
}

} // namespace
} // namespace keyer_test
