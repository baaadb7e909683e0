// SPDX-License-Identifier: GPL-3.0-or-later
// How an error raised by an event handler is met: it ends that handler, the
// toolkit's standard error box shows the error's own message, and the event
// loop goes on with the next event.
#pragma once

#include <exception>

#include <QString>

#include "platform/Platform.h"

namespace ui {

// Runs `handler`; false when it ended with an error (already shown).
template <class Handler>
bool RunReportingErrors(platform::Boxes &boxes, QWidget *owner, Handler &&handler) {
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        boxes.ShowError(owner, QString::fromUtf8(e.what()));
    } catch (...) {
        // Nothing to read a message from; still the handler must not take
        // the event loop down with it.
        boxes.ShowError(owner, QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace ui
