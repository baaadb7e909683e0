// SPDX-License-Identifier: GPL-3.0-or-later
// The real message boxes and file dialogs, as the operator gets them: the
// toolkit's own texts in them are Russian whatever the system's language,
// and the open dialog lets any name through.
#include <functional>

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/linux/QtServices.h"
#include "ui/Translations.h"

namespace keyer_test {
namespace {

// The captions of `buttons` without their mnemonic marks.
QStringList Captions(const QList<QAbstractButton *> &buttons) {
    QStringList out;
    for (const QAbstractButton *b : buttons)
        out << b->text().remove(QLatin1Char('&'));
    out.sort();
    return out;
}

class RealDialogs : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The system speaks English; the program must not follow it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        InstallRussianTranslations(*qApp);
    }

    // Runs `inspect` on the first dialog of type D to come up, once the
    // call in progress has shown it.
    template <class D> void WhenShown(std::function<void(D &)> inspect) {
        auto *poll = new QTimer(&owner);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<D *>(w); d && d->isVisible()) {
                    poll->stop();
                    poll->deleteLater();
                    inspect(*d);
                    return;
                }
            }
        });
        poll->start(10);
    }

    // `path` typed into the dialog's name field, as the operator names a
    // file: selectFile() leaves that field alone once it has the focus,
    // which it has when the dialog comes up over an active window.
    static void TypeName(QFileDialog &d, const QString &path) {
        auto *name = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr) << "the dialog has no name field";
        name->setText(path);
    }

    // A file `name` holding `bytes` in `dir`; its path.
    static QString FileIn(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
        QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QWidget owner;
    platform::linux_backend::KeyingSchedule schedule;
};

// The unsaved-text warning tells the operator to press "Нет": its buttons
// must read so, and "Нет" must answer No.
TEST_F(RealDialogs, WarningButtonsReadDaAndNet) {
    platform::linux_backend::QtPump pump{schedule};
    platform::linux_backend::QtMessageBoxes boxes{schedule, pump};
    QStringList captions;
    WhenShown<QMessageBox>([&](QMessageBox &box) {
        captions = Captions(box.buttons());
        box.button(QMessageBox::No)->click();
    });
    owner.show();
    const platform::BoxAnswer answer =
        boxes.Show(&owner, QStringLiteral("Предупреждение!"), QStringLiteral("Мой блокнот"),
                   platform::BoxButtons::YesNo, platform::BoxIcon::Warning);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    EXPECT_EQ(answer, platform::BoxAnswer::No);
}

// The dialogs of "Открыть " and "Сохранить как ": their buttons are Russian.
TEST_F(RealDialogs, FileDialogButtonsAreRussian) {
    platform::linux_backend::QtFileDialogs dialogs{schedule};
    struct Case {
        const char *what;
        bool open;
        QString accept;
    };
    const Case cases[] = {{"open", true, QStringLiteral("Открыть")},
                          {"save", false, QStringLiteral("Сохранить")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList captions;
        WhenShown<QFileDialog>([&](QFileDialog &d) {
            if (auto *box = d.findChild<QDialogButtonBox *>()) captions = Captions(box->buttons());
            d.reject();
        });
        const auto name =
            c.open ? dialogs.ChooseFileToOpen(&owner, QStringLiteral("Все файлы|*.*"), {})
                   : dialogs.ChooseFileToSave(&owner, QStringLiteral("Все файлы| *.*"), {});
        EXPECT_FALSE(name.has_value());
        QStringList want{QStringLiteral("Отмена"), c.accept};
        want.sort();
        EXPECT_EQ(captions, want);
    }
}

// The open dialog does not insist that the file exist: the open reports a
// missing file itself, in its own words.
TEST_F(RealDialogs, OpenDialogLetsANameThatDoesNotExistThrough) {
    platform::linux_backend::QtFileDialogs dialogs{schedule};
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("нет такого.txt"));
    WhenShown<QFileDialog>([&](QFileDialog &d) {
        // A refused name would bring up a box: it is closed, so that the
        // test fails rather than hangs.
        QTimer::singleShot(500, &d, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->reject();
        });
        TypeName(d, missing);
        QMetaObject::invokeMethod(&d, "accept"); // as its Open button does
        if (d.isVisible()) d.reject();
    });
    EXPECT_EQ(dialogs.ChooseFileToOpen(&owner, QStringLiteral("Все файлы|*.*"), {}),
              std::optional<QString>(missing));
}

