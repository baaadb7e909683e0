// SPDX-License-Identifier: GPL-3.0-or-later
// "Пуск" and "Стоп": repetitions with their pause, where a stop takes
// effect, what a reset or a changed text inside the run does, and the
// texts that have no character to take.
#include <string>
#include <vector>

#include <QKeyEvent>
#include <QTextCursor>

#include "tests/support/FormAccess.h"
#include "tests/support/SendSteps.h"

namespace keyer_test {
namespace {

using Continuous = SendFixture;

// At the start values one Е is 200 ms: tone 0-50, element gap 50-100,
// code pause 100-200. The repetition pause is 1000 ms.
int Pauses(const std::vector<Event> &sleeps, int ms) {
    int n = 0;
    for (const Event &e : sleeps)
        n += Length(e) == std::chrono::milliseconds(ms);
    return n;
}

struct StopCase {
    const char *name;
    int clickAt;   // virtual ms of the click
    int handledAt; // the pump that runs it
    int tones;
    bool newPass; // the step ended its pass: new pass set up
    std::uint16_t textPos, sentInText, sentInRepeat, repeatCount;
    int pauses;
};

class StopWhere : public Continuous, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopWhere, TheStepCompletesAndTheRunEnds) {
    const StopCase &c = GetParam();
    SetText(QByteArray() + E + E);
    std::int64_t handled = -1;
    vp.at(c.clickAt, [&] {
        handled = vp.now();
        Controls(*form).Button9->click();
    });
    Controls(*form).Button8->click();
    EXPECT_EQ(handled, c.handledAt);
    EXPECT_EQ(Tones(), c.tones) << Dump();
    const auto &s = form->Core().telegram().TelegramState();
    EXPECT_EQ(s.StopFlag, 1);
    EXPECT_EQ(s.TextPos, c.textPos);
    EXPECT_EQ(s.SentInText, c.sentInText);
    EXPECT_EQ(s.SentInRepeat, c.sentInRepeat);
    EXPECT_EQ(s.RepeatCount, c.repeatCount);
    EXPECT_EQ(Controls(*form).Panel16->Caption(), QString::number(c.repeatCount));
    // Idle, also where the step went on to set up a new pass.
    EXPECT_EQ(Controls(*form).Panel10->Color(), vcl::clAqua);
    EXPECT_EQ(Pauses(Events({Ev::Sleep}), 1000), c.pauses);
    if (c.newPass) {
        EXPECT_EQ(Controls(*form).Panel15->Caption(), "2"); // the length read again
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pumps, StopWhere,
    ::testing::Values(StopCase{"InsideACharacter", 60, 100, 1, false, 1, 1, 1, 1, 0},
                      StopCase{"InsideTheLastCharacter", 260, 300, 2, true, 0, 0, 0, 2, 1},
                      StopCase{"AfterTheLastCharacter", 400, 400, 2, true, 0, 0, 0, 2, 1},
                      // No event is handled during the pause: the click waits
                      // for the pump after it.
                      StopCase{"DuringThePause", 700, 1400, 2, true, 0, 0, 0, 2, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Continuous, EachRepetitionEndsIdleCountedAndPaused) {
    SetText(QByteArray(1, E));
    vp.at(2 * 1200 + 60, [this] { Controls(*form).Button9->click(); });
    Controls(*form).Button8->click();
    EXPECT_EQ(Shown(), Join({Busy,
                             {"Panel15 0", "Panel16 1", "Panel7 Е"},
                             Idle,
                             {"Panel16 2"},
                             Busy,
                             Idle,
                             {"Panel16 3"},
                             Busy,
                             Idle,
                             {"Panel16 4"},
                             Busy,
                             Idle})) // the run has ended
        << Dump();
    std::vector<std::int64_t> toneAt;
    for (const Event &e : Events({Ev::ToneOn}))
        toneAt.push_back(e.t / 1000);
    EXPECT_EQ(toneAt, (std::vector<std::int64_t>{0, 1200, 2400}));
    EXPECT_EQ(Pauses(Events({Ev::Sleep}), 1000), 3);
    // The echo goes on after what the memo held.
    EXPECT_EQ(Controls(*form).Memo2->Text(), QByteArray("Memo2\r\n") + E + E + E);
}

TEST_F(Continuous, NoPauseWithATextGapOfNothing) {
    for (int i = 0; i < 5; ++i)
        Controls(*form).Button13->click(); // "-200"
    SetText(QByteArray(1, E));
    vp.at(450, [this] { Controls(*form).Button9->click(); });
    Controls(*form).Button8->click();
    std::vector<std::int64_t> toneAt;
    for (const Event &e : Events({Ev::ToneOn}))
        toneAt.push_back(e.t / 1000);
    EXPECT_EQ(toneAt, (std::vector<std::int64_t>{0, 200, 400}));
    EXPECT_EQ(Pauses(Events({Ev::Sleep}), 0), 3);
    EXPECT_EQ(form->Core().telegram().TelegramState().RepeatCount, 4);
}

TEST_F(Continuous, StopWhileNothingRunsDoesNotHinderTheNextRun) {
    SetText(QByteArray(1, E));
    Controls(*form).Button9->click();
    EXPECT_EQ(form->Core().telegram().TelegramState().StopFlag, 1);
    EXPECT_EQ(Controls(*form).Panel10->Color(), vcl::clAqua);
    vp.at(60, [this] { Controls(*form).Button9->click(); });
    Controls(*form).Button8->click();
    EXPECT_EQ(Tones(), 1);
}

// A run stopped halfway leaves its count of the repetition behind. The
// next run starts at the first character, so its pause between
// repetitions comes after the whole text, not after the characters the
// stopped run had left to send.
TEST_F(Continuous, ARunAfterAStopHalfwayPausesAtTheEndOfTheText) {
    SetText(QByteArray() + E + E);
    vp.at(60, [this] { Controls(*form).Button9->click(); });
    Controls(*form).Button8->click();
    ASSERT_EQ(form->Core().telegram().TelegramState().SentInRepeat, 1);
    const std::int64_t second = vp.now();
    vp.at(second + 460, [this] { Controls(*form).Button9->click(); });
    Controls(*form).Button8->click();
    std::vector<std::int64_t> pauseAt;
    for (const Event &e : Events({Ev::Sleep}))
        if (Length(e) == std::chrono::seconds(1)) pauseAt.push_back(e.t / 1000 - second);
    EXPECT_EQ(pauseAt, (std::vector<std::int64_t>{400})) << Dump();
}

// A reset inside the run puts the position and counters back and the
// timing to its start values: the run goes on with the first character.
TEST_F(Continuous, ResetInsideGoesOnFromTheFirstCharacter) {
    Controls(*form).Button1->click(); // "+5"
    Controls(*form).Button1->click();
    SetText(QByteArray() + E + T + E);
    vp.at(260, [this] { Controls(*form).Button6->click(); }); // inside Т
    vp.at(520, [this] { Controls(*form).Button9->click(); }); // inside the Е after it
    Controls(*form).Button8->click();
    std::vector<std::int64_t> lengths;
    for (const Event &e : Events({Ev::ToneOn}))
        lengths.push_back(e.b / 1000);
    EXPECT_EQ(lengths, (std::vector<std::int64_t>{60, 150, 50}));
    // Т was echoed before the reset emptied the echo.
    EXPECT_EQ(Controls(*form).Memo2->Text(), QByteArray(1, E));
    const auto &s = form->Core().telegram().TelegramState();
    EXPECT_EQ(s.TextPos, 1);
    EXPECT_EQ(s.SentInText, 2);
    EXPECT_EQ(s.SentInRepeat, 2);
    EXPECT_EQ(s.RepeatCount, 1);
    EXPECT_EQ(Controls(*form).Edit6->text(), "50");
}

TEST_F(Continuous, EveryCharacterIsTakenFromTheTextAsItIsNow) {
    SetText(QByteArray() + E + E + E);
    Controls(*form).Memo2->LinesClear();
    vp.at(250, [this] { Controls(*form).Memo1->SetText(QByteArray() + E + E + T); });
    vp.at(450, [this] { Controls(*form).Button9->click(); });
    Controls(*form).Button8->click();
    EXPECT_EQ(Controls(*form).Memo2->Text(), QByteArray() + E + E + T);
}

// The character being sent is marked, not selected: what the operator types
// and deletes during the run goes where the operator's caret is, and the
// characters just sent stay as they were.
TEST_F(Continuous, TypingDuringTheRunEditsAtTheCaret) {
    SetText("ABCDE");
    Controls(*form).Memo1->moveCursor(QTextCursor::End);
    const auto press = [this](Qt::Key key, const QString &text) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(Controls(*form).Memo1, &e);
    };
    vp.at(100, [&] { press(Qt::Key_X, QStringLiteral("x")); });
    vp.at(700, [&] { press(Qt::Key_Y, QStringLiteral("y")); });
    vp.at(1300, [&] {
        press(Qt::Key_Z, QStringLiteral("z"));
        Controls(*form).Memo1->moveCursor(QTextCursor::Start);
    });
    vp.at(1900, [&] { press(Qt::Key_Delete, QString()); });
    vp.at(2500, [this] { Controls(*form).Button9->click(); });
    Controls(*form).Button8->click();
    EXPECT_EQ(Controls(*form).Memo1->Text(), QByteArray("BCDExyz"));
    EXPECT_EQ(Controls(*form).Memo1->SelStart(), 0);
    EXPECT_EQ(Controls(*form).Memo1->SelLength(), 0);
}

// A text shortened under the run leaves the position past its end: the
// run starts again from the first character, with the new length.
TEST_F(Continuous, ShortenedTextStartsAgainFromTheFirstCharacter) {
    SetText(QByteArray() + E + E + E + E);
    Controls(*form).Memo2->LinesClear();
    vp.at(250, [this] { SetText(QByteArray() + T + T); }); // inside the second Е
    vp.at(2050, [this] { Controls(*form).Button9->click(); });
    Controls(*form).Button8->click();
    EXPECT_EQ(Controls(*form).Memo2->Text(), QByteArray() + E + E + T + T + T) << Dump();
    // The pass of the two Т ends with its pause at 1000 ms.
    const auto sleeps = Events({Ev::Sleep});
    ASSERT_EQ(Pauses(sleeps, 1000), 1);
    for (const Event &e : sleeps) {
        if (Length(e) == std::chrono::seconds(1)) {
            EXPECT_EQ(e.t, 1'000'000);
        }
    }
    EXPECT_EQ(Controls(*form).Panel6->Caption(), "2");
    EXPECT_EQ(form->Core().telegram().TelegramState().RepeatCount, 2);
}

// With no text there is nothing to repeat: the run ends as a stop ends it,
// whether the text was empty at the start or was cleared under the run.
TEST_F(Continuous, EmptyTextEndsTheRunAsAStop) {
    const struct {
        const char *name;
        QByteArray text;
        int clearAt; // -1: never
        int tones;
    } cases[] = {
        {"empty from the start", "", -1, 0},
        {"cleared inside the first character", QByteArray() + E + E, 60, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vp.clearTimeline();
        SetText(c.text);
        if (c.clearAt >= 0)
            vp.at(vp.now() + c.clearAt, [this] { Controls(*form).Memo1->LinesClear(); });
        Controls(*form).Button8->click(); // returns: no endless loop
        EXPECT_EQ(Tones(), c.tones);
        EXPECT_EQ(form->Core().telegram().TelegramState().StopFlag, 1);
        EXPECT_EQ(Controls(*form).Panel10->Color(), vcl::clAqua);
        EXPECT_EQ(Controls(*form).Panel6->Caption(), "0");
        EXPECT_EQ(Controls(*form).Panel15->Caption(), "0");
    }
}

} // namespace
} // namespace keyer_test
