// SPDX-License-Identifier: GPL-3.0-or-later
// One send at a time: a send button clicked while a send runs is refused
// with the error sound and changes nothing, while stop, timing, reset and
// port buttons go on working; closing the window waits for the send.
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FormAccess.h"
#include "tests/support/SendSteps.h"

namespace keyer_test {
namespace {

using Button = QPushButton *Ui_TForm1::*;

struct SendButton {
    const char *name;
    Button button;
};
const SendButton SendButtons[] = {
    {"SendOnce", &Ui_TForm1::Button5},
    {"Start", &Ui_TForm1::Button8},
    {"SingleStep", &Ui_TForm1::Button2},
};

// Everything a send could change, as text for a readable comparison.
std::string StateOf(TForm1 &f) {
    const auto &s = f.Core().telegram().TelegramState();
    const auto &t = f.Core().TimingSettings();
    std::ostringstream o;
    o << "snapshot=" << s.TextSnapshot.toHex().toStdString() << " pos=" << s.TextPos
      << " len=" << s.TextLen << " remaining=" << s.Remaining << " inText=" << s.SentInText
      << " inRepeat=" << s.SentInRepeat << " repeats=" << s.RepeatCount
      << " stop=" << int(s.StopFlag) << " char=" << int(f.Core().code().CurChar())
      << " code=" << int(f.Core().code().CurCode()) << " pattern="
      << std::string(f.Core().code().PatternBuf().data(), f.Core().code().PatternBuf().size())
      << " timing=" << t.DotLen << ',' << t.CodeGap << ',' << t.WordGap << ',' << t.TextGap;
    for (TPanel *p : {Controls(f).Panel5, Controls(f).Panel6, Controls(f).Panel7,
                      Controls(f).Panel15, Controls(f).Panel16})
        o << ' ' << p->objectName().toStdString() << '=' << p->Caption().toStdString();
    o << " colour=" << Controls(f).Panel10->Color().name().toStdString()
      << " echo=" << Controls(f).Memo2->Text().toHex().toStdString()
      << " mark=" << Controls(f).Memo1->MarkStart() << ',' << Controls(f).Memo1->MarkLength();
    return o.str();
}

// Runs one send on `form`, "Пуск" stopped after its first pass; returns the
// keyed tones, waits, sounds and boxes.
StepList RunSend(VirtualPlatform &vp, TForm1 &form, Button outer) {
    Controls(form).Memo1->SetText(QByteArray() + E + T);
    vp.at(700, [&form] { Controls(form).Button9->click(); });
    vp.clearTimeline();
    (Controls(form).*outer)->click();
    std::vector<Event> kept;
    for (const Event &e : vp.timeline()) {
        if (e.kind == Ev::ToneOn || e.kind == Ev::Sleep || e.kind == Ev::Sound || e.kind == Ev::Box)
            kept.push_back(e);
    }
    return Steps(kept);
}

class Refused : public FormFixture,
                public ::testing::WithParamInterface<std::tuple<SendButton, SendButton>> {};

TEST_P(Refused, ASecondSendIsRefusedAndChangesNothing) {
    // Named copies rather than a structured binding: clang 14, the
    // sanitizer build's compiler, cannot capture a binding in a lambda.
    const SendButton outer = std::get<0>(GetParam());
    const SendButton inner = std::get<1>(GetParam());
    std::string before, after;
    std::int64_t clickedAt = -1;
    vp.at(10, [&] {
        clickedAt = vp.clock().count();
        before = StateOf(*form);
        (Controls(*form).*inner.button)->click();
        after = StateOf(*form);
    });
    StepList steps = RunSend(vp, *form, outer.button);
    EXPECT_EQ(after, before);

    // The refusal is a sound at the click; without it the send went as
    // it goes undisturbed.
    const std::string refusal = "sound 16 0";
    const auto sounds = Events({Ev::Sound});
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.front().t, clickedAt);
    EXPECT_EQ(sounds.front().a, Recorded(platform::BoxIcon::Error));
    steps.erase(std::find(steps.begin(), steps.end(), refusal));

