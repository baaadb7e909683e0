// SPDX-License-Identifier: GPL-3.0-or-later
// The timing values: start values, the eight step buttons with their
// bounds, the reset, and a step pressed while a send runs.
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
using Value = std::uint16_t keyer::Keyer::TimingSettingsT::*;
using Edit = QLineEdit *Ui_TForm1::*;
using Button = QPushButton *Ui_TForm1::*;
using S = keyer::Keyer::TimingSettingsT;

TEST_F(Timing, StartValues) {
    EXPECT_EQ(TimingValues(form->Core().TimingSettings), TimingValues(StartTiming));
    EXPECT_EQ(Controls(*form).Edit6->text(), "50");
    EXPECT_EQ(Controls(*form).Edit5->text(), "100");
    EXPECT_EQ(Controls(*form).Edit3->text(), "200");
    EXPECT_EQ(Controls(*form).Edit7->text(), "1000");
    EXPECT_EQ(form->Core().CurChar, '0');
    EXPECT_EQ(form->Core().TelegramState.TextPos, 0);
    EXPECT_EQ(form->Core().TelegramState.TextLen, 4);
}

struct StepCase {
    const char *name;
    Button button;
    Value value;
    Edit edit;
    std::uint16_t from;
    int presses;
    std::uint16_t to;
};

class StepButton : public Timing, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepButton, MovesItsValueAndShowsIt) {
    const StepCase &c = GetParam();
    form->Core().TimingSettings.*c.value = c.from;
    for (int i = 0; i < c.presses; ++i)
        (Controls(*form).*c.button)->click();
    EXPECT_EQ(form->Core().TimingSettings.*c.value, c.to);
    EXPECT_EQ((Controls(*form).*c.edit)->text(), QString::number(c.to));
    // Dashes and element gaps were derived once and stay.
    EXPECT_EQ(form->Core().TimingSettings.DashLen, 150);
    EXPECT_EQ(form->Core().TimingSettings.ElementGap, 50);
}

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
        StepCase{"TextDown", &Ui_TForm1::Button13, &S::TextGap, &Ui_TForm1::Edit7, 1000, 5, 0},
        // Held at the bounds, never wrapped: a wrapped value would be a
        // pause of more than a minute with the window frozen.
        StepCase{"DotHeldAtNothing", &Ui_TForm1::Button14, &S::DotLen, &Ui_TForm1::Edit6, 0, 1, 0},
        StepCase{"DotNearNothing", &Ui_TForm1::Button14, &S::DotLen, &Ui_TForm1::Edit6, 3, 1, 0},
        StepCase{"CodeHeldAtNothing", &Ui_TForm1::Button10, &S::CodeGap, &Ui_TForm1::Edit5, 100, 3,
                 0},
        StepCase{"WordNearNothing", &Ui_TForm1::Button11, &S::WordGap, &Ui_TForm1::Edit3, 20, 1, 0},
        StepCase{"TextHeldAtNothing", &Ui_TForm1::Button13, &S::TextGap, &Ui_TForm1::Edit7, 0, 2,
                 0},
        StepCase{"DotHeldAtTop", &Ui_TForm1::Button1, &S::DotLen, &Ui_TForm1::Edit6, 65535, 1,
                 65535},
        StepCase{"CodeNearTop", &Ui_TForm1::Button4, &S::CodeGap, &Ui_TForm1::Edit5, 65500, 1,
                 65535},
        StepCase{"WordExactlyToTop", &Ui_TForm1::Button7, &S::WordGap, &Ui_TForm1::Edit3, 65485, 1,
                 65535},
        StepCase{"TextNearTop", &Ui_TForm1::Button12, &S::TextGap, &Ui_TForm1::Edit7, 65400, 2,
                 65535}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Timing, ACodePauseHeldAtNothingIsNoPause) {
    for (int i = 0; i < 3; ++i)
        Controls(*form).Button10->click(); // "-50" once too often
    SetText(QByteArray(1, E));
    Controls(*form).Button5->click();
    const auto sleeps = Events({Ev::Sleep});
    ASSERT_EQ(sleeps.size(), 2u);
    EXPECT_EQ(sleeps[1].a, 0); // the code pause
}

TEST_F(Timing, TypedTextIsReplacedAtTheNextStep) {
    Controls(*form).Edit6->setText("999");
    EXPECT_EQ(form->Core().TimingSettings.DotLen, 50);
    Controls(*form).Button1->click();
    EXPECT_EQ(Controls(*form).Edit6->text(), "55");
}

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
        SCOPED_TRACE(edit->objectName().toStdString());
        const QString shown = edit->text();
        const std::uint16_t value = form->Core().TimingSettings.*f.value;
        EXPECT_TRUE(edit->focusPolicy() & Qt::TabFocus);
        edit->setFocus();
        for (auto [key, text] : {std::pair{Qt::Key_End, ""}, std::pair{Qt::Key_Backspace, ""},
                                 std::pair{Qt::Key_2, "2"}, std::pair{Qt::Key_0, "0"},
                                 std::pair{Qt::Key_Return, "\r"}})
            Press(edit, key, Qt::NoModifier, text);
        EXPECT_EQ(edit->text(), shown);
        EXPECT_EQ(form->Core().TimingSettings.*f.value, value);
        QApplication::clipboard()->clear();
        Press(edit, Qt::Key_A, Qt::ControlModifier, "");
        Press(edit, Qt::Key_C, Qt::ControlModifier, "");
        EXPECT_EQ(QApplication::clipboard()->text(), shown);
    }
}

