// The toolkit-side services: the message pump, message boxes and file
// dialogs.
#pragma once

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

  private:
    KeyingSchedule &schedule_;
    int characters_ = 0;
};

// Boxes and dialogs wait for the operator, so they come once what was keyed
// before them has been heard and the lines have dropped.
class QtMessageBoxes final : public Boxes {
  public:
    explicit QtMessageBoxes(KeyingSchedule &schedule) : schedule_(schedule) {}
    int Show(QWidget *owner, const QString &text, const QString &caption,
             std::uint32_t flags) override;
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
