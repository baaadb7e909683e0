// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer with no window keys a text as the window's sends key it, tone
// for tone and line for line; with no view it shows nothing and finds no
// text of its own.
#include <gtest/gtest.h>

#include "core/Keyer.h"
#include "platform/testing/VirtualPlatform.h"
#include "tests/support/FormAccess.h"
#include "tests/support/Timeline.h"
#include "ui/TForm1.h"

namespace keyer_test {
namespace {

using platform::testing::Ev;
using platform::testing::VirtualPlatform;

// What reaches the platform from keying, without what a window shows.
StepList Keyed(const VirtualPlatform &vp) {
    return Steps(Select(vp.timeline(), {Ev::ToneOn, Ev::Sleep, Ev::Pump, Ev::Line}));
}

TEST(KeyerWithoutWindow, KeysATextAsTheWindowDoes) {
    // A dot, a dash, a space, a line break between words and a class-7 byte.
    const QByteArray text("\xC0 \xCD\r\n\xD2\n", 7);
    for (const bool portOpen : {false, true}) {
        SCOPED_TRACE(portOpen ? "COM1 open" : "COM1 closed");
        VirtualPlatform windowed;
        TForm1 form(windowed.platform());
        VirtualPlatform bare;
        keyer::Keyer keyer(bare.platform().keying());
        keyer.SetStartValues();
        if (portOpen) {
            Controls(form).Button23->click();
            keyer.OpenCom1();
        }
        windowed.clearTimeline();
        bare.clearTimeline();
        for (qsizetype pos = 1; pos <= text.size(); ++pos) {
            form.Core().SendCharOf(text, std::uint16_t(pos));
            keyer.SendCharOf(text, std::uint16_t(pos));
        }
        EXPECT_EQ(Keyed(bare), Keyed(windowed));
        EXPECT_EQ(Count(bare.timeline(), Ev::ToneOn), 5);
        EXPECT_EQ(Count(bare.timeline(), Ev::Line), portOpen ? 20 : 0);
        EXPECT_FALSE(bare.dtr || bare.rts);
    }
}

TEST(KeyerWithoutWindow, ItsSendsFindNoTextAndShowNothing) {
    VirtualPlatform vp;
    keyer::Keyer keyer(vp.platform().keying());
    keyer.SetStartValues();
    keyer.RunSend([&] { keyer.SendTextOnce(); });
    keyer.RunSend([&] { keyer.SendContinuously(); });
    EXPECT_EQ(keyer.telegram().TelegramState().TextLen, 0);
    EXPECT_EQ(keyer.telegram().TelegramState().StopFlag, 1)
        << "an empty text has nothing to repeat";
    EXPECT_EQ(Count(vp.timeline(), Ev::ToneOn), 0);
    EXPECT_EQ(Count(vp.timeline(), Ev::Box), 0);
}

} // namespace
} // namespace keyer_test