// Both save dialogs ("Сохранить как ", "Записать звук...") ask before a
// file is replaced: "Нет" keeps the dialog up, "Да" takes the name.
TEST_F(RealDialogs, SaveDialogAsksBeforeReplacingAFile) {
    platform::linux_backend::QtFileDialogs dialogs{schedule};
    QTemporaryDir dir;
    const QString existing = FileIn(dir, QStringLiteral("старый.txt"), {});
    QStringList questions, buttons;
    bool openAfterNo = false;
    const auto answerWith = [&](QMessageBox::StandardButton answer) {
        WhenShown<QMessageBox>([&, answer](QMessageBox &box) {
            questions << box.text();
            buttons = Captions(box.buttons());
            box.button(answer)->click();
        });
    };
    WhenShown<QFileDialog>([&](QFileDialog &d) {
        TypeName(d, existing);
        answerWith(QMessageBox::No);
        QMetaObject::invokeMethod(&d, "accept"); // as its Save button does
        openAfterNo = d.isVisible();
        answerWith(QMessageBox::Yes);
        QMetaObject::invokeMethod(&d, "accept");
        if (d.isVisible()) d.reject();
    });
    EXPECT_EQ(dialogs.ChooseFileToSave(&owner, QStringLiteral("Все файлы| *.*"), {}),
              std::optional<QString>(existing));
    EXPECT_TRUE(openAfterNo);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("старый.txt"))) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("существует"))) << questions[0].toStdString();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
}

// The file list's sizes and dates speak Russian with the rest of the
// dialog, whatever the system's language: sizes in the right plural, dates
// with the whole year, and both shown whole.
TEST_F(RealDialogs, FileDetailsAreInRussian) {
    platform::linux_backend::QtFileDialogs dialogs{schedule};
    QTemporaryDir dir;
    const struct {
        const char *name;
        QByteArray bytes;
        const char *size;
    } files[] = {
        {"пусто.txt", "", "0 байт"},
        {"два.txt", "ab", "2 байта"},
        {"пять.txt", "abcde", "5 байт"},
        {"телеграмма.txt", "PARIS MOSCOW", "12 байт"},
        {"большой.txt", QByteArray(2048, 'x'), "2,00 Кбайт"},
    };
    QStringList paths;
    for (const auto &f : files)
        paths << FileIn(dir, QString::fromUtf8(f.name), f.bytes);
    QStringList sizes, dates;
    bool whole = true;
    WhenShown<QFileDialog>([&](QFileDialog &d) {
        auto *model = d.findChild<QFileSystemModel *>();
        QAbstractItemModel *shown = d.proxyModel();
        if (!shown) shown = model;
        QElapsedTimer waited;
        waited.start();
        // The list is filled by a thread of its own.
        while (model && model->size(model->index(paths.last())) != 2048 && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        auto *list = d.findChild<QTreeView *>();
        for (const QString &path : paths) {
            if (!model) break;
            QModelIndex at = model->index(path);
            if (d.proxyModel()) at = d.proxyModel()->mapFromSource(at);
            sizes << shown->index(at.row(), 1, at.parent()).data().toString();
            dates << shown->index(at.row(), 3, at.parent()).data().toString();
            if (!list) continue;
            QCoreApplication::processEvents();
            for (int column : {1, 3}) {
                const QString text = shown->index(at.row(), column, at.parent()).data().toString();
                whole = whole &&
                        list->columnWidth(column) >= list->fontMetrics().horizontalAdvance(text);
            }
        }
        d.reject();
    });
    EXPECT_FALSE(dialogs.ChooseFileToOpen(&owner, QStringLiteral("Все файлы|*.*"), paths.first()));
    ASSERT_EQ(sizes.size(), paths.size());
    for (int k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(files[k].name);
        EXPECT_EQ(sizes[k].toStdString(), files[k].size);
        EXPECT_EQ(dates[k],
                  QFileInfo(paths[k]).lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    }
    EXPECT_TRUE(whole) << "a size or a date is cut to its column";
}

} // namespace
} // namespace keyer_test
