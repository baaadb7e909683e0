// SPDX-License-Identifier: GPL-3.0-or-later
// When the window shows what it does for the keying. A platform that keys
// a lead ahead of what is heard holds each such change until the air
// reaches what was being keyed when the change was made; with none, every
// change shows at once. Whatever reads a widget back reads what it shows.
#pragma once

#include <functional>

class QWidget;

namespace platform {

class OnAir {
  public:
    virtual ~OnAir() = default;
    // `change` alters what `widget` shows; `what` names it where the
    // platform logs the moment it was shown.
    virtual void Show(QWidget &widget, const char *what, std::function<void()> change) = 0;
};

// The window thread's presenter, or none (nullptr).
void ShowKeyingWith(OnAir *presenter);
void ShowOnAir(QWidget &widget, const char *what, std::function<void()> change);

} // namespace platform
