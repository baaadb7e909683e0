// The toolkit-side services: the message pump, message boxes and file
// dialogs.
#pragma once

#include "platform/Platform.h"
#include "platform/linux/KeyingSchedule.h"

namespace platform::linux_backend {

// While the key is down the operator's input waits for the next pump, at
// most an element later: a handler that opened a box there would hold the
// key down for as long as the box stayed open.
class QtPump final : public Pump {
  public:
    explicit QtPump(const KeyingSchedule &schedule) : schedule_(schedule) {}
    void ProcessMessages() override;

  private:
    const KeyingSchedule &schedule_;
};

// Boxes and dialogs wait for the operator, so they come once what was keyed
// before them has been heard and the lines have dropped.
class QtMessageBoxes final : public MessageBoxes {
  public:
    explicit QtMessageBoxes(const KeyingSchedule &schedule) : schedule_(schedule) {}
    int MessageBoxA(QWidget *owner, const QString &text, const QString &caption,
                    std::uint32_t flags) override;
    void ShowError(QWidget *owner, const QString &message) override;

  private:
    const KeyingSchedule &schedule_;
};

class QtFileDialogs final : public FileDialogs {
  public:
    explicit QtFileDialogs(const KeyingSchedule &schedule) : schedule_(schedule) {}
    std::optional<QString> GetOpenFileName(QWidget *owner, const QString &filter,
                                           const QString &lastName) override;
    std::optional<QString> GetSaveFileName(QWidget *owner, const QString &filter,
                                           const QString &lastName) override;

  private:
    const KeyingSchedule &schedule_;
};

} // namespace platform::linux_backend
