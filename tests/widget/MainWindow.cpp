// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own commands: the information boxes, exit, and how errors
// raised by handlers are met. Boxes come from the virtual platform, and
// where it matters from the real Qt boxes.
#include <functional>
#include <stdexcept>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "platform/linux/QtServices.h"
#include "tests/support/FormFixture.h"

namespace keyer_test {
namespace {

using MainWindow = FormFixture;

struct InfoItem {
    QAction *Ui_TForm1::*item;
    const char *caption;
};

const std::vector<InfoItem> kInfoItems = {
    {&Ui_TForm1::N10, " Сообщение о программе "},
    {&Ui_TForm1::N11, " Сообщение о авторе "},
    {&Ui_TForm1::N12, " Сообщение о сотрудничестве "},
};

bool HasCyrillic(const QString &s) {
    for (QChar c : s) {
        if (c.unicode() >= 0x0410 && c.unicode() <= 0x044F) return true;
    }
    return false;
}

// Return and keypad Enter press the focused button, as Space does; with a
// modifier, or held, they press nothing more.
TEST_F(MainWindow, ReturnAndEnterPressTheFocusedButton) {
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int presses;
    } rows[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, false, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 1},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false, 0},
        {"Return held", Qt::Key_Return, Qt::NoModifier, true, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint16_t before = form->Core().TimingSettings().DotLen;
        QKeyEvent press(QEvent::KeyPress, row.key, row.modifiers, QString(), row.autoRepeat);
        QCoreApplication::sendEvent(Controls(*form).Button1, &press); // "+5"
        EXPECT_EQ(form->Core().TimingSettings().DotLen, before + 5 * row.presses);
    }
}

TEST_F(MainWindow, InformationBoxesHaveNoOwnerAndJustOk) {
    for (const InfoItem &info : kInfoItems) {
        SCOPED_TRACE(info.caption);
        vp.clearTimeline();
        (Controls(*form).*info.item)->trigger();
        const auto boxes = Events({Ev::Box, Ev::Error});
        ASSERT_EQ(boxes.size(), 1u) << Dump();
        EXPECT_EQ(boxes[0].kind, Ev::Box);
        EXPECT_EQ(boxes[0].caption, QString::fromUtf8(info.caption));
        EXPECT_EQ(boxes[0].a, Recorded(platform::BoxButtons::Ok, platform::BoxIcon::None));
        EXPECT_FALSE(boxes[0].owned);
        EXPECT_TRUE(HasCyrillic(boxes[0].text)) << boxes[0].text.toStdString();
    }
}

// While a box is open the window takes clicks and menu commands, a second
// box among them.
TEST_F(MainWindow, WindowWorksWhileAnInformationBoxIsOpen) {
    const QString first = QString::fromUtf8(kInfoItems[0].caption);
    vp.onBox = [&](const Event &e) {
        if (e.caption == first) {
            Controls(*form).Button9->click();
            Controls(*form).N11->trigger();
        }
        return platform::BoxAnswer::Ok;
    };
    Controls(*form).N10->trigger();
    EXPECT_EQ(form->Core().telegram().TelegramState().StopFlag, 1);
    const auto boxes = Events({Ev::Box});
    ASSERT_EQ(boxes.size(), 2u) << Dump();
    // The inner box closes first.
    EXPECT_EQ(boxes[0].caption, QString::fromUtf8(kInfoItems[1].caption));
    EXPECT_EQ(boxes[1].caption, first);
}

struct ErrorCase {
    const char *name;
    std::function<void()> raise;
    QString message; // empty: any text will do
};

// An error ends the handler that raised it, the standard error box shows
// its message, and events go on, in the handler that was running around it
// too.
TEST_F(MainWindow, HandlerErrorsAreShownAndTheWindowGoesOn) {
    const std::vector<ErrorCase> cases = {
        {"standard error",
         [] { throw std::runtime_error("Не удается открыть файл \"C:\\a.txt\""); },
         QString::fromUtf8("Не удается открыть файл \"C:\\a.txt\"")},
        {"something else thrown", [] { throw 42; }, QString()},
    };
    const QString outer = QString::fromUtf8(kInfoItems[0].caption);
    const QString inner = QString::fromUtf8(kInfoItems[2].caption);
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Directly from the event loop.
        vp.clearTimeline();
        vp.onBox = [&](const Event &) -> platform::BoxAnswer {
            c.raise();
            return platform::BoxAnswer::Ok;
        };
        Controls(*form).N10->trigger();
        vp.onBox = nullptr;
        Controls(*form).N11->trigger();
        auto events = Events({Ev::Box, Ev::Error});
        ASSERT_EQ(events.size(), 2u) << Dump();
        EXPECT_EQ(events[0].kind, Ev::Error);
        EXPECT_TRUE(events[0].owned);
        EXPECT_FALSE(events[0].text.isEmpty());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(events[0].text, c.message);
        }
        EXPECT_EQ(events[1].caption, QString::fromUtf8(kInfoItems[1].caption));

        // Nested inside another handler, which then runs to its end.
        vp.clearTimeline();
        vp.onBox = [&](const Event &e) -> platform::BoxAnswer {
            if (e.caption == outer) Controls(*form).N12->trigger();
            if (e.caption == inner) c.raise();
            return platform::BoxAnswer::Ok;
        };
        Controls(*form).N10->trigger();
        vp.onBox = nullptr;
        events = Events({Ev::Box, Ev::Error});
        ASSERT_EQ(events.size(), 2u) << Dump();
        EXPECT_EQ(events[0].kind, Ev::Error);
        EXPECT_EQ(events[1].kind, Ev::Box);
        EXPECT_EQ(events[1].caption, outer);
    }
}

