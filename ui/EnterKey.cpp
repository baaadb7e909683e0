// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/EnterKey.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace vcl {

namespace {

// One filter object, owned by the root widget, turns an unmodified Return or Enter press on the
// buttons found beneath it into a click.
class EnterPresses final : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, which must not count as a held modifier.
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (!enter || modifiers != Qt::NoModifier) return false;
        // The cast relies on the filter being installed on push buttons only; repeats are consumed
        // without a click.
        if (!key->isAutoRepeat()) static_cast<QPushButton *>(watched)->click();
        return true;
    }
};

} // namespace

void PressButtonsOnEnter(QWidget *root) {
    auto *filter = new EnterPresses(root);
    for (QPushButton *button : root->findChildren<QPushButton *>())
        button->installEventFilter(filter);
}

} // namespace vcl
