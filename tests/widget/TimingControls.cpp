// SPDX-License-Identifier: GPL-3.0-or-later
// The timing controls: the start values shown, the eight step buttons, the
// fields and the reset. The values' bounds, presets and a step made while a
// send runs are tested on the keyer alone (tests/unit/TimingValues.cpp).
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include "tests/support/FormAccess.h"
#include "tests/support/SendSteps.h"
#include "tests/support/StartTiming.h"

namespace keyer_test {
namespace {

using Timing = SendFixture;
using Value = std::uint16_t keyer::TimingSettingsT::*;
using Edit = QLineEdit *Ui_TForm1::*;
using Button = QPushButton *Ui_TForm1::*;
using S = keyer::TimingSettingsT;

// The settings are compared with the shared StartTiming and the fields with literal text, so a
// change made to the constants and the keyer together still fails at the fields.
TEST_F(Timing, StartValues) {
    EXPECT_EQ(TimingValues(form->Core().TimingSettings()), TimingValues(StartTiming));
    EXPECT_EQ(Controls(*form).Edit6->text(), "50");
    EXPECT_EQ(Controls(*form).Edit5->text(), "100");
    EXPECT_EQ(Controls(*form).Edit3->text(), "200");
    EXPECT_EQ(Controls(*form).Edit7->text(), "1000");
    EXPECT_EQ(form->Core().code().CurChar(), '0');
    EXPECT_EQ(form->Core().telegram().TelegramState().TextPos, 0);
    EXPECT_EQ(form->Core().telegram().TelegramState().TextLen, 4);
}

// One row of the step test. The pointers to members let a single test body drive any button:
// `button` is clicked `presses` times, `value` picks the setting it moves and `edit` the field
// that must show the result. In the DotUp row three presses of 5 ms take 50 to 65.
struct StepCase {
    const char *name;
    Button button;
    Value value;
    Edit edit;
    std::uint16_t from;
    int presses;
    std::uint16_t to;
};

// Joins the send fixture with the parameter. The fixture is built anew for each row, so a step
// made in one row cannot reach the next.
class StepButton : public Timing, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepButton, MovesItsValueAndShowsIt) {
    const StepCase &c = GetParam();
    // The settings are handed over as a whole, so one length is changed in a copy and the others
    // keep what the window started with.
    keyer::TimingSettingsT t = form->Core().TimingSettings();
    t.*c.value = c.from;
    form->Core().timing().Use(t);
    for (int i = 0; i < c.presses; ++i)
        (Controls(*form).*c.button)->click();
    EXPECT_EQ(form->Core().TimingSettings().*c.value, c.to);
    EXPECT_EQ((Controls(*form).*c.edit)->text(), QString::number(c.to));
    // Dashes and element gaps were derived once and stay.
    EXPECT_EQ(form->Core().TimingSettings().DashLen, 150);
    // The start dot of 50 ms gives these two figures, and they hold in the DotUp row too: had they
    // followed the dot to 65, the dash would be 195 and the gap 65.
    EXPECT_EQ(form->Core().TimingSettings().ElementGap, 50);
}

// The rows show the step sizes: 5 ms for the dot, 50 for the code and word gaps, 200 for the text
// gap. CodeDown (100 - 2 * 50) and TextDown (1000 - 5 * 200) end exactly on 0. The row's name
// becomes part of the test's name, so it must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Buttons, StepButton,
    ::testing::Values(
        StepCase{"DotUp", &Ui_TForm1::Button1, &S::DotLen, &Ui_TForm1::Edit6, 50, 3, 65},
        StepCase{"DotDown", &Ui_TForm1::Button14, &S::DotLen, &Ui_TForm1::Edit6, 50, 2, 40},
        StepCase{"CodeUp", &Ui_TForm1::Button4, &S::CodeGap, &Ui_TForm1::Edit5, 100, 1, 150},
        StepCase{"CodeDown", &Ui_TForm1::Button10, &S::CodeGap, &Ui_TForm1::Edit5, 100, 2, 0},
        StepCase{"WordUp", &Ui_TForm1::Button7, &S::WordGap, &Ui_TForm1::Edit3, 200, 1, 250},
        StepCase{"WordDown", &Ui_TForm1::Button11, &S::WordGap, &Ui_TForm1::Edit3, 200, 1, 150},
        StepCase{"TextUp", &Ui_TForm1::Button12, &S::TextGap, &Ui_TForm1::Edit7, 1000, 1, 1200},
        StepCase{"TextDown", &Ui_TForm1::Button13, &S::TextGap, &Ui_TForm1::Edit7, 1000, 5, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Text set from code stays in the field and does not reach the keyer. The next step counts from
// the keyer's 50 and overwrites the field with 55, where counting from the field would give 1004.
TEST_F(Timing, TypedTextIsReplacedAtTheNextStep) {
    Controls(*form).Edit6->setText("999");
    EXPECT_EQ(form->Core().TimingSettings().DotLen, 50);
    Controls(*form).Button1->click();
    EXPECT_EQ(Controls(*form).Edit6->text(), "55");
}

// Delivers the key straight to the widget and returns after it was handled, so the caller can
// check the effect at once. sendEvent does not take ownership, which is why the event may live on
// the stack.
void Press(QWidget *to, Qt::Key key, Qt::KeyboardModifiers mods, const char *text) {
    QKeyEvent press(QEvent::KeyPress, key, mods, QString::fromLatin1(text));
    QCoreApplication::sendEvent(to, &press);
}

// The fields show the values in force and nothing else: typing into one
// changes neither its text nor its value, and it can still be focused and
// copied from.
TEST_F(Timing, TheFieldsTakeNoTypingButCanBeCopied) {
    form->show();
    const struct {
        Edit edit;
        Value value;
    } fields[] = {{&Ui_TForm1::Edit6, &S::DotLen},
                  {&Ui_TForm1::Edit5, &S::CodeGap},
                  {&Ui_TForm1::Edit3, &S::WordGap},
                  {&Ui_TForm1::Edit7, &S::TextGap}};
    for (const auto &f : fields) {
        QLineEdit *edit = Controls(*form).*f.edit;
        // The same checks run for four fields, so a failure has to say which one it was in.
        SCOPED_TRACE(edit->objectName().toStdString());
        const QString shown = edit->text();
        const std::uint16_t value = form->Core().TimingSettings().*f.value;
        // The policy is a set of flags: testing the one bit also accepts policies that allow
        // clicking as well as tabbing.
        EXPECT_TRUE(edit->focusPolicy() & Qt::TabFocus);
        edit->setFocus();
        // End comes first so that Backspace would have a character to delete. In an editable field
        // showing 50 these keys would leave 520, and Return would then commit it.
        for (auto [key, text] : {std::pair{Qt::Key_End, ""}, std::pair{Qt::Key_Backspace, ""},
                                 std::pair{Qt::Key_2, "2"}, std::pair{Qt::Key_0, "0"},
                                 std::pair{Qt::Key_Return, "\r"}})
            Press(edit, key, Qt::NoModifier, text);
        EXPECT_EQ(edit->text(), shown);
        EXPECT_EQ(form->Core().TimingSettings().*f.value, value);
        // Emptied for each field, so a copy that did nothing cannot pass on what was there before.
        QApplication::clipboard()->clear();
        // Copying takes only the selection, so everything is selected first.
        Press(edit, Qt::Key_A, Qt::ControlModifier, "");
        Press(edit, Qt::Key_C, Qt::ControlModifier, "");
        EXPECT_EQ(QApplication::clipboard()->text(), shown);
    }
}

TEST_F(Timing, ResetRestoresTimingAndStartsTheTelegramAfresh) {
    // Moves all four lengths off their start values, so that the reset has something to restore:
    // dot 55, code gap 150, word gap 150, text gap 800.
    Controls(*form).Button1->click();
    Controls(*form).Button4->click();
    Controls(*form).Button11->click();
    Controls(*form).Button13->click();
    SetText(QByteArray() + E + T + E);
    // The stop has to be scheduled before the run: the click on Button8 keys the text over and
    // over and returns only when the run has ended.
    vp.at(60, [this] { Controls(*form).Button9->click(); });
    Controls(*form).Button8->click(); // stopped after the first character
    // Kept to show at the end that the reset leaves this caption alone, although the repeat count
    // itself is checked to be 1.
    const auto repeats = Controls(*form).Panel16->Caption();

    Controls(*form).Button6->click();
    const auto &s = form->Core().telegram().TelegramState();
    EXPECT_EQ(Controls(*form).Edit6->text(), "50");
    EXPECT_EQ(Controls(*form).Edit5->text(), "100");
    EXPECT_EQ(Controls(*form).Edit3->text(), "200");
    EXPECT_EQ(Controls(*form).Edit7->text(), "1000");
    EXPECT_EQ(form->Core().TimingSettings().DotLen, 50);
    EXPECT_EQ(form->Core().TimingSettings().CodeGap, 100);
    EXPECT_EQ(form->Core().TimingSettings().WordGap, 200);
    EXPECT_EQ(form->Core().TimingSettings().TextGap, 1000);
    EXPECT_EQ(Controls(*form).Memo2->Text(), "");
    EXPECT_EQ(s.TextPos, 0);
    EXPECT_EQ(s.SentInText, 0);
    EXPECT_EQ(s.SentInRepeat, 0);
    // The reset keeps the text that was set: the length is that of E T E, not the 4 of the start
    // text, and both panels show the full length again.
    EXPECT_EQ(s.TextLen, 3);
    EXPECT_EQ(Controls(*form).Panel6->Caption(), "3");
    EXPECT_EQ(Controls(*form).Panel15->Caption(), "3");
    EXPECT_EQ(s.RepeatCount, 1);
    EXPECT_EQ(Controls(*form).Panel16->Caption(), repeats);
}

// A speed from the command line shows its lengths in whole milliseconds
// and keys them exactly (42 wpm: a dot of 28.571 ms shown as 29); a step
// keys the value it shows, and the lengths it did not step keep theirs.
TEST_F(Timing, AStepOfASpeedKeysTheWholeMillisecondsShown) {
    // 1200 / 42 gives the dot of 28.571 ms; the code gap is two dots, 57.143 ms, and is shown as
    // 57.
    form->Core().timing().PresetSpeed(42);
    EXPECT_EQ(Controls(*form).Edit6->text(), "29");
    EXPECT_EQ(Controls(*form).Edit5->text(), "57");
    // The step counts from the 29 shown, giving 34; from the exact length it would be 33.571.
    Controls(*form).Button1->click(); // dot +5
    EXPECT_EQ(Controls(*form).Edit6->text(), "34");
    SetText(QByteArray() + E + T);
    // Drops what was recorded so far, so that only the send below is compared.
    vp.clearTimeline();
    Controls(*form).Button5->click();
    // Each element is followed by the element gap and each character by the code gap on top of it,
    // so E and T lie 28.571 + 57.143 = 85.714 ms apart. Only the first tone has the stepped
    // length; the dash is still three exact dots.
    EXPECT_EQ(Steps(Events({Ev::ToneOn, Ev::Sleep})),
              (StepList{"tone 800 34", "sleep 28.571", "sleep 57.143", "tone 800 85.714",
                        "sleep 28.571", "sleep 57.143"}));
}

} // namespace
} // namespace keyer_test
