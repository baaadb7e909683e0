// SPDX-License-Identifier: GPL-3.0-or-later
// Faults from outside while the window works: a file that vanishes between
// the open dialog and the read, a target folder that turns read-only, and a
// serial device that hangs up in the middle of a continuous send. Each ends
// at most the command it hit, with the standard error box where there is
// an error, and nothing is lost: not the text, not the file on disk, not
// the keying.
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/linux/DiskFiles.h"
#include "platform/testing/VirtualPlatform.h"
#include "tests/support/FormAccess.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/Timeline.h"
#include "tests/support/linux/TermiosKeyer.h"
#include "ui/TForm1.h"

namespace keyer_test {
namespace {

using platform::testing::Ev;
using platform::testing::Event;
using platform::testing::VirtualPlatform;

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ---- a file that is gone by the time it is read

// An open dialog that offers a file that exists, and lets `meddle` take it
// away after the operator has chosen it.
class MeddledDialog final : public platform::FileDialogs {
  public:
    QString chosen;
    std::function<void()> meddle;

    std::optional<QString> ChooseFileToOpen(QWidget *, const QString &, const QString &) override {
        meddle();
        return chosen;
    }
    std::optional<QString> ChooseFileToSave(QWidget *, const QString &, const QString &) override {
        return std::nullopt;
    }
};

struct Vanish {
    const char *name;
    std::function<void(const QString &)> meddle;
    const char *reason;
};
void PrintTo(const Vanish &v, std::ostream *os) { *os << v.name; }

// The tones and waits of a run, with their virtual times.
std::vector<std::string> Keyed(const VirtualPlatform &vp) {
    std::vector<std::string> keyed;
    for (const Event &e : vp.timeline()) {
        if (e.kind == Ev::ToneOn || e.kind == Ev::Sleep)
            keyed.push_back(platform::testing::ToString(e));
    }
    return keyed;
}

// A window whose open dialog the test controls, sending Е Т Е over and
// over until "Стоп" at 5 s; `during` runs at 400 ms.
struct DialogKeyer {
    VirtualPlatform vp;
    MeddledDialog dialog;
    platform::linux_backend::DiskFiles disk;
    platform::Platform system{vp, vp, vp, vp, vp, dialog, vp, vp, vp, disk};
    TForm1 form{system};