// Runs the application's event loop with `start` as its first event;
// returns the loop's exit code, or -1 when the program did not end in time.
int RunEventLoop(const std::function<void()> &start) {
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(2);
    });
    guard.start(10000);
    QTimer::singleShot(0, start);
    const int code = QApplication::exec();
    return timedOut ? -1 : code;
}

struct ExitWay {
    const char *name;
    std::function<void(TForm1 &)> close;
};

// "Выход" asks before an edited text is given up; "Нет" keeps the program
// running with the text. A close the operator did not ask for (the window
// destroyed under the program) asks nothing. The close box, which the
// window system sends, is tried on a real X server (e2e.window_exit).
TEST_F(MainWindow, ExitAsksBeforeAnEditedTextIsGivenUp) {
    const QString exitWarning = QStringLiteral(" Текущий текст не сохранен! Выйти? ");
    const std::vector<ExitWay> ways = {
        {"Выход", [](TForm1 &f) { Controls(f).N6->trigger(); }},
        {"window destroyed", [](TForm1 &f) { f.close(); }},
    };
    const struct {
        const char *name;
        bool edited;
        platform::BoxAnswer answer;
        bool ends;
    } rows[] = {{"unedited", false, platform::BoxAnswer::No, true},
                {"edited, Да", true, platform::BoxAnswer::Yes, true},
                {"edited, Нет", true, platform::BoxAnswer::No, false}};
    for (const ExitWay &way : ways) {
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string(way.name) + ", " + row.name);
            const bool asked = row.edited && std::string(way.name) != "window destroyed";
            vp.clearTimeline();
            SetText("unsaved\r\n");
            Controls(*form).Memo1->SetModified(row.edited);
            vp.onBox = [&](const Event &) { return row.answer; };
            form->show();
            const bool ends = row.ends || !asked;
            EXPECT_EQ(RunEventLoop([&] {
                          way.close(*form);
                          if (!ends) QCoreApplication::exit(3);
                      }),
                      ends ? 0 : 3);
            EXPECT_EQ(form->isVisible(), !ends);
            const auto boxes = Events({Ev::Box, Ev::Dialog, Ev::Error});
            ASSERT_EQ(boxes.size(), asked ? 1u : 0u) << Dump();
            if (asked) {
                EXPECT_EQ(boxes[0].text, exitWarning);
                EXPECT_EQ(boxes[0].caption, QStringLiteral("Мой блокнот"));
                EXPECT_EQ(boxes[0].a,
                          Recorded(platform::BoxButtons::YesNo, platform::BoxIcon::Warning));
            }
            EXPECT_EQ(Controls(*form).Memo1->Text(), QByteArray("unsaved\r\n"));
        }
    }
}

// The real message boxes on the window's virtual platform otherwise.
class RealBoxes : public ::testing::Test {
  protected:
    QList<QMessageBox *> OpenBoxes() const {
        QList<QMessageBox *> open;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible()) open << b;
        }
        return open;
    }
    QMessageBox *BoxTitled(const char *caption) const {
        for (QMessageBox *b : OpenBoxes()) {
            if (b->windowTitle() == QString::fromUtf8(caption)) return b;
        }
        return nullptr;
    }

    VirtualPlatform vp;
    platform::linux_backend::KeyingSchedule schedule;
    platform::linux_backend::QtPump pump{schedule};
    platform::linux_backend::QtMessageBoxes boxes{schedule, pump};
    platform::Platform mixed{vp, vp, vp, vp, boxes, vp, vp, vp, vp, vp};
    TForm1 form{mixed};
};

// An ownerless box leaves the window working: nothing is modal, events
// are handled while it is open, and a second box can open beside it.
TEST_F(RealBoxes, TwoInformationBoxesOpenWhileTheWindowWorks) {
    form.show();
    std::vector<std::size_t> seen;
    bool windowBlocked = true;
    const int code = RunEventLoop([&] {
        QTimer::singleShot(0, [&] {
            seen.push_back(static_cast<std::size_t>(OpenBoxes().size()));
            QMessageBox *about = BoxTitled(kInfoItems[0].caption);
            if (!about) return;
            windowBlocked = about->isModal() || QApplication::activeModalWidget() != nullptr;
            EXPECT_EQ(about->parentWidget(), nullptr);
            EXPECT_EQ(about->standardButtons(), QMessageBox::Ok);
            EXPECT_EQ(about->icon(), QMessageBox::NoIcon);
            QTimer::singleShot(0, [&] {
                seen.push_back(static_cast<std::size_t>(OpenBoxes().size()));
                if (QMessageBox *coop = BoxTitled(kInfoItems[2].caption)) {
                    coop->button(QMessageBox::Ok)->click();
                }
            });
            Controls(form).N12->trigger();
            seen.push_back(static_cast<std::size_t>(OpenBoxes().size()));
            about->button(QMessageBox::Ok)->click();
        });
        Controls(form).N10->trigger();
        seen.push_back(static_cast<std::size_t>(OpenBoxes().size()));
        form.close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(windowBlocked);
    // In the first box, in both, back in the first, none.
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 1, 0}));
}

// Closing the window while a box is open still ends the program.
TEST_F(RealBoxes, ClosingTheWindowWithABoxOpenEndsTheProgram) {
    form.show();
    bool boxWasOpen = false;
    const int code = RunEventLoop([&] {
        QTimer::singleShot(0, [&] {
            boxWasOpen = BoxTitled(kInfoItems[1].caption) != nullptr;
            Controls(form).N6->trigger();
        });
        Controls(form).N11->trigger();
    });
    EXPECT_TRUE(boxWasOpen);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(OpenBoxes().isEmpty());
}

} // namespace
} // namespace keyer_test
