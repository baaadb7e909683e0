// SPDX-License-Identifier: GPL-3.0-or-later
// Return and keypad Enter press the focused push button, as on the system
// the operators come from (the toolkit leaves them to a dialog's default
// button, and a main window has none).
#pragma once

class QWidget;

namespace vcl {

// Every push button under `root` clicks on Return or Enter while it has the
// keyboard focus. A held key clicks once.
void PressButtonsOnEnter(QWidget *root);

} // namespace vcl
