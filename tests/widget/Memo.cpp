// SPDX-License-Identifier: GPL-3.0-or-later
// Memo1 as the operator edits it: characters the code page lacks, the
// capacity, and byte positions across line breaks.
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>

#include "platform/OnAir.h"
#include "tests/support/FormFixture.h"

namespace keyer_test {
namespace {

// Drives the form's memos through real Qt key, clipboard and focus events and through their own
// calls, then compares the bytes they hold with what the widget displays. A test usually starts
// with StartWith, which loads bytes, puts the cursor at the end and clears the recorded timeline,
// so that beeps and error messages found later come from the edit under test. Text is counted in
// bytes, where a line break is CR and LF, while the Qt document counts it as one position; many
// expectations pin down that difference. The last test swaps in a queue for display changes, to
// separate what waits from what happens at once.
class MemoEdit : public FormFixture {
  protected:
    TMemo &memo() { return *Controls(*form).Memo1; }

    // Delivers a key press synchronously, so the edit is finished on return. No release follows,
    // and no modifier is held; a test that needs one builds its own event.
    void Type(Qt::Key key, const QString &text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&memo(), &press);
    }

    void Paste(const QString &text) {
        QGuiApplication::clipboard()->setText(text);
        memo().paste();
    }

    // Starts from `bytes` with the cursor at the end.
    void StartWith(const QByteArray &bytes) {
        // The order matters: loading may itself record events, so the timeline is cleared last.
        SetText(bytes);
        memo().moveCursor(QTextCursor::End);
        vp.clearTimeline();
    }

    size_t ErrorBeeps() const {
        size_t n = 0;
        // The comparison adds 0 or 1, so sounds with another icon leave the count unchanged.
        for (const Event &e : Events({Ev::Sound}))
            n += e.a == Recorded(platform::BoxIcon::Error);
        return n;
    }
};

TEST_F(MemoEdit, TypedCharactersTheCodePageLacksBecomeQuestionMarks) {
    const struct {
        Qt::Key key;
        QString typed;
        QByteArray byte;
    } rows[] = {
        {Qt::Key_Udiaeresis, QStringLiteral("ü"), "?"},
        {Qt::Key_unknown, QStringLiteral("ā"), "?"},
        {Qt::Key_unknown, QStringLiteral("€"), "\x88"},
        {Qt::Key_unknown, QStringLiteral("Ж"), "\xC6"},
        {Qt::Key_unknown, QString(QChar(0xA0)), "\xA0"},
    };
    // The text is reloaded for each row, so the expected result is two known bytes plus one. The
    // last three rows are characters that do have a byte, showing that the question mark is not
    // applied to everything outside ASCII.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        StartWith("ab");
        Type(row.key, row.typed);
        EXPECT_EQ(memo().Text(), "ab" + row.byte);
        // The memo shows what its bytes say, so positions agree.
        EXPECT_EQ(memo().toPlainText().size(), 3);
        EXPECT_TRUE(memo().Modified());
    }
}

TEST_F(MemoEdit, EnterBreaksTheLineWhateverModifiersAreHeld) {
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        StartWith("ab");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, mods, QStringLiteral("\r"));
        QCoreApplication::sendEvent(&memo(), &press);
        // A further character shows that the cursor has moved past the break: it must land after
        // the LF.
        Type(Qt::Key_C, QStringLiteral("c"));
        EXPECT_EQ(memo().Text(), QByteArray("ab\r\nc"));
        // Qt's text editors normally turn Shift+Enter into a line separator inside the same block.
        // Two blocks prove that a real paragraph break was made.
        EXPECT_EQ(memo().document()->blockCount(), 2);
    }
}

