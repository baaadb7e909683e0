// SPDX-License-Identifier: GPL-3.0-or-later
// The window's controls, for the tests: the window keeps them to itself.
#pragma once

#include "ui/TForm1.h"

struct FormAccess {
    static Ui_TForm1 &Controls(TForm1 &form) { return form; }
    static const Ui_TForm1 &Controls(const TForm1 &form) { return form; }
};

namespace keyer_test {

inline Ui_TForm1 &Controls(TForm1 &form) { return FormAccess::Controls(form); }
inline const Ui_TForm1 &Controls(const TForm1 &form) { return FormAccess::Controls(form); }

} // namespace keyer_test
