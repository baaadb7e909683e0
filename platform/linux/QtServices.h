// The toolkit-side services: the message pump, message boxes and file
// dialogs.
#pragma once

#include "platform/Platform.h"

namespace platform::linux_backend {

class QtPump final : public Pump {
public:
    void ProcessMessages() override;
};

class QtMessageBoxes final : public MessageBoxes {
public:
    int MessageBoxA(QWidget *owner, const QString &text, const QString &caption,
                    std::uint32_t flags) override;
    void ShowError(QWidget *owner, const QString &message) override;
};

class QtFileDialogs final : public FileDialogs {
public:
    std::optional<QString> GetOpenFileName(QWidget *owner, const QString &filter,
                                           const QString &lastName) override;
    std::optional<QString> GetSaveFileName(QWidget *owner, const QString &filter,
                                           const QString &lastName) override;
};

} // namespace platform::linux_backend
