// SPDX-License-Identifier: GPL-3.0-or-later
// The window system can destroy a window without asking it to close (its
// owner's connection is killed, a tool destroys it). The window is then
// closed as if the operator had asked: a send in progress ends, and the
// program ends with the key up instead of keying on with no window.
#pragma once

#include <QAbstractNativeEventFilter>

class QWidget;

namespace platform::linux_backend {

class CloseWhenDestroyed final : public QAbstractNativeEventFilter {
  public:
    explicit CloseWhenDestroyed(QWidget &window) : window_(window) {}
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

  private:
    QWidget &window_;
};

} // namespace platform::linux_backend
