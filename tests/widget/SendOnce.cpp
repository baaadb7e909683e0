// SPDX-License-Identifier: GPL-3.0-or-later
// "Передать": the whole text once, with the status panels, the echo, the
// character panel and the end sounds and box in their order, and what
// handlers run inside its pumps do to it.
#include <string>
#include <vector>

#include "tests/support/FormAccess.h"
#include "tests/support/SendSteps.h"

namespace keyer_test {
namespace {

using SendOnce = SendFixture;

struct EndCase {
    const char *name;
    QByteArray text;
    int tones;
    StepList shown;
    QByteArray echo;
};

class SendOnceEnd : public SendOnce, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SendOnceEnd, SendsTheTextAndMarksItsEnd) {
    const EndCase &c = GetParam();
    SetText(c.text);
    Controls(*form).Button5->click();
    EXPECT_EQ(Shown(), c.shown) << Dump();
    EXPECT_EQ(Tones(), c.tones);
    EXPECT_EQ(Controls(*form).Memo2->Text(), c.echo);
    const auto &s = form->Core().telegram().TelegramState();
    EXPECT_EQ(s.TextPos, c.text.size());
    EXPECT_EQ(s.TextLen, c.text.size());
    EXPECT_EQ(s.SentInText, c.text.size());
    EXPECT_EQ(s.Remaining, 0);
    EXPECT_EQ(Controls(*form).Panel6->Caption(), QString::number(c.text.size()));
    EXPECT_EQ(Controls(*form).Panel15->Caption(), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SendOnceEnd,
    // An empty text keys nothing and ends idle, without the end's sounds
    // and box: nothing was sent.
    ::testing::Values(EndCase{"Empty", "", 0, Join({Busy, Idle}), ""},
                      EndCase{"OneCharacter", QByteArray(1, E), 1,
                              Join({Busy, {"Panel15 1", "Panel15 0", "Panel7 Е"}, EndOfText, Idle}),
                              QByteArray(1, E)},
                      // The line break is two characters that key nothing; the echo shows
                      // it as a line end and an empty line.
                      EndCase{"TwoLines", QByteArray() + E + T + "\r\n" + E, 3,
                              Join({Busy,
                                    {"Panel15 5", "Panel15 4", "Panel7 Е", "Panel15 3", "Panel7 Т",
                                     "Panel15 2", "Panel7 <CR>", "Panel15 1", "Panel7 <LF>",
                                     "Panel15 0", "Panel7 Е"},
                                    EndOfText,
                                    Idle}),
                              QByteArray() + E + T + "\r\n\r\n" + E}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SendOnce, EachCharacterIsEchoedAfterItIsKeyed) {
    SetText(QByteArray() + E + T);
    std::vector<QByteArray> echo;
    vp.onPump = [&] { echo.push_back(Controls(*form).Memo2->Text()); };
    Controls(*form).Button5->click();
    // The first pump comes before the echo is cleared; the next four (the
    // loop's first, after the tone, after the gap, after the pattern) see
    // it empty while the first character is keyed; the fifth follows it.
    ASSERT_GE(echo.size(), 6u);
    EXPECT_EQ(echo[0], "Memo2\r\n");
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(echo[i], "") << i;
    EXPECT_EQ(echo[5], QByteArray(1, E));
}

// Words on two lines are keyed apart: the break keys a word's pause at its
// CR, and its LF keys nothing more.
TEST_F(SendOnce, ALineBreakKeysAWordPause) {
    SetText(QByteArray() + E + "\r\n" + T);
    Controls(*form).Button5->click();
    EXPECT_EQ(Steps(Events({Ev::ToneOn, Ev::Sleep})),
              (StepList{"tone 800 50", "sleep 50", "sleep 100", "sleep 200", "tone 800 150",
                        "sleep 50", "sleep 100"}));
}

TEST_F(SendOnce, RepeatedSendClearsTheEchoAndStartsFromTheFirstCharacter) {
    SetText(QByteArray() + E + T);
    Controls(*form).Button5->click();
    vp.clearTimeline();
    Controls(*form).Button5->click();
    EXPECT_EQ(Controls(*form).Memo2->Text(), QByteArray() + E + T);
    const auto tones = Events({Ev::ToneOn});
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(Length(tones[0]), std::chrono::milliseconds(50));
    EXPECT_EQ(Length(tones[1]), std::chrono::milliseconds(150));
}

TEST_F(SendOnce, StopOnlyColoursThePanelsAndTheSendGoesOn) {
    SetText(QByteArray() + E + T + E);
    vp.at(10, [this] { Controls(*form).Button9->click(); });
    Controls(*form).Button5->click();
    EXPECT_EQ(Tones(), 3);
    EXPECT_EQ(Shown(),
              Join({Busy,
                    {"Panel15 3"},
                    Idle,
                    {"Panel15 2", "Panel7 Е", "Panel15 1", "Panel7 Т", "Panel15 0", "Panel7 Е"},
                    EndOfText}))
        << Dump();
    // They were aqua already after the box: the stop had made them so.
    EXPECT_EQ(Controls(*form).Panel10->Color(), vcl::clAqua);
}

// A reset in a pump takes the position back to the start; the number of
// characters stays, so the send ends short of the end, without its box.
TEST_F(SendOnce, ResetInsideSendsTheSameCountFromTheStart) {
    SetText(QByteArray() + E + T + E + T);
    vp.at(10, [this] { Controls(*form).Button6->click(); }); // inside the first character
    Controls(*form).Button5->click();
    EXPECT_EQ(Tones(), 4);
    const auto tones = Events({Ev::ToneOn});
    EXPECT_EQ(Length(tones[1]), std::chrono::milliseconds(50)); // the first character again
    EXPECT_EQ(form->Core().telegram().TelegramState().TextPos, 3);
    EXPECT_TRUE(Events({Ev::Box}).empty());
    EXPECT_EQ(Controls(*form).Panel10->Color(), vcl::clRed);
    // The reset cleared the echo while the first character was keyed.
    EXPECT_EQ(Controls(*form).Memo2->Text(), QByteArray() + E + E + T + E);
}

TEST_F(SendOnce, WindowWorksWhileTheEndBoxIsOpen) {
    SetText(QByteArray(1, E));
    vp.onBox = [this](const Event &box) {
        EXPECT_FALSE(box.owned);
        Controls(*form).Button1->click(); // "+5"
        return platform::BoxAnswer::Ok;
    };
    Controls(*form).Button5->click();
    EXPECT_EQ(form->Core().TimingSettings().DotLen, 55);
    EXPECT_EQ(Controls(*form).Edit6->text(), "55");
}

// A text shortened or cleared under the send leaves the position past its
// end: the send ends there, idle, without keying a character of nowhere and
// without claiming the text was sent.
TEST_F(SendOnce, TextShortenedUnderTheSendEndsIt) {
    const struct {
        const char *name;
        QByteArray shortened;
        int tones;
    } cases[] = {
        {"cleared", "", 1},
        {"cut to one character", QByteArray(1, T), 1},
        {"cut to two characters", QByteArray() + T + T, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetText(QByteArray() + E + E + E + E);
        vp.clearTimeline();
        const auto shortened = c.shortened;
        vp.at(vp.now() + 10, [this, shortened] { SetText(shortened); });
        Controls(*form).Button5->click();
        EXPECT_EQ(Tones(), c.tones) << Dump();
        EXPECT_TRUE(Events({Ev::Box}).empty());
        EXPECT_TRUE(Events({Ev::Sound}).empty());
        EXPECT_EQ(Controls(*form).Panel10->Color(), vcl::clAqua);
        EXPECT_EQ(form->Core().telegram().TelegramState().TextPos, c.tones);
    }
}

} // namespace
} // namespace keyer_test
