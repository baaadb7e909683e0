// SPDX-License-Identifier: GPL-3.0-or-later
// The window's pump while it keys, on the real toolkit: input comes as the
// window system hands it over, to the window first. A click that comes
// while the window's thread waits out an element ends that wait, and is
// handled at the pump after it, not inside the element; the menus, which
// open boxes, wait for the end of the character; an information box asked
// for inside a character comes after it.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "platform/linux/QtServices.h"

namespace keyer_test {

using namespace std::chrono_literals;
namespace {

using namespace platform::linux_backend;

class ClicksWhileKeying : public ::testing::Test {
  protected:
    void SetUp() override {
        auto *layout = new QVBoxLayout(&window);
        menu = new QMenuBar(&window);
        about = menu->addAction(QStringLiteral("О программе "));
        QObject::connect(about, &QAction::triggered, [this] { ++menuChosen; });
        layout->setMenuBar(menu);
        button = new QPushButton(QStringLiteral("Стоп"), &window);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicked; });
        layout->addWidget(button);
        window.resize(300, 120);
        window.show();
        QCoreApplication::processEvents();
        ASSERT_NE(window.windowHandle(), nullptr);
    }

    // A press and a release on `target` at `where` (its middle by default),
    // handed to the window.
    void ClickOn(QWidget &target, QPoint where = {-1, -1}) {
        if (where.x() < 0) where = target.rect().center();
        const QPointF at = target.mapTo(&window, where);
        const QPointF global = window.mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(window.windowHandle(), &e);
        }
    }

    // The element's wait, as the window's thread keys one: how long it took.
    qint64 KeyedMs(std::uint32_t ms) {
        QElapsedTimer took;
        took.start();
        schedule.KeyTone(800, std::chrono::milliseconds(ms), -1, 0);
        return took.elapsed();
    }

    KeyingSchedule schedule;
    QtPump pump{schedule};
    QWidget window;
    QMenuBar *menu = nullptr;
    QAction *about = nullptr;
    QPushButton *button = nullptr;
    int clicked = 0;
    int menuChosen = 0;
};

TEST_F(ClicksWhileKeying, AClickEndsTheWaitAndIsHandledAtTheNextPump) {
    schedule.CharacterStarts();
    QTimer::singleShot(100, [this] { ClickOn(*button); });
    const qint64 took = KeyedMs(1000);
    EXPECT_LT(took, 500) << "the click waited for the element";
    EXPECT_EQ(clicked, 0) << "handled inside the element, between its calls";
    pump.HandleEvents();
    EXPECT_EQ(clicked, 1) << "not handled at the pump after the element";
    schedule.CharacterEnds();
}

TEST_F(ClicksWhileKeying, AMenuWaitsForTheEndOfTheCharacter) {
    schedule.CharacterStarts();
    KeyedMs(20);
    ClickOn(*menu, menu->actionGeometry(about).center());
    ClickOn(*button);
    pump.HandleEvents();
    EXPECT_EQ(clicked, 1) << "a button does not wait for the character";
    EXPECT_EQ(menuChosen, 0) << "a menu opened in the middle of a character";
    KeyedMs(20);
    pump.HandleEvents();
    EXPECT_EQ(menuChosen, 0);
    schedule.CharacterEnds();
    pump.HandleEvents();
    EXPECT_EQ(menuChosen, 1) << "the menu was not taken at the character's end";
}

TEST_F(ClicksWhileKeying, AnInformationBoxAskedForInACharacterComesAfterIt) {
    QtMessageBoxes boxes{schedule, pump};
    int shown = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible()) continue;
            ++shown;
            box->accept();
        }
    });
    poll.start(10);
    schedule.CharacterStarts();
    KeyedMs(20);
    EXPECT_EQ(boxes.Show(nullptr, QStringLiteral("  СОМ1 порт занят другой программой "),
                         QStringLiteral(" Сообщение о СОМ1 порте "), platform::BoxButtons::Ok,
                         platform::BoxIcon::None),
              platform::BoxAnswer::Ok);
    EXPECT_EQ(shown, 0);
    pump.HandleEvents();
    EXPECT_EQ(shown, 0) << "the box opened in the middle of a character";
    schedule.CharacterEnds();
    pump.HandleEvents();
    EXPECT_EQ(shown, 1) << "the box did not come at the character's end";
}

} // namespace
} // namespace keyer_test