TEST_F(MemoEdit, TheSelectionAndTheMarkShowOnlyWithTheFocus) {
    StartWith("abc");
    // The selection covers "b" and the mark below covers "c", so one cannot be mistaken for the
    // other.
    memo().SetSel(1, 1);
    // Hidden means painted in the ordinary text and background colours; the selection itself still
    // exists.
    const auto hidden = [&] {
        const QPalette p = memo().palette();
        return p.color(QPalette::Highlight) == p.color(QPalette::Base) &&
               p.color(QPalette::HighlightedText) == p.color(QPalette::Text);
    };
    // The mark of the character being sent shows as the selection does.
    memo().MarkSent(2, 1);
    const auto marked = [&] {
        const auto marks = memo().extraSelections();
        return marks.size() == 1 && marks[0].cursor.selectedText() == QStringLiteral("c");
    };
    // Without the focus, in the design's colours too.
    EXPECT_TRUE(hidden());
    EXPECT_TRUE(memo().extraSelections().isEmpty());
    // The focus event is sent directly, so the result does not depend on the window system
    // activating the form.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&memo(), &in);
    EXPECT_FALSE(hidden());
    EXPECT_TRUE(marked());
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&memo(), &out);
    EXPECT_TRUE(hidden());
    EXPECT_TRUE(memo().extraSelections().isEmpty());
    // Gaining and losing the focus changed the display alone: the selection is still the one byte
    // at 1.
    EXPECT_EQ(memo().SelStart(), 1);
    EXPECT_EQ(memo().SelLength(), 1);
}

TEST_F(MemoEdit, PastedTextTakesTheCodePageAndCrLfLineBreaks) {
    StartWith("");
    // Four spellings of a line break are mixed here: LF, CR LF, CR and the Unicode line separator.
    // Each must become one CR LF, and the existing pair must not be doubled.
    Paste(QStringLiteral("a\nü\r\nb\rc") + QChar(QChar::LineSeparator) + QStringLiteral("d"));
    EXPECT_EQ(memo().Text(), QByteArray("a\r\n?\r\nb\r\nc\r\nd"));
    // Replacing a character with a question mark is not treated as an error.
    EXPECT_EQ(ErrorBeeps(), 0u);
}

// A cut paste beeps and says, once, how much went in.
TEST_F(MemoEdit, PastingPastTheCapacityKeepsWhatFitsAndSaysSo) {
    const QByteArray x = "x";
    // The capacity is 65535 bytes. With 65530 present, five of ten pasted characters fit. With
    // 65534 present, a leading line break needs two bytes, so nothing goes in, not even the "ab"
    // after it. A selection is replaced, so its bytes count as free room.
    const struct {
        const char *name;
        QByteArray before;
        int selectBack; // characters selected before the cursor
        QString pasted;
        QByteArray after;
        size_t beeps;
    } rows[] = {
        {"fits", x.repeated(65530), 0, QStringLiteral("abcde"), x.repeated(65530) + "abcde", 0},
        {"cut", x.repeated(65530), 0, QStringLiteral("abcdefghij"), x.repeated(65530) + "abcde", 1},
        {"no room for a line break", x.repeated(65534), 0, QStringLiteral("\nab"),
         x.repeated(65534), 1},
        {"a selection makes room", x.repeated(65535), 3, QStringLiteral("abcdef"),
         x.repeated(65532) + "abc", 1},
        {"a hundred thousand", "", 0, QString(100000, QLatin1Char('y')), QByteArray(65535, 'y'), 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        StartWith(row.before);
        memo().moveCursor(QTextCursor::End);
        QTextCursor c = memo().textCursor();
        // With selectBack at 0 the anchor and cursor coincide, leaving no selection.
        c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, row.selectBack);
        memo().setTextCursor(c);
        Paste(row.pasted);
        EXPECT_EQ(memo().Text(), row.after);
        EXPECT_EQ(ErrorBeeps(), row.beeps) << Dump();
        const auto errors = Events({Ev::Error});
        // A row's beep count is also its count of error messages. This has to be an assertion
        // because errors[0] is read below.
        ASSERT_EQ(errors.size(), row.beeps) << Dump();
        if (row.beeps) {
            // The message counts bytes, so a pasted LF counts twice: "\nab" is offered as 4.
            const int offered = int(row.pasted.size() + row.pasted.count(QLatin1Char('\n')));
            // The selected bytes are gone before the paste is counted: 65535 - (65535 - 3) gives 3
            // kept.
            const int kept = int(row.after.size() - (row.before.size() - row.selectBack));
            for (const QString &part : {QStringLiteral("не поместился"), QString::number(offered),
                                        QString::number(kept), QStringLiteral("65535")}) {
                EXPECT_TRUE(errors[0].text.contains(part))
                    << part.toStdString() << " not in " << errors[0].text.toStdString();
            }
        }
    }
}

