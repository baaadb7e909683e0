// SPDX-License-Identifier: GPL-3.0-or-later
// A window put back to its start state is the window it was when new, in
// everything a command changes: one window can then stand in for many
// (the keying fuzz target builds one for a whole run).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/VirtualPlatform.h"
#include "tests/support/FormAccess.h"
#include "tests/support/WindowStart.h"
#include "ui/TForm1.h"

namespace keyer_test {

using namespace std::chrono_literals;
namespace {

using platform::testing::VirtualPlatform;

// `fresh` is never touched and serves as the measure. All commands run on the one `form`, so
// anything a restore leaves behind also shows in the commands after it.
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
             // The clock is not put back between commands, so the stop is set relative to now. It
             // must be scheduled before Button8 is clicked, as that click returns only when the
             // run ends.
             vp.at(vp.now() + 2500, [&f] { Controls(f).Button9->click(); });
             Controls(f).Button8->click();
         }},
        {"every timing button",
         [](TForm1 &f, VirtualPlatform &) {
             // Button14 and Button13 are clicked twice because one click would just cancel Button1
             // and Button12. The dot goes 50 + 5 - 10 = 45 and the text gap 1000 + 200 - 400 =
             // 800, while the code and word gaps come back to where they were.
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
    // Has to be taken before the first command, while the window is still new.
    const WindowStart start(form);
    // If two new windows already differed, the comparisons below would say nothing about the
    // restore.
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
    // At 500 the action set for 600 is not yet due, and no events are handled before the reset, so
    // both actions are still waiting when it comes.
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
    // Passes 600 on the restarted clock and then pumps once, so either action would run here had
    // it survived the reset.
    vp.Pause(1000ms);
    vp.HandleEvents();
    EXPECT_FALSE(ran) << "an action scheduled before the reset ran after it";
}

// A 42-wpm dot and its gap: the clock keeps the microseconds, actions are
// due by the whole millisecond, and the timeline reads in milliseconds.
TEST(WindowStart, PlatformClockKeepsWhatIsFinerThanAMillisecond) {
    VirtualPlatform vp;
    std::vector<int> ran;
    // The two actions lie on either side of 57.142 ms, the time after the tone and the pause.
    vp.at(57, [&ran] { ran.push_back(57); });
    vp.at(58, [&ran] { ran.push_back(58); });
    vp.KeyTone(800, 28'571us, platform::NoPort, {});
    vp.Pause(28'571us);
    EXPECT_EQ(vp.clock(), 57'142us);
    // The fraction is cut off, so the action for 57 is due and the one for 58 is not. One more
    // millisecond gives 58.142 and makes the second due.
    EXPECT_EQ(vp.now(), 57);
    vp.HandleEvents();
    EXPECT_EQ(ran, std::vector<int>{57});
    vp.Pause(1ms);
    vp.HandleEvents();
    EXPECT_EQ(ran, (std::vector<int>{57, 58}));
    std::vector<std::string> read;
    for (const auto &e : vp.timeline())
        read.push_back(platform::testing::ToString(e));
    // Each entry begins with the time at which it happened: the sleep is entered at its start,
    // 28.571, and the pump after it at 57.142.
    EXPECT_EQ(read, (std::vector<std::string>{"0 tone-on 800 28.571", "28.571 tone-off 800 28.571",
                                              "28.571 sleep 28.571 0", "57.142 pump 1 0",
                                              "57.142 sleep 1 0", "58.142 pump 2 0"}));
}

} // namespace
} // namespace keyer_test
