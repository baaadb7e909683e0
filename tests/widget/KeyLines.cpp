// SPDX-License-Identifier: GPL-3.0-or-later
// The four line operations: what reaches the port, which indicators turn
// which colour, and that they do nothing at all unless COM1 is open.
#include <string>
#include <vector>

#include "tests/support/FormFixture.h"
#include "tests/support/Timeline.h"
#include "ui/VclLook.h"

namespace keyer_test {
namespace {

using Operation = void (keyer::Keyer::*)();

// Fixture for the four operations. Each test sets COM1's state with HoldCom1, then calls the
// operations on the form's own core.
class KeyLines : public FormFixture {
  protected:
    // Clears the timeline first, so the steps returned belong to this one operation and not to
    // HoldCom1 or an earlier call.
    StepList Run(Operation op) {
        vp.clearTimeline();
        (form->Core().*op)();
        return Steps(vp.timeline());
    }
    // The order is fixed, since the tests compare by position: Panel20 for DTR, then Panel23 and
    // Panel26 for RTS.
    std::vector<QColor> Indicators() const {
        return {Controls(*form).Panel20->Color(), Controls(*form).Panel23->Color(),
                Controls(*form).Panel26->Color()};
    }
};

TEST_F(KeyLines, OpenPortSwitchesTheLineThenColoursThenPumps) {
    HoldCom1(keyer::PortState::Open);
    const struct {
        const char *name;
        Operation op;
        StepList steps;
        bool dtr, rts;
    } cases[] = {
        {"DTR on", &keyer::Keyer::LineDtrOn, {"DTR on", "Panel20 red", "pump"}, true, false},
        {"RTS on",
         &keyer::Keyer::LineRtsOn,
         {"RTS on", "Panel23 red", "Panel26 red", "pump"},
         true,
         true},
        {"DTR off", &keyer::Keyer::LineDtrOff, {"DTR off", "Panel20 yellow", "pump"}, false, true},
        {"RTS off",
         &keyer::Keyer::LineRtsOff,
         {"RTS off", "Panel23 yellow", "Panel26 yellow", "pump"},
         false,
         false},
    };
    vp.dtr = vp.rts = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.op), c.steps);
        EXPECT_EQ(vp.timeline().front().a, form->Core().port().PortHandle())
            << "the line goes to COM1's handle";
        EXPECT_EQ(vp.dtr, c.dtr);
        EXPECT_EQ(vp.rts, c.rts);
    }
}

// The relay indicator follows RTS alone; DTR by hand moves only its pin.
TEST_F(KeyLines, RelayIndicatorFollowsRtsOnly) {
    HoldCom1(keyer::PortState::Open);
    form->Core().LineRtsOff();
    form->Core().LineDtrOn();
    EXPECT_EQ(Indicators(), (std::vector<QColor>{vcl::clRed, vcl::clYellow, vcl::clYellow}));
    form->Core().LineRtsOn();
    form->Core().LineDtrOff();
    EXPECT_EQ(Indicators(), (std::vector<QColor>{vcl::clYellow, vcl::clRed, vcl::clRed}));
}

// A line call that fails is not noticed: the indicators show what was asked.
TEST_F(KeyLines, FailingPortStillColoursAndPumps) {
    HoldCom1(keyer::PortState::Open);
    vp.portFailing = true;
    EXPECT_EQ(Run(&keyer::Keyer::LineRtsOn),
              (StepList{"RTS on", "Panel23 red", "Panel26 red", "pump"}));
}

TEST_F(KeyLines, DoNothingUnlessTheStateIsExactlyOne) {
    const std::vector<QColor> design = Indicators();
    // The named states other than Open, and bytes that name none.
    for (std::uint8_t state : {0, 2, 4, 255}) {
        SCOPED_TRACE(int(state));
        HoldCom1(keyer::PortState{state});
        vp.dtr = vp.rts = true;
        for (Operation op : {&keyer::Keyer::LineDtrOn, &keyer::Keyer::LineRtsOn,
                             &keyer::Keyer::LineDtrOff, &keyer::Keyer::LineRtsOff})
            EXPECT_EQ(Run(op), StepList{});
        EXPECT_EQ(Indicators(), design);
        EXPECT_TRUE(vp.dtr && vp.rts) << "the port's lines stay as they were";
    }
}

} // namespace
} // namespace keyer_test