    void Run(std::function<void()> during) {
        Controls(form).Memo1->SetText(Text);
        Controls(form).Memo1->SetModified(true);
        vp.at(400, std::move(during));
        vp.at(5000, [this] { Controls(form).Button9->click(); });
        Controls(form).Button8->click();
    }
    static constexpr const char *Text = "\xC5\xD2\xC5";
};

class FileGone : public ::testing::TestWithParam<Vanish> {
  protected:
    QTemporaryDir dir;
};

// The open runs inside a continuous send's pump; its error ends the open
// alone, and the send keys on exactly as it would have.
TEST_P(FileGone, OpenEndsWithTheErrorBoxAndTheTextAndSendGoOn) {
    const QString path = dir.filePath(QStringLiteral("telegram.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("NEW TEXT\r\n");
    f.close();
    DialogKeyer undisturbed;
    undisturbed.Run([] {});
    DialogKeyer k;
    k.dialog.chosen = path;
    k.dialog.meddle = [&] { GetParam().meddle(path); };
    k.Run([&] { Controls(k.form).N2->trigger(); });

    const auto errors = Select(k.vp.timeline(), {Ev::Error});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains(path)) << errors[0].text.toStdString();
    EXPECT_TRUE(errors[0].text.contains(QString::fromUtf8(GetParam().reason)))
        << errors[0].text.toStdString();
    EXPECT_EQ(Controls(k.form).Memo1->Text(), QByteArray(DialogKeyer::Text));
    EXPECT_TRUE(Controls(k.form).Memo1->Modified());
    EXPECT_EQ(Controls(k.form).Panel6->Caption(), "3") << "the telegram was not reset";
    EXPECT_EQ(Keyed(k.vp), Keyed(undisturbed.vp));
    EXPECT_GE(Keyed(k.vp).size(), 30u);
}

INSTANTIATE_TEST_SUITE_P(
    Meddling, FileGone,
    ::testing::Values(
        Vanish{"Deleted", [](const QString &p) { QFile::remove(p); }, "нет такого файла или папки"},
        Vanish{"RenamedAway",
               [](const QString &p) { QFile::rename(p, p + QStringLiteral(".moved")); },
               "нет такого файла или папки"},
        Vanish{"ReplacedByAFolder",
               [](const QString &p) {
                   QFile::remove(p);
                   QDir().mkdir(p);
               },
               "это папка, а не файл"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- a target folder that turns read-only

// Saves of `form` into `folder`, which the caller can write to at first;
// returns every rule broken, as text (this may run in a child process).
std::vector<std::string> SaveWhileTheFolderTurnsReadOnly(VirtualPlatform &vp, TForm1 &form,
                                                         const QString &folder) {
    std::vector<std::string> broken;
    auto expect = [&](bool holds, const std::string &rule) {
        if (!holds) broken.push_back(rule);
    };
    const QString file = folder + QStringLiteral("/telegram.txt");
    const QString fresh = folder + QStringLiteral("/fresh.txt");
    auto save = [&](const QString &name) {
        vp.saveAnswers = {name};
        vp.clearTimeline();
        Controls(form).N4->trigger();
        return Select(vp.timeline(), {Ev::Error});
    };

    Controls(form).Memo1->SetText("first\r\n");
    expect(save(file).empty(), "the first save succeeds");
    Controls(form).Memo1->SetText("second\r\n");
    Controls(form).Memo1->SetModified(true);

    expect(::chmod(QFile::encodeName(folder).constData(), 0555) == 0, "the folder turns read-only");
    // No file can be made beside it, but the file itself is writable: it is
    // rewritten in place.
    expect(save(file).empty(), "a file the folder holds is still saved");
    expect(ReadAll(file) == "second\r\n", "and holds the new text");

    // A rewrite that fails halfway (a file size limit) puts the old bytes back.
    const QByteArray longText(8000, 'n');
    Controls(form).Memo1->SetText(longText);
    Controls(form).Memo1->SetModified(true);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const struct rlimit unlimited = limit;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = 4096;
    expect(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "a file size limit is set");
    const auto halfway = save(file);
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, oldHandler);
    expect(halfway.size() == 1, "a save failing halfway shows one error box");
    expect(ReadAll(file) == "second\r\n", "the file is whole after a save that failed halfway");

    const auto errors = save(fresh);
    expect(errors.size() == 1, "a new file in the read-only folder shows one error box");
    if (!errors.empty()) {
        expect(errors[0].text.contains(fresh), "the error names the file");
        expect(errors[0].text.contains(QString::fromUtf8("нет доступа")),
               "the error says why: " + errors[0].text.toStdString());
    }
    expect(!QFile::exists(fresh), "no new file appears");
    expect(QDir(folder).entryList(QDir::Files) == QStringList{QStringLiteral("telegram.txt")},
           "no temporary file is left behind");
    expect(Controls(form).Memo1->Text() == longText && Controls(form).Memo1->Modified(),
           "the memo keeps its text and its unsaved mark");

    expect(::chmod(QFile::encodeName(folder).constData(), 0755) == 0, "the folder is writable");
    expect(save(file).empty(), "once writable again the save succeeds");
    expect(ReadAll(file) == longText, "and the file holds the text");
    return broken;
}

constexpr uid_t Nobody = 65534;

// Root passes every permission check, so as root the saves run in a child
// process that has become an unprivileged user; otherwise in a child as
// well, so both ways run the same. Reports from the child come through a
// pipe.
TEST(ReadOnlyFolder, SaveRewritesTheFileInPlaceAndLosesNothing) {
    VirtualPlatform vp;
    platform::linux_backend::DiskFiles disk;
    vp.disk = &disk;
    TForm1 form{vp.platform()};
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), Nobody, Nobody), 0);
    }

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        std::string out;
        if (root && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) {
            out = "SKIP cannot become an unprivileged user";
        } else {
            for (const std::string &rule : SaveWhileTheFolderTurnsReadOnly(vp, form, folder))
                out += rule + '\n';
        }
        (void)!::write(report[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;)
        got.append(buf, size_t(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
    if (got.rfind("SKIP", 0) == 0) GTEST_SKIP() << got.substr(5) << ": no read-only folder";
    EXPECT_EQ(got, "") << "broken:\n" << got;
}

// ---- a serial device that hangs up during a send

// A keyer on the termios backend with COM1 a pseudo-terminal of its own.
struct PtyKeyer : TermiosKeyer {
    PseudoTerminal pty;

    // "Пуск" on a text with the port open, stopped at `stopAt` ms; `fault`
    // runs at `faultAt` ms, the close at `closeAt`. Returns the tones and
    // waits, with their virtual times.
    std::vector<std::string> Run(std::int64_t faultAt, std::int64_t closeAt,
                                 std::function<void()> fault) {
        Controls(form).Memo1->SetText("\xD1\xCE\xD1 \xC0"); // СОС А
        Controls(form).Button23->click();
        EXPECT_EQ(form.Core().port().PortOpen(), keyer::PortState::Open);
        vp.clearTimeline();
        vp.at(faultAt, std::move(fault));
        vp.at(closeAt, [this] { Controls(form).Button28->click(); });
        vp.at(6000, [this] { Controls(form).Button9->click(); });
        Controls(form).Button8->click();
        return Keyed(vp);
    }
};

TEST(SerialHangUp, KeyingGoesOnInTimeAndTheCloseWorks) {
    PtyKeyer healthy;
    const auto expected = healthy.Run(1500, 4000, [] {});
    PtyKeyer failing;
    const auto keyed = failing.Run(1500, 4000, [&] { failing.pty.HangUp(); });

    EXPECT_EQ(keyed, expected) << "the same tones and waits at the same times";
    EXPECT_GT(keyed.size(), 40u);
    EXPECT_EQ(Count(failing.vp.timeline(), Ev::Box), 0);
    EXPECT_EQ(Count(failing.vp.timeline(), Ev::Error), 0);
    EXPECT_EQ(failing.form.Core().port().PortOpen(), keyer::PortState::Closed)
        << "the close of the hung-up port succeeded";
    EXPECT_EQ(Controls(failing.form).Edit29->text(), QString::fromUtf8("Порт СОМ1 закрыт  "));
}

} // namespace
} // namespace keyer_test
