// SPDX-License-Identifier: GPL-3.0-or-later
// A window put back to its start state is the window it was when new, in
// everything a command changes: one window can then stand in for many
// (the keying fuzz target builds one for a whole run).
#include <functional>

#include <gtest/gtest.h>

#include "platform/testing/VirtualPlatform.h"
#include "tests/support/FormAccess.h"
#include "tests/support/WindowStart.h"
#include "ui/TForm1.h"

namespace keyer_test {

using namespace std::chrono_literals;
namespace {

using platform::testing::VirtualPlatform;

TEST(WindowStart, RestoreUndoesEveryCommand) {
    const struct {
        const char *name;
        std::function<void(TForm1 &, VirtualPlatform &)> run;
    } commands[] = {
        {"Передать", [](TForm1 &f, VirtualPlatform &) { Controls(f).Button5->click(); }},
        {"Прд.по симв. twice",
         [](TForm1 &f, VirtualPlatform &) {
             Controls(f).Button2->click();
             Controls(f).Button2->click();
         }},
        {"Пуск, then Стоп",
         [](TForm1 &f, VirtualPlatform &vp) {
             vp.at(vp.now() + 2500, [&f] { Controls(f).Button9->click(); });
             Controls(f).Button8->click();
         }},
        {"every timing button",
         [](TForm1 &f, VirtualPlatform &) {
             for (QPushButton *b : {Controls(f).Button1, Controls(f).Button14, Controls(f).Button14,
                                    Controls(f).Button4, Controls(f).Button7, Controls(f).Button12,
                                    Controls(f).Button13, Controls(f).Button13,
                                    Controls(f).Button10, Controls(f).Button11})
                 b->click();
         }},
        {"Исх.сост. after a send",
         [](TForm1 &f, VirtualPlatform &) {
             Controls(f).Button5->click();
             Controls(f).Button6->click();
         }},
    };
    VirtualPlatform vp;
    const TForm1 fresh{vp.platform()};
    TForm1 form{vp.platform()};
    const WindowStart start(form);
    ASSERT_EQ(Describe(form), Describe(fresh));
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        Controls(form).Memo1->SetText("\xC5\xD2 \xC5\r\n\xD2");
        c.run(form, vp);
        ASSERT_NE(Describe(form), Describe(fresh)) << "the command changed nothing";
        start.Restore(form);
        EXPECT_EQ(Describe(form), Describe(fresh));
        EXPECT_TRUE(form.Core().Values() == fresh.Core().Values());
    }
}

TEST(WindowStart, PlatformResetForgetsTheClockTheTimelineAndWhatWasDue) {
    VirtualPlatform vp;
    bool ran = false;
    vp.Pause(500ms);
    vp.at(600, [&ran] { ran = true; });
    vp.atPump(1, [&ran] { ran = true; });
    vp.Open("COM1");
    vp.portPresent = false;

    vp.Reset();
    EXPECT_EQ(vp.now(), 0);
    EXPECT_TRUE(vp.timeline().empty());
    EXPECT_TRUE(vp.portPresent);
    EXPECT_TRUE(vp.handles.empty());
    vp.Pause(1000ms);
    vp.HandleEvents();
    EXPECT_FALSE(ran) << "an action scheduled before the reset ran after it";
}

} // namespace
} // namespace keyer_test
