// SPDX-License-Identifier: GPL-3.0-or-later
// The telegram's counters as the window's panels show them, the status
// colours and the two display steps of every character: the echo and the
// character panel. How the counters count is tested on the keyer alone
// (tests/unit/TelegramState.cpp).
#include <string>
#include <vector>

#include "tests/support/FormFixture.h"
#include "tests/support/Timeline.h"

#include <QTextBlock>

namespace keyer_test {
namespace {

using TelegramState = FormFixture;

TEST_F(TelegramState, ResetTakesTheLengthOfTheWholeText) {
    const struct {
        const char *name;
        QByteArray text;
        const char *length;
    } cases[] = {
        {"empty", "", "0"},
        {"line break counts two", "AB\r\nC", "5"},
        {"lone LF becomes a pair", "A\nB", "4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetText(c.text);
        keyer::TelegramStateT held = form->Core().telegram().values();
        held.TextPos = 3;
        held.SentInText = 7;
        form->Core().telegram().Restore(held);
        form->Core().ResetTelegram();
        EXPECT_EQ(Controls(*form).Panel6->Caption(), c.length);
        EXPECT_EQ(Controls(*form).Panel15->Caption(), c.length);
        EXPECT_EQ(form->Core().telegram().TelegramState().Remaining,
                  form->Core().telegram().TelegramState().TextLen);
        EXPECT_EQ(form->Core().telegram().TelegramState().TextPos, 3);
        EXPECT_EQ(form->Core().telegram().TelegramState().SentInText, 7);
    }
}

TEST_F(TelegramState, BusyAndIdleColourTheFivePanelsInOrder) {
    form->Core().telegram().ShowIdle();
    form->Core().telegram().ShowBusy();
    const std::vector<std::string> expected = {
        "Panel2 aqua", "Panel10 aqua", "Panel11 aqua", "Panel12 aqua", "Panel13 aqua",
        "Panel2 red",  "Panel10 red",  "Panel11 red",  "Panel12 red",  "Panel13 red",
    };
    EXPECT_EQ(Steps(Events({Ev::Colour})), expected);
}

TEST_F(TelegramState, EchoEndsALineAtCrAndAgainAtLf) {
    Controls(*form).Memo2->LinesClear();
    for (char b : QByteArray("AB\r\nC")) {
        form->Core().code().TakeChar(std::uint8_t(b));
        form->Core().sends().EchoCurChar();
    }
    EXPECT_EQ(Controls(*form).Memo2->Text(), QByteArray("AB\r\n\r\nC"));
    EXPECT_EQ(Controls(*form).Memo2->blockCount(), 3);
}

TEST_F(TelegramState, CharacterPanelShowsTheByteDecoded) {
    const struct {
        std::uint8_t byte;
        QString caption;
    } cases[] = {
        {'A', "A"},
        {0xC0, QString::fromUtf8("А")},
        {0xB8, QString::fromUtf8("ё")},
        {0xB9, QString::fromUtf8("№")},
        {'\r', "\r"},
    };
    for (const auto &c : cases) {
        form->Core().code().TakeChar(c.byte);
        form->Core().sends().ShowCurChar();
        EXPECT_EQ(Controls(*form).Panel7->Caption(), c.caption) << int(c.byte);
    }
}

QByteArray Every() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    return all;
}

// The echo keeps its newest 65,535 bytes, so a run of days neither slows
// down nor grows.
TEST_F(TelegramState, EchoKeepsOnlyItsNewest65535Bytes) {
    const struct {
        const char *name;
        QByteArray start; // what the echo holds first
        QByteArray echoed;
        QByteArray kept; // how the echo ends
        int size;
    } cases[] = {
        {"one byte in, one out", QByteArray(65535, 'x'), "A", QByteArray(65534, 'x') + "A", 65535},
        {"a break in drops two", QByteArray(65535, 'x'), "\r", QByteArray(65533, 'x') + "\r\n",
         65535},
        {"a break at the front goes whole", "\r\n" + QByteArray(65533, 'x'), "A",
         QByteArray(65533, 'x') + "A", 65534},
        {"below the limit nothing goes", "Memo2\r\n", "AB", "Memo2\r\nAB", 9},
        {"every byte", QByteArray(65535, 'x'), Every(), QByteArray(1, '\xFF'), 65535},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Controls(*form).Memo2->SetText(c.start);
        for (char b : c.echoed) {
            form->Core().code().TakeChar(std::uint8_t(b));
            form->Core().sends().EchoCurChar();
        }
        const QByteArray text = Controls(*form).Memo2->Text();
        EXPECT_EQ(text.size(), c.size);
        EXPECT_TRUE(text.endsWith(c.kept));
        EXPECT_EQ(Controls(*form).Memo2->document()->availableUndoSteps(), 0);
        // The text kept up along the way is the text the memo shows.
        emit Controls(*form).Memo2->document()->contentsChanged();
        EXPECT_EQ(Controls(*form).Memo2->Text(), text);
    }
}

// An echo line grows for as long as a text without line breaks is sent
// over and over. It is shown cut into display lines, so that the memo does
// not lay out the whole line again at every character, while its text
// stays exactly the bytes echoed.
TEST_F(TelegramState, ALongEchoLineIsShownInShortLinesAndKeepsItsBytes) {
    const struct {
        const char *name;
        QByteArray word;
        int repeats;
    } cases[] = {
        {"no blanks", QByteArray(1, '\xC5'), 300},
        {"words", "\xC5\xD2\xC5 ", 300},
        {"lines", "\xC5\xD2\xC5\r\n", 50},
        {"a full echo", "\xC5\xD2 \xC5\xC5\xD2\xD2 ", 7000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Controls(*form).Memo2->LinesClear();
        QByteArray sent;
        for (int i = 0; i < c.repeats; ++i)
            sent += c.word;
        for (char b : sent) {
            form->Core().code().TakeChar(std::uint8_t(b));
            form->Core().sends().EchoCurChar();
        }
        const QByteArray expected =
            TMemo::Normalised(sent.replace("\r\n", "\r\n\r\n")).right(65535);
        EXPECT_EQ(Controls(*form).Memo2->Text(), expected);
        int longest = 0;
        for (QTextBlock b = Controls(*form).Memo2->document()->begin(); b.isValid(); b = b.next())
            longest = std::max(longest, b.length() - 1);
        EXPECT_LE(longest, 128);
        // Read again from what the memo shows, the text is the same.
        emit Controls(*form).Memo2->document()->contentsChanged();
        EXPECT_EQ(Controls(*form).Memo2->Text(), expected);
    }
}

} // namespace
} // namespace keyer_test
