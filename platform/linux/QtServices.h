// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit-side services: the message pump, message boxes and file
// dialogs.
#pragma once

#include <vector>

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/OnAir.h"
#include "platform/Platform.h"
#include "platform/linux/KeyingSchedule.h"

namespace platform::linux_backend {

// While a character is keyed the operator's input waits for the pump after
// its last element: a handler that opened a box inside it would split the
// character on the air, or hold the key down for as long as the box stayed
// open. A line raised by hand holds nothing back: it has no end the window
// could wait for.
class QtPump final : public Pump {
  public:
    explicit QtPump(KeyingSchedule &schedule) : schedule_(schedule) {}
    void HandleEvents() override;
    void CharacterStarts() override;
    void CharacterEnds() override;
    void StopOnAir() override { schedule_.StopOnAir(); }
    void SendEnds() override { schedule_.SendEnds(); }
    void StepBegins() override { schedule_.StepBegins(); }

  private:
    KeyingSchedule &schedule_;
    int characters_ = 0;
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

// Boxes and dialogs wait for the operator, so they come once what was keyed
// before them has been heard and the lines have dropped.
class QtMessageBoxes final : public Boxes {
  public:
    explicit QtMessageBoxes(KeyingSchedule &schedule) : schedule_(schedule) {}
    BoxAnswer Show(QWidget *owner, const QString &text, const QString &caption, BoxButtons buttons,
                   BoxIcon icon) override;
    void ShowError(QWidget *owner, const QString &message) override;

  private:
    KeyingSchedule &schedule_;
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