TEST_F(MemoEdit, TypingPastTheCapacityIsRefusedWithABeep) {
    const QByteArray x = "x";
    // Enter goes in whole or not at all: at 65534 bytes it would reach 65536 and is refused
    // without leaving a lone CR, while at 65533 it fills the memo exactly.
    const struct {
        const char *name;
        QByteArray before;
        Qt::Key key;
        QString text;
        QByteArray after;
        size_t beeps;
    } rows[] = {
        {"last byte", x.repeated(65534), Qt::Key_A, QStringLiteral("a"), x.repeated(65534) + "a",
         0},
        {"full", x.repeated(65535), Qt::Key_A, QStringLiteral("a"), x.repeated(65535), 1},
        {"Enter needs two bytes", x.repeated(65534), Qt::Key_Return, QStringLiteral("\r"),
         x.repeated(65534), 1},
        {"Enter", x.repeated(65533), Qt::Key_Return, QStringLiteral("\r"),
         x.repeated(65533) + "\r\n", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        StartWith(row.before);
        Type(row.key, row.text);
        EXPECT_EQ(memo().Text(), row.after);
        EXPECT_EQ(ErrorBeeps(), row.beeps) << Dump();
    }
}

TEST_F(MemoEdit, SelectionsCountBytesAcrossLineBreaks) {
    // Offsets in the text below are A 0, B 1, CR 2, LF 3, C 4, CR 5, LF 6, CR 7, LF 8, D 9.
    // Selecting either half of a pair widens to both bytes, so (3, 1) reads back as (2, 2).
    const struct {
        int start, length;
        QString shown; // the memo's selected text
        int selStart, selLength;
    } rows[] = {
        {0, 1, QStringLiteral("A"), 0, 1},
        {2, 1, QString(QChar::ParagraphSeparator), 2, 2}, // CR
        {3, 1, QString(QChar::ParagraphSeparator), 2, 2}, // LF
        {4, 1, QStringLiteral("C"), 4, 1},
        {8, 1, QString(QChar::ParagraphSeparator), 7, 2}, // LF of the second of two breaks in a row
        {9, 1, QStringLiteral("D"), 9, 1},
        {10, 1, QString(), 10, 0}, // past the end
        {0, 10,
         QStringLiteral("AB") + QChar(QChar::ParagraphSeparator) + QStringLiteral("C") +
             QChar(QChar::ParagraphSeparator) + QChar(QChar::ParagraphSeparator) +
             QStringLiteral("D"),
         0, 10},
    };
    StartWith("AB\r\nC\r\n\r\nD");
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.start << "," << row.length);
        memo().SetSel(row.start, row.length);
        EXPECT_EQ(memo().textCursor().selectedText(), row.shown);
        EXPECT_EQ(memo().SelStart(), row.selStart);
        EXPECT_EQ(memo().SelLength(), row.selLength);
    }
}

// The echo is shown in display lines of 64 to 128 characters; a copy gives
// the echoed bytes, with no line break the telegram did not have.
TEST_F(MemoEdit, CopyingFromTheEchoGivesExactlyTheEchoedText) {
    TMemo &echo = *Controls(*form).Memo2;
    QByteArray sent;
    for (int word = 0; word < 30; ++word)
        sent += QByteArray(word % 7 + 3, char('a' + word % 26)) + ' ';
    // The run of 300 has no space in it, so it must be cut inside a word; the CR LF is a break
    // that belongs to the text and must survive the copy.
    sent += QByteArray(300, 'z') + "\r\n" + QByteArray(150, 'q');
    echo.LinesClear();
    for (char b : sent)
        echo.AppendByte(static_cast<unsigned char>(b));
    // Uncut, the echo would have three blocks, and the copies below would prove nothing about
    // display lines.
    ASSERT_GT(echo.document()->blockCount(), 6) << "the echo is not cut into display lines";
    // The echo shows the CR and the LF each as a line end.
    ASSERT_EQ(echo.Text(), QByteArray(sent).replace("\r\n", "\r\n\r\n"));
    // The bytes are ASCII, so Latin-1 decoding keeps one character per byte. Copied text has LF
    // where the memo's bytes have CR LF.
    QString expected = QString::fromLatin1(echo.Text());
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    echo.selectAll();
    echo.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected.toStdString());

    // A selection that starts and ends inside display lines.
    echo.SetSel(100, 300);
    echo.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              expected.mid(100, 300).toStdString());
}

