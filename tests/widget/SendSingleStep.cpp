// SPDX-License-Identifier: GPL-3.0-or-later
// "Прд.по симв.": one character per press, from wherever the last command
// left the position, with the selection in the text following it.
#include <string>
#include <vector>

#include "tests/support/FormAccess.h"
#include "tests/support/SendSteps.h"

namespace keyer_test {
namespace {

class SingleStep : public SendFixture {
  protected:
    // One press; what it keyed (tone lengths) and how long it took.
    struct Press {
        std::vector<std::int64_t> tones;
        std::int64_t took;
        bool sounded; // ended with the single-step sound
    };
    Press Step() {
        vp.clearTimeline();
        const std::int64_t start = vp.now();
        Controls(*form).Button2->click();
        Press p{{}, vp.now() - start, false};
        for (const Event &e : Events({Ev::ToneOn}))
            p.tones.push_back(e.b / 1000);
        const auto sounds = Events({Ev::Sound});
        p.sounded = sounds.size() == 1 && sounds.back().a == Recorded(platform::BoxIcon::Error);
        return p;
    }
    using Tones = std::vector<std::int64_t>;
};

TEST_F(SingleStep, WalksTheTextFromTheStartAndAgain) {
    SetText(QByteArray() + E + T + E);
    const struct {
        Tones tones;
        std::int64_t took;
        const char *remaining;
        std::uint16_t repeatCount;
    } presses[] = {
        {{50}, 200, "2", 0},
        {{150}, 300, "2", 0}, // each press reads the length afresh
        // The last character ends the pass: the pause, the count, and the
        // length read again for the next pass.
        {{50}, 1200, "3", 1},
        {{50}, 200, "2", 1},
    };
    int n = 0;
    for (const auto &expected : presses) {
        SCOPED_TRACE(++n);
        const Press p = Step();
        EXPECT_EQ(p.tones, expected.tones);
        EXPECT_EQ(p.took, expected.took);
        EXPECT_TRUE(p.sounded);
        EXPECT_EQ(Controls(*form).Panel15->Caption(), expected.remaining);
        EXPECT_EQ(form->Core().telegram().TelegramState().RepeatCount, expected.repeatCount);
    }
    // Only the end of the pass coloured the panels: aqua, then red again.
    EXPECT_EQ(Controls(*form).Panel10->Color(), vcl::clRed);
    EXPECT_EQ(Controls(*form).Memo2->Text(), QByteArray("Memo2\r\n") + E + T + E + E);
}

// The mark is not the operator's selection: that stays where it was.
TEST_F(SingleStep, AMarkShowsTheCharacterSent) {
    SetText(QByteArray() + E + "\r\n" + T);
    Controls(*form).Memo1->SetSel(4, 0);
    const struct {
        int start, length;
    } expected[] = {{0, 1}, {1, 2}, {1, 2}, {3, 1}}; // either byte of a break marks it
    for (const auto &mark : expected) {
        Step();
        EXPECT_EQ(Controls(*form).Memo1->MarkStart(), mark.start);
        EXPECT_EQ(Controls(*form).Memo1->MarkLength(), mark.length);
        EXPECT_EQ(Controls(*form).Memo1->SelStart(), 4);
        EXPECT_EQ(Controls(*form).Memo1->SelLength(), 0);
    }
}

TEST_F(SingleStep, GoesOnAfterAStopInMidText) {
    SetText(QByteArray() + E + T + E);
    vp.at(60, [this] { Controls(*form).Button9->click(); });
    Controls(*form).Button8->click();
    const Press p = Step();
    EXPECT_EQ(p.tones, Tones{150});
    EXPECT_EQ(Controls(*form).Panel15->Caption(), "2");
    EXPECT_EQ(form->Core().telegram().TelegramState().TextPos, 2);
}

// A complete "Передать" leaves the position at the end of the text: the
// next single step starts a new pass from the first character.
TEST_F(SingleStep, AfterACompleteSendOnceStartsFromTheFirstCharacter) {
    SetText(QByteArray() + E + T);
    Controls(*form).Button5->click();
    EXPECT_EQ(Step().tones, Tones{50});
    EXPECT_EQ(Controls(*form).Panel15->Caption(), "1");
    EXPECT_EQ(form->Core().telegram().TelegramState().TextPos, 1);
    const Press last = Step();
    EXPECT_EQ(last.tones, Tones{150});
    EXPECT_EQ(last.took, 300 + 1000); // the pass ends with its pause
    EXPECT_EQ(form->Core().telegram().TelegramState().TextPos, 0);
}

TEST_F(SingleStep, EmptyTextSendsNothing) {
    SetText("");
    const Press p = Step();
    EXPECT_TRUE(p.tones.empty());
    EXPECT_EQ(p.took, 0);
    EXPECT_TRUE(p.sounded);
    EXPECT_EQ(Controls(*form).Panel15->Caption(), "0");
    EXPECT_EQ(Controls(*form).Memo2->Text(), "Memo2\r\n");
    EXPECT_EQ(form->Core().telegram().TelegramState().TextPos, 0);
}

} // namespace
} // namespace keyer_test
