// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OnAir.h"

namespace platform {
namespace {
// One window, one thread: the presenter is the program's, not a widget's.
OnAir *current = nullptr;
} // namespace

void ShowKeyingWith(OnAir *presenter) { current = presenter; }

void ShowOnAir(QWidget &widget, const char *what, std::function<void()> change) {
    if (current)
        current->Show(widget, what, std::move(change));
    else
        change();
}

} // namespace platform
