// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/WindowGone.h"

#include <QMetaObject>
#include <QWidget>

#include <xcb/xcb.h>

namespace platform::linux_backend {

bool CloseWhenDestroyed::nativeEventFilter(const QByteArray &type, void *message, qintptr *) {
    if (type != "xcb_generic_event_t") return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(message);
    if (destroyed->window == window_.winId()) {
        // Not from inside the event being handled: the close may wait for a
        // send, which pumps.
        QMetaObject::invokeMethod(&window_, &QWidget::close, Qt::QueuedConnection);
    }
    return false;
}

} // namespace platform::linux_backend