    VirtualPlatform quiet;
    TForm1 undisturbed(quiet.platform());
    EXPECT_EQ(steps, RunSend(quiet, undisturbed, outer.button));
}

INSTANTIATE_TEST_SUITE_P(EachPair, Refused,
                         ::testing::Combine(::testing::ValuesIn(SendButtons),
                                            ::testing::ValuesIn(SendButtons)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_then_" +
                                    std::get<1>(info.param).name;
                         });

using Guard = SendFixture;

TEST_F(Guard, OtherButtonsWorkInsideASend) {
    const struct {
        const char *name;
        Button button;
        std::function<bool(TForm1 &)> done;
    } cases[] = {
        {"stop", &Ui_TForm1::Button9,
         [](TForm1 &f) { return f.Core().telegram().TelegramState().StopFlag == 1; }},
        {"+5", &Ui_TForm1::Button1,
         [](TForm1 &f) { return f.Core().TimingSettings().DotLen == 55; }},
        {"reset", &Ui_TForm1::Button6,
         [](TForm1 &f) { return Controls(f).Memo2->Text().isEmpty(); }},
        {"open COM1", &Ui_TForm1::Button23,
         [](TForm1 &f) { return f.Core().port().PortOpen() == keyer::PortState::Open; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetText(QByteArray(1, E));
        bool done = false;
        std::int64_t clickedAt = -1;
        vp.at(vp.now() + 10, [&] {
            clickedAt = vp.clock().count();
            (Controls(*form).*c.button)->click();
            done = c.done(*form);
        });
        vp.clearTimeline();
        Controls(*form).Button5->click();
        EXPECT_TRUE(done);
        for (const Event &e : Events({Ev::Sound}))
            EXPECT_NE(e.t, clickedAt) << "refused";
    }
}

// Closing while a send runs: the window stays up, the send ends after the
// character being keyed, and the window closes when the send returns.
struct CloseCase {
    const char *name;
    Button button;
    int tones;
    StepList sounds;
};

class CloseDuring : public SendFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuring, TheSendEndsAfterItsCharacterThenTheWindowCloses) {
    const CloseCase &c = GetParam();
    SetText(QByteArray() + E + T + E);
    form->show();
    bool visibleAfterClose = false;
    vp.at(60, [this] { form->close(); });
    vp.at(150, [&] { visibleAfterClose = form->isVisible(); });
    (Controls(*form).*c.button)->click();
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(Tones(), c.tones);
    EXPECT_EQ(Steps(Events({Ev::Sound, Ev::Box})), c.sounds);
    EXPECT_FALSE(form->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Sends, CloseDuring,
    ::testing::Values(CloseCase{"SendOnce", &Ui_TForm1::Button5, 1, {}}, // no box: not sent whole
                      CloseCase{"Start", &Ui_TForm1::Button8, 1, {}},
                      CloseCase{"SingleStep", &Ui_TForm1::Button2, 1, {"sound 16 0"}}),
    [](const auto &info) { return std::string(info.param.name); });

// "Выход" during a send keeps its order: the send ends after its
// character, and only then is the edited text asked about; "Нет" leaves
// the window up and the send ended.
TEST_F(Guard, ExitDuringASendAsksOnceTheSendHasEnded) {
    SetText(QByteArray() + E + T + E);
    Controls(*form).Memo1->SetModified(true);
    form->show();
    vp.at(60, [this] { Controls(*form).N6->trigger(); });
    vp.onBox = [](const Event &) { return platform::BoxAnswer::No; };
    Controls(*form).Button8->click();
    EXPECT_EQ(Count(vp.timeline(), Ev::ToneOn), 1);
    const auto events = Events({Ev::ToneOn, Ev::Box});
    ASSERT_EQ(events.size(), 2u) << Dump();
    EXPECT_EQ(events[1].kind, Ev::Box);
    EXPECT_EQ(events[1].text, QStringLiteral(" Текущий текст не сохранен! Выйти? "));
    EXPECT_TRUE(events[1].owned);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Core().telegram().TelegramState().StopFlag, 0)
        << "ended by the close, not by Стоп";
}

TEST_F(Guard, CloseDuringTheEndBoxWaitsForTheSendToReturn) {
    SetText(QByteArray(1, E));
    form->show();
    vp.onBox = [this](const Event &) {
        form->close();
        EXPECT_TRUE(form->isVisible());
        return platform::BoxAnswer::Ok;
    };
    Controls(*form).Button5->click();
    EXPECT_EQ(Steps(Events({Ev::Sound, Ev::Box})), EndOfText);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Guard, CloseWhileIdleClosesAtOnce) {
    form->show();
    form->close();
    EXPECT_FALSE(form->isVisible());
}

} // namespace
} // namespace keyer_test