TEST_F(MemoEdit, TheEchoKeepsItsNewestCharactersInView) {
    TMemo &echo = *Controls(*form).Memo2;
    form->show();
    echo.LinesClear();
    // The operator's caret at the start does not hold the view there.
    echo.moveCursor(QTextCursor::Start);
    for (int k = 0; k < 400; ++k)
        echo.AppendByte(static_cast<unsigned char>(k % 9 == 8 ? ' ' : 'a' + k % 26));
    QCoreApplication::processEvents();
    QScrollBar *bar = echo.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the echo outgrew its field";
    EXPECT_EQ(bar->value(), bar->maximum());
    QTextCursor newest(echo.document());
    newest.movePosition(QTextCursor::End);
    EXPECT_TRUE(echo.viewport()->rect().contains(echo.cursorRect(newest).center()))
        << "the newest character is out of view";
}

TEST_F(MemoEdit, DroppingTheFrontKeepsTheNewestBytesAndWholeLineBreaks) {
    // Keeping 3 bytes of "ab\r\ncd" would start at the LF; half a break is not kept, so 2 bytes
    // remain. Keeping 4 retains the whole pair, and a limit above the size changes nothing.
    const struct {
        QByteArray before;
        int keep;
        QByteArray after;
    } rows[] = {
        {"abcdef", 10, "abcdef"},  {"abcdef", 4, "cdef"}, {"ab\r\ncd", 3, "cd"},
        {"ab\r\ncd", 4, "\r\ncd"}, {"ab\r\ncd", 0, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.before.toStdString() + " " + std::to_string(row.keep));
        StartWith(row.before);
        memo().DropFrontBeyond(row.keep);
        EXPECT_EQ(memo().Text(), row.after);
    }
}

TEST_F(MemoEdit, TheProgramsOwnTextIsNotModifiedButAnEditIs) {
    EXPECT_FALSE(memo().Modified()) << "start-up text";
    Type(Qt::Key_A, QStringLiteral("a"));
    EXPECT_TRUE(memo().Modified());
    SetText("loaded");
    EXPECT_FALSE(memo().Modified());
    memo().AppendByte('!');
    EXPECT_EQ(memo().Text(), QByteArray("loaded!"));
}

// A platform that keys ahead of the air: every change waits until the test
// lets it through.
class HeldChanges final : public platform::OnAir {
  public:
    HeldChanges() { platform::ShowKeyingWith(this); }
    ~HeldChanges() override { platform::ShowKeyingWith(nullptr); }
    void Show(QWidget &, const char *, std::function<void()> change) override {
        held.push_back(std::move(change));
    }
    void LetThrough() {
        for (auto &change : std::exchange(held, {}))
            change();
    }
    std::vector<std::function<void()>> held;
};

TEST_F(MemoEdit, TheEchoAndTheMarkWaitForTheAirButTheTextToSendDoesNot) {
    TMemo &echo = *Controls(*form).Memo2;
    echo.LinesClear();
    echo.AppendByte('a');
    StartWith("xyz");
    const QString caption = Controls(*form).Panel7->Caption();
    // Created after the set-up, so the "a" in the echo and the memo's text are already in place
    // and not held.
    HeldChanges air;
    echo.AppendByte('b');
    echo.LinesClear();
    echo.AppendByte('c');
    memo().MarkSent(1, 1);
    Controls(*form).Panel7->SetCaption(QStringLiteral("Ц"));
    EXPECT_EQ(echo.Text(), QByteArray("a")) << "nothing of it shows before its moment";
    EXPECT_EQ(Controls(*form).Panel7->Caption(), caption);
    // The operator types before the mark shows: it stays on its character.
    memo().moveCursor(QTextCursor::Start);
    // The mark was requested for "y" at 1; inserting "w" in front moves "y" to 2, where the mark
    // must appear once let through.
    Type(Qt::Key_W, QStringLiteral("w"));
    air.LetThrough();
    // Had the clear run at once and the appends later, the echo would read "bc".
    EXPECT_EQ(echo.Text(), QByteArray("c")) << "the echo's clear in its place among its appends";
    EXPECT_EQ(Controls(*form).Panel7->Caption(), QStringLiteral("Ц"));
    EXPECT_EQ(memo().MarkStart(), 2);
    EXPECT_EQ(memo().MarkLength(), 1);
    // The text to send is read again as soon as it is cleared.
    memo().LinesClear();
    // LetThrough emptied the list, so an entry here could only come from this clear.
    EXPECT_TRUE(air.held.empty());
    EXPECT_EQ(memo().Text(), QByteArray());
}

} // namespace
} // namespace keyer_test