TEST_F(Timing, ResetRestoresTimingAndStartsTheTelegramAfresh) {
    Controls(*form).Button1->click();
    Controls(*form).Button4->click();
    Controls(*form).Button11->click();
    Controls(*form).Button13->click();
    SetText(QByteArray() + E + T + E);
    vp.at(60, [this] { Controls(*form).Button9->click(); });
    Controls(*form).Button8->click(); // stopped after the first character
    const auto repeats = Controls(*form).Panel16->Caption();

    Controls(*form).Button6->click();
    const auto &s = form->Core().TelegramState;
    EXPECT_EQ(Controls(*form).Edit6->text(), "50");
    EXPECT_EQ(Controls(*form).Edit5->text(), "100");
    EXPECT_EQ(Controls(*form).Edit3->text(), "200");
    EXPECT_EQ(Controls(*form).Edit7->text(), "1000");
    EXPECT_EQ(form->Core().TimingSettings.DotLen, 50);
    EXPECT_EQ(form->Core().TimingSettings.CodeGap, 100);
    EXPECT_EQ(form->Core().TimingSettings.WordGap, 200);
    EXPECT_EQ(form->Core().TimingSettings.TextGap, 1000);
    EXPECT_EQ(Controls(*form).Memo2->Text(), "");
    EXPECT_EQ(s.TextPos, 0);
    EXPECT_EQ(s.SentInText, 0);
    EXPECT_EQ(s.SentInRepeat, 0);
    EXPECT_EQ(s.TextLen, 3);
    EXPECT_EQ(Controls(*form).Panel6->Caption(), "3");
    EXPECT_EQ(Controls(*form).Panel15->Caption(), "3");
    EXPECT_EQ(s.RepeatCount, 1);
    EXPECT_EQ(Controls(*form).Panel16->Caption(), repeats);
}

// A speed sets every length in proportion (12 words a minute: a dot of
// 100 ms, the dash 300, between elements, characters and words 100, 300
// and 700), and "Исх.сост." puts back the values the run started with.
TEST_F(Timing, ASpeedSetsEveryLengthAndResetKeepsTheRunsStart) {
    form->Core().PresetSpeed(100);
    EXPECT_EQ(Controls(*form).Edit6->text(), "100");
    EXPECT_EQ(Controls(*form).Edit5->text(), "200");
    EXPECT_EQ(Controls(*form).Edit3->text(), "400");
    Controls(*form).Button1->click();  // dot +5
    Controls(*form).Button11->click(); // word pause -50
    Controls(*form).Button6->click();
    EXPECT_EQ(Controls(*form).Edit6->text(), "100");
    EXPECT_EQ(Controls(*form).Edit3->text(), "400");
    SetText(QByteArray() + E + ' ' + T);
    Controls(*form).Button5->click();
    EXPECT_EQ(Steps(Events({Ev::ToneOn, Ev::Sleep})),
              (StepList{"tone 800 100", "sleep 100", "sleep 200", "sleep 400", "tone 800 300",
                        "sleep 100", "sleep 200"}));

    form->Core().PresetTiming(60, std::nullopt, 250);
    Controls(*form).Button6->click();
    EXPECT_EQ(form->Core().TimingSettings.DotLen, 60);
    EXPECT_EQ(form->Core().TimingSettings.CodeGap, 200);
    EXPECT_EQ(form->Core().TimingSettings.WordGap, 250);
}

// A step pressed inside a send applies from the next tone or wait that
// reads its value: the element gap after a longer dot is still 50 ms, and
// a code pause changed while its character is keyed is used at its end.
TEST_F(Timing, AStepInsideASendAppliesFromTheNextToneOrWait) {
    SetText(QByteArray() + E + E);
    vp.at(50, [this] {                    // the pump right after the first tone
        Controls(*form).Button1->click(); // dot +5
        Controls(*form).Button4->click(); // code pause +50
    });
    Controls(*form).Button5->click();
    std::vector<std::string> keyed;
    for (const std::string &s : Steps(Events({Ev::ToneOn, Ev::Sleep})))
        keyed.push_back(s);
    EXPECT_EQ(keyed, (std::vector<std::string>{"tone 800 50", "sleep 50", "sleep 150",
                                               "tone 800 55", "sleep 50", "sleep 150"}));
}

} // namespace
} // namespace keyer_test
