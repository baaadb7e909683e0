// SPDX-License-Identifier: GPL-3.0-or-later
// The open, save as and clear commands through the virtual platform, with
// real files in a scratch folder.
#include <csignal>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include "platform/linux/DiskFiles.h"
#include "tests/support/FormFixture.h"

namespace keyer_test {
namespace {

// Fires the open, save as and clear commands on a real form whose dialogs and message boxes are
// answered by the virtual platform, while the file bytes pass through the real disk backend. A
// test sets up the memo, clears the timeline, queues a file name in vp.openAnswers or
// vp.saveAnswers and fires a command. It then checks the memo's text and modified flag, the two
// telegram panels and the recorded boxes and errors. A dialog uses up the name it takes, and one
// that finds none queued counts as cancelled. The timeline has to be cleared before the command
// wherever events are counted, or those of the previous row would be counted too.
const QString Notebook = QStringLiteral("Мой блокнот");
const QString OpenWarning =
    QStringLiteral("Предупреждение! Текущий текст не сохранен! Для сохранения нажмите \"Нет\" и "
                   "сохраните текущий текст!");
// Ends in "текущий.." where the open warning ends in "текущий текст!". The tests compare the whole
// message, so the two cannot share one constant.
const QString ClearWarning = QStringLiteral(
    "Предупреждение! Текущий текст не сохранен! Для сохранения нажмите \"Нет\" и сохраните "
    "текущий..");

// The disk and the scratch folder belong to this class, so they are destroyed before the members
// of the base fixture. Nothing may reach for a file through vp once that teardown has begun.
class TextCommands : public FormFixture {
  protected:
    TextCommands() { vp.disk = &disk; }

    QString Path(const QString &name) const { return dir.filePath(name); }

