// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit-side services: the message pump, message boxes and file
// dialogs.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/OnAir.h"
#include "platform/Platform.h"
#include "platform/linux/KeyingSchedule.h"

namespace platform::linux_backend {

// The operator's input is taken at the window's first pumping point after
// it. The window's thread waits out each element it keys (a lead ahead of
// the air); a press or release meanwhile is kept for the pump that follows
// and cuts that wait short, so that a click waits for no element. Only
// what opens a box waits longer: the menus, while a character is keyed, and
// a box asked for inside one, until the character's end; a box opened in
// the middle of a character would split it on the air.
class QtPump final : public Pump {
  public:
    explicit QtPump(KeyingSchedule &schedule);
    ~QtPump() override;
    QtPump(const QtPump &) = delete;
    QtPump &operator=(const QtPump &) = delete;

    void HandleEvents() override;
    void CharacterStarts() override { schedule_.CharacterStarts(); }
    void CharacterEnds() override { schedule_.CharacterEnds(); }
    void StopOnAir() override;
    void SendEnds() override { schedule_.SendEnds(); }
    void StepBegins() override { schedule_.StepBegins(); }

    // Runs `show` at the first pump outside a character.
    void AfterCharacter(std::function<void()> show);

  private:
    class Input;
    // Waits on the toolkit's loop until `until`, handling all but the
    // operator's input; true when a press or release cut it short.
    bool Wait(MonoNs until);
    void Replay();

    KeyingSchedule &schedule_;
    std::unique_ptr<Input> input_;
    std::deque<std::function<void()>> afterCharacter_;
    // Waits cut short since one was waited out: each lets the window's
    // thread get one element further ahead of the air.
    int cutShort_ = 0;
    QMetaObject::Connection idle_;
};

// The window's changes about the keying, as it is heard: each waits on the
// schedule, and is made and painted at once when its moment comes (the
// window's thread may be waiting out a tone then), the moment it was
// painted logged beside the one it waited for. While the window waits for
// events a timer brings the moments.
class QtOnAir final : public platform::OnAir {
  public:
    explicit QtOnAir(KeyingSchedule &schedule);
    ~QtOnAir() override;
    QtOnAir(const QtOnAir &) = delete;
    QtOnAir &operator=(const QtOnAir &) = delete;

    void Show(QWidget &widget, const char *what, std::function<void()> change) override;

  private:
    void Painted();
    void WakeForNext();

    KeyingSchedule &schedule_;
    QTimer timer_;
    QMetaObject::Connection waiting_;
    MonoNs wakeAt_ = -1;
    struct Made {
        QPointer<QWidget> widget;
        const char *what;
        MonoNs air;
    };
    std::vector<Made> made_;
};

// Boxes and dialogs wait for the operator, so they come once the element
// keyed before them has been heard and the lines have dropped. A box that
// only informs, asked for while a character is keyed, is shown at its end.
class QtMessageBoxes final : public Boxes {
  public:
    QtMessageBoxes(KeyingSchedule &schedule, QtPump &pump) : schedule_(schedule), pump_(pump) {}
    BoxAnswer Show(QWidget *owner, const QString &text, const QString &caption, BoxButtons buttons,
                   BoxIcon icon) override;
    void ShowError(QWidget *owner, const QString &message) override;

  private:
    KeyingSchedule &schedule_;
    QtPump &pump_;
};

class QtFileDialogs final : public FileDialogs {
  public:
    explicit QtFileDialogs(KeyingSchedule &schedule) : schedule_(schedule) {}
    std::optional<QString> ChooseFileToOpen(QWidget *owner, const QString &filter,
                                            const QString &lastName) override;
    std::optional<QString> ChooseFileToSave(QWidget *owner, const QString &filter,
                                            const QString &lastName) override;

  private:
    KeyingSchedule &schedule_;
};

} // namespace platform::linux_backend