    // Replaces a file of the same name, which lets the table tests reuse "in.txt" for each row.
    // The QFile closes as the function returns, so the bytes are on disk before a command opens
    // the file.
    QString WriteFile(const QString &name, const QByteArray &bytes) const {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // A file that cannot be opened gives nullopt, an empty one an empty array. A comparison with
    // the expected bytes therefore fails for a missing file even when those bytes are empty.
    static std::optional<QByteArray> ReadFile(const QString &path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        return f.readAll();
    }

    // The operator types one character into Memo1.
    void TypeIntoMemo() {
        // sendEvent delivers the key before it returns, so the text and its modified flag have
        // changed by the next statement. SetText alone leaves the memo unmodified.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(Controls(*form).Memo1, &key);
    }

    // A text whose length the telegram panels show, then an edit that they
    // do not show yet: a command that resets the telegram shows 4.
    void EditedTextWithStalePanels() {
        // The panels tell afterwards what a command did: 3 means the telegram was not reset, 4
        // that it was reset with this text kept ("ABC" and the typed x), and another number that
        // it was reset with a loaded text.
        SetText("ABC");
        form->Core().ResetTelegram();
        TypeIntoMemo();
        ASSERT_TRUE(Controls(*form).Memo1->Modified());
    }

    QStringList Panels() const {
        return {Controls(*form).Panel6->Caption(), Controls(*form).Panel15->Caption()};
    }

    std::vector<Event> Errors() const { return Events({Ev::Error}); }
    // A named pipe that no one writes to or reads from.
    QString MakePipe(const QString &name) const {
        // mkfifo fails when the name is taken, so a test can make a pipe of a given name only
        // once.
        EXPECT_EQ(::mkfifo(QFile::encodeName(Path(name)).constData(), 0600), 0);
        return Path(name);
    }

    QTemporaryDir dir;
    platform::linux_backend::DiskFiles disk;
};

struct Command {
    const char *name;
    // Null for the clear command, which hangs on a menu opening and not on an action; Fire
    // branches on it.
    QAction *Ui_TForm1::*item;
    const QString *warning;
};
const Command OpenCommands[] = {{"N2", &Ui_TForm1::N2, &OpenWarning},
                                {"N7", &Ui_TForm1::N7, &OpenWarning}};

void Fire(TForm1 &form, const Command &c) {
    if (c.item) {
        (Controls(form).*c.item)->trigger();
    } else {
        // The blank menu's drop-down opening.
        Controls(form).N3->popup(QPoint(0, 0));
        // popup returns without waiting for a choice. The menu is closed again so that a later
        // Fire can open it anew.
        Controls(form).N3->hide();
    }
}

const Command Clear{"N3", nullptr, &ClearWarning};
const Command WarningCommands[] = {OpenCommands[0], OpenCommands[1], Clear};

// ---- the file format

struct FormatRow {
    const char *name;
    QByteArray file;
    QByteArray memo;  // Memo1's text after opening the file
    QByteArray saved; // what save as then writes
    int errors;       // error boxes: a refused file, a text cut at a zero byte
};

// The counter is an int because it has to reach 256. Byte value i lands at index i - 1, which
// AllBytesInMemo relies on.
QByteArray AllBytes() {
    QByteArray b;
    for (int i = 1; i < 256; ++i)
        b.append(static_cast<char>(i));
    return b;
}

// Bytes 1..255 with the lone LF (0A) and the lone CR (0D) each a CR LF.
QByteArray AllBytesInMemo() {
    QByteArray b = AllBytes();
    // The later byte is replaced first. Each replacement makes the array one longer, so doing 0A
    // first would move 0D from index 0C to 0D and this line would hit the wrong byte. The result
    // is 257 bytes long.
    b.replace(0x0C, 1, "\r\n"); // 0D
    b.replace(0x09, 1, "\r\n"); // 0A
    return b;
}

const QByteArray Start = "Memo1\r\n";
// 65533 + 2 = 65535 bytes, the longest text that still loads.
const QByteArray Full = QByteArray(65533, 'x') + "\r\n";
// Only 65535 bytes on disk, but the lone LF becomes CR LF in the memo and makes it 65536, one too
// many. The limit applies to the converted text, not just to the file.
const QByteArray OverFull = QByteArray(65534, 'x') + "\n";

TEST_F(TextCommands, FilesLoadAndSaveInTheMemosForm) {
    using B = QByteArray;
    // "CR CR LF" is a lone CR followed by a pair, hence two breaks. The row with a zero byte
    // passes its length, 6, because a QByteArray built from a plain literal stops at the first
    // zero.
    const FormatRow rows[] = {
        {"LF only", B("one\ntwo\n"), B("one\r\ntwo\r\n"), B("one\r\ntwo\r\n"), 0},
        {"lone CR", B("one\rtwo"), B("one\r\ntwo"), B("one\r\ntwo"), 0},
        {"LF CR is two breaks", B("a\n\rb"), B("a\r\n\r\nb"), B("a\r\n\r\nb"), 0},
        {"CR LF", B("a\r\nb\r\n"), B("a\r\nb\r\n"), B("a\r\nb\r\n"), 0},
        {"CR CR LF", B("a\r\r\nb"), B("a\r\n\r\nb"), B("a\r\n\r\nb"), 0},
        {"zero byte in the middle", B("ab\0\ncd", 6), B("ab"), B("ab"), 1},
        {"empty file", B(), B(), B(), 0},
        {"every byte 1..255", AllBytes(), AllBytesInMemo(), AllBytesInMemo(), 0},
        {"exactly 65535 bytes", Full, Full, Full, 0},
        {"65536 bytes after its LF", OverFull, Start, Start, 1},
    };
    for (const FormatRow &row : rows) {
        SCOPED_TRACE(row.name);
        // Gives each row the same unmodified text, so no warning comes up and a refused file shows
        // as Start left in place.
        SetText(Start);
        vp.clearTimeline();
        vp.openAnswers = {WriteFile(QStringLiteral("in.txt"), row.file)};
        Controls(*form).N2->trigger();
        EXPECT_EQ(Controls(*form).Memo1->Text(), row.memo);
        EXPECT_FALSE(Controls(*form).Memo1->Modified());
        EXPECT_EQ(Errors().size(), std::size_t(row.errors)) << Dump();

        vp.saveAnswers = {Path(QStringLiteral("out.txt"))};
        Controls(*form).N4->trigger();
        // After a refused file this is Start again, since save as writes whatever the memo holds.
        EXPECT_EQ(ReadFile(Path(QStringLiteral("out.txt"))), row.saved);
    }
}

// A UTF-8 file is turned into Windows-1251 and the operator is told so;
// one with a character that code page lacks is refused, naming it. A zero
// byte cuts the text with a message that says where.
TEST_F(TextCommands, UnicodeFilesAndZeroBytesAreToldOf) {
    const QByteArray paris = "\xCF\xC0\xD0\xC8\xC6 \xCC\xCE\xD1\xCA\xC2\xC0"; // ПАРИЖ МОСКВА
    const struct {
        const char *name;
        QByteArray file;
        QByteArray memo; // empty: the file is refused
        QStringList told;
        bool error;
    } rows[] = {
        {"Windows-1251", paris, paris, {}, false},
        {"ASCII only", "SOS 73\n", "SOS 73\r\n", {}, false},
        {"UTF-8",
         QString::fromUtf8("ПАРИЖ МОСКВА").toUtf8(),
         paris,
         {"UTF-8", "Windows-1251"},
         false},
        {"UTF-8 with its byte-order mark and signs",
         "\xEF\xBB\xBF" + QStringLiteral("№ 5 — «Ёж» €\n").toUtf8(),
         "\xB9 5 \x97 \xAB\xA8\xE6\xBB \x88\r\n",
         {"UTF-8"},
         false},
        {"UTF-8 without Windows-1251",
         QStringLiteral("ПАРИЖ\nMünchen").toUtf8(),
         {},
         {"«ü»", "U+00FC", "строка 2"},
         true},
        {"UTF-8 beyond 16 bits", QStringLiteral("73 \U0001F600").toUtf8(), {}, {"U+1F600"}, true},
        {"a zero byte", QByteArray("AB\0CD", 5), "AB", {"нулевой байт", "байт 3"}, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SetText(Start);
        vp.clearTimeline();
        const QString file = WriteFile(QStringLiteral("in.txt"), row.file);
        vp.openAnswers = {file};
        Controls(*form).N2->trigger();
        EXPECT_EQ(Controls(*form).Memo1->Text(), row.memo.isEmpty() ? Start : row.memo);
        const auto told = Events({Ev::Box, Ev::Error});
        if (row.told.isEmpty()) {
            EXPECT_TRUE(told.empty()) << Dump();
            continue;
        }
        ASSERT_EQ(told.size(), 1u) << Dump();
        // A converted file is reported in an ordinary box, a refused or a cut one as an error. The
        // cut text is loaded all the same.
        EXPECT_EQ(told[0].kind, row.error ? Ev::Error : Ev::Box);
        EXPECT_TRUE(told[0].owned);
        EXPECT_TRUE(told[0].text.contains(file)) << told[0].text.toStdString();
        for (const QString &part : row.told)
            EXPECT_TRUE(told[0].text.contains(part)) << told[0].text.toStdString();
    }
}

// ---- the unsaved-text warnings

TEST_F(TextCommands, NoToTheWarningLeavesEverythingAsItWas) {
    for (const Command &c : WarningCommands) {
        SCOPED_TRACE(c.name);
        EditedTextWithStalePanels();
        const QByteArray text = Controls(*form).Memo1->Text();
        vp.clearTimeline();
        vp.openAnswers = {WriteFile(QStringLiteral("a.txt"), "file")};
        vp.onBox = [](const Event &) { return platform::BoxAnswer::No; };
        Fire(*form, c);

        const auto boxes = Events({Ev::Box});
        ASSERT_EQ(boxes.size(), 1u) << Dump();
        EXPECT_EQ(boxes[0].text, *c.warning);
        EXPECT_EQ(boxes[0].caption, Notebook);
        EXPECT_EQ(boxes[0].a, Recorded(platform::BoxButtons::YesNo, platform::BoxIcon::Warning));
        EXPECT_TRUE(boxes[0].owned);
        EXPECT_TRUE(Events({Ev::Dialog, Ev::Error}).empty()) << Dump();
        // The name is still queued, so no open dialog asked for it.
        EXPECT_EQ(vp.openAnswers.size(), 1u);
        EXPECT_EQ(Controls(*form).Memo1->Text(), text);
        EXPECT_TRUE(Controls(*form).Memo1->Modified());
        EXPECT_EQ(Panels(), QStringList({"3", "3"}));
    }
}

// onBox is not set here, and the warning then counts as answered with Yes.
TEST_F(TextCommands, YesToTheOpenWarningLoadsTheFileAndResetsTheTelegram) {
    for (const Command &c : OpenCommands) {
        SCOPED_TRACE(c.name);
        EditedTextWithStalePanels();
        vp.clearTimeline();
        vp.openAnswers = {WriteFile(QStringLiteral("a.txt"), "Hello\n")};
        Fire(*form, c);
        EXPECT_EQ(Events({Ev::Box}).size(), 1u);
        EXPECT_EQ(Events({Ev::Dialog}).size(), 1u);
        EXPECT_EQ(Controls(*form).Memo1->Text(), QByteArray("Hello\r\n"));
        EXPECT_FALSE(Controls(*form).Memo1->Modified());
        // "Hello" and its CR LF make 7 bytes.
        EXPECT_EQ(Panels(), QStringList({"7", "7"}));
    }
}

TEST_F(TextCommands, YesToTheClearWarningEmptiesTheTextButNotThePanels) {
    EditedTextWithStalePanels();
    Fire(*form, Clear);
    EXPECT_EQ(Events({Ev::Box}).size(), 1u);
    EXPECT_EQ(Controls(*form).Memo1->Text(), QByteArray());
    EXPECT_FALSE(Controls(*form).Memo1->Modified());
    // Clearing does not reset the telegram: the panels keep 3, although the text is now empty.
    EXPECT_EQ(Panels(), QStringList({"3", "3"}));
}

TEST_F(TextCommands, UnmodifiedTextIsDroppedWithoutAQuestion) {
    ASSERT_FALSE(Controls(*form).Memo1->Modified()) << "the start-up text";
    vp.openAnswers = {WriteFile(QStringLiteral("a.txt"), "AB")};
    Controls(*form).N7->trigger();
    ASSERT_EQ(Controls(*form).Memo1->Text(), QByteArray("AB"));
    ASSERT_FALSE(Controls(*form).Memo1->Modified()) << "a loaded file";
    Fire(*form, Clear);
    EXPECT_EQ(Controls(*form).Memo1->Text(), QByteArray());
    // The text checks alone would miss a needless question, because it would be answered with Yes.
    // The timeline is not cleared in this test, so the count covers both commands.
    EXPECT_TRUE(Events({Ev::Box}).empty()) << Dump();
}

TEST_F(TextCommands, CancelledOpenKeepsTheTextAndRefreshesTheTelegramPanels) {
    for (const Command &c : OpenCommands) {
        SCOPED_TRACE(c.name);
        EditedTextWithStalePanels();
        const QByteArray text = Controls(*form).Memo1->Text();
        vp.clearTimeline();
        // No name is queued: the warning gets its Yes, then the dialog is cancelled.
        Fire(*form, c);
        EXPECT_EQ(Events({Ev::Dialog}).size(), 1u);
        EXPECT_EQ(Controls(*form).Memo1->Text(), text);
        EXPECT_TRUE(Controls(*form).Memo1->Modified());
        EXPECT_EQ(Panels(), QStringList({"4", "4"}));
    }
}

// ---- save as

// A saved text has nothing left to lose: the next clear asks nothing.
TEST_F(TextCommands, SaveAsWritesTheTextAndMarksItSaved) {
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "not edited");
        SetText("old\r\n");
        if (edited) TypeIntoMemo();
        // Longer than the text saved over it, so any leftover of the old contents would show in
        // the comparison.
        const QString target = WriteFile(QStringLiteral("t.txt"), "previous contents");
        vp.saveAnswers = {target};
        Controls(*form).N4->trigger();
        EXPECT_EQ(ReadFile(target), Controls(*form).Memo1->Text());
        EXPECT_FALSE(Controls(*form).Memo1->Modified());
        vp.clearTimeline();
        // Should a box appear after all, No would also keep the text, and both checks below would
        // fail.
        vp.onBox = [](const Event &) { return platform::BoxAnswer::No; };
        Fire(*form, Clear);
        EXPECT_TRUE(Events({Ev::Box}).empty()) << Dump();
        EXPECT_EQ(Controls(*form).Memo1->Text(), QByteArray());
    }
}

TEST_F(TextCommands, EachDialogOffersItsOwnLastNameAndFilter) {
    const QString in = WriteFile(QStringLiteral("in.txt"), "x");
    const QString out = Path(QStringLiteral("out.txt"));
    vp.openAnswers = {in};
    Controls(*form).N2->trigger();
    vp.saveAnswers = {out};
    Controls(*form).N4->trigger();
    Controls(*form).N7->trigger(); // cancelled
    // N7 offers the name N2 opened, not the one saved since: the two open commands share a last
    // name, and save as has its own.
    EXPECT_EQ(vp.openOffered, in);
    Controls(*form).N4->trigger(); // cancelled: writes nothing
    EXPECT_EQ(vp.saveOffered, out);

    const auto dialogs = Events({Ev::Dialog});
    ASSERT_EQ(dialogs.size(), 4u);
    for (const Event &d : dialogs) {
        // The filters of the two kinds of dialog differ by one space after the bar.
        EXPECT_EQ(d.text,
                  d.a == 1 ? QStringLiteral("Все файлы|*.*") : QStringLiteral("Все файлы| *.*"));
    }
    EXPECT_TRUE(Errors().empty()) << Dump();
}

// ---- failures

TEST_F(TextCommands, AFileThatCannotBeReadEndsTheOpenWithAnError) {
    // The initialisers write the files and make the pipe once, before the loop. The UTF-8 row is 1
    // + 100000 * 2 + 1 = 200002 bytes, the size its message must give.
    const struct {
        const char *name;
        QString file;
        QStringList inMessage;
    } rows[] = {
        {"missing", Path(QStringLiteral("nowhere.txt")), {QStringLiteral("Не удалось прочитать")}},
        {"a folder", dir.path(), {QStringLiteral("Не удалось прочитать")}},
        {"too large",
         WriteFile(QStringLiteral("big.txt"), QByteArray(70000, 'x')),
         {QStringLiteral("70000"), QStringLiteral("65535")}},
        // Only the start of so large a file is read, and that start is UTF-8
        // with a character the code page lacks; the file as a whole is not
        // UTF-8. It is refused for its size, not for that character.
        {"too large, starting as UTF-8",
         WriteFile(QStringLiteral("utf8.txt"),
                   "x" + QString(100000, QChar(0xFC)).toUtf8() + "\xFF"),
         {QStringLiteral("200002"), QStringLiteral("65535")}},
        // Refused at once: opening the pipe would hold the window until
        // someone wrote to it (the test would hang), and the device never ends.
        {"a named pipe", MakePipe(QStringLiteral("pipe")), {QStringLiteral("не обычный файл")}},
        {"a device", QStringLiteral("/dev/zero"), {QStringLiteral("не обычный файл")}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EditedTextWithStalePanels();
        const QByteArray text = Controls(*form).Memo1->Text();
        vp.clearTimeline();
        vp.openAnswers = {row.file};
        Controls(*form).N2->trigger();
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << Dump();
        EXPECT_TRUE(errors[0].text.contains(row.file)) << errors[0].text.toStdString();
        for (const QString &part : row.inMessage) {
            EXPECT_TRUE(errors[0].text.contains(part)) << errors[0].text.toStdString();
        }
        EXPECT_EQ(Controls(*form).Memo1->Text(), text);
        EXPECT_TRUE(Controls(*form).Memo1->Modified());
        // A cancelled dialog, by contrast, does reset it and shows 4.
        EXPECT_EQ(Panels(), QStringList({"3", "3"})) << "the telegram is not reset";
    }
}

TEST_F(TextCommands, AFailedSaveKeepsTheMemoAndWhatWasOnDisk) {
    const QString folder = dir.path();
    const QString missingFolder = Path(QStringLiteral("no/such/folder.txt"));
    const QString procFile = QStringLiteral("/proc/version");
    // The fallback "?" lets the comparison at the end hold where this file cannot be read at all.
    const QByteArray procBefore = ReadFile(procFile).value_or("?");
    const struct {
        const char *name;
        QString target;
    } rows[] = {{"a folder", folder},
                {"under a missing folder", missingFolder},
                {"a file in /proc", procFile},
                // Fails at once rather than waiting for a reader.
                {"a named pipe no one reads", MakePipe(QStringLiteral("pipe"))}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SetText("text\r\n");
        // SetText leaves the flag off, so it is set by hand; otherwise a failed save that left it
        // alone could not be told from one that cleared it.
        Controls(*form).Memo1->SetModified(true);
        vp.clearTimeline();
        vp.saveAnswers = {row.target};
        Controls(*form).N4->trigger();
        EXPECT_TRUE(Controls(*form).Memo1->Modified()) << "not saved";
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << Dump();
        EXPECT_TRUE(errors[0].text.startsWith(QStringLiteral("Не удалось сохранить файл")))
            << errors[0].text.toStdString();
        EXPECT_TRUE(errors[0].text.contains(row.target));
        EXPECT_EQ(Controls(*form).Memo1->Text(), QByteArray("text\r\n"));
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_EQ(ReadFile(procFile).value_or("?"), procBefore);
}

// Holds for root too: a file size limit makes the write itself fail.
TEST_F(TextCommands, AWriteFailingHalfwayLeavesTheOldFileWhole) {
    const QString target = WriteFile(QStringLiteral("keep.txt"), "old contents\r\n");
    SetText(QByteArray(8000, 'n'));
    vp.saveAnswers = {target};

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write past the
    // limit returns an error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Half-way for a text of 8000 bytes. Only the soft limit is lowered, so the process may raise
    // it again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Controls(*form).N4->trigger();
    // The limit holds for the whole process, so it is lifted before the checks, which may leave
    // the test early or write output of their own.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(Errors().size(), 1u) << Dump();
    EXPECT_EQ(ReadFile(target), QByteArray("old contents\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")})
        << "no half-written file is left behind";
    EXPECT_EQ(Controls(*form).Memo1->Text(), QByteArray(8000, 'n'));
}

} // namespace
} // namespace keyer_test
