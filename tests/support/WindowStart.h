// SPDX-License-Identifier: GPL-3.0-or-later
// A new window's state, taken once and put back on demand, so that one
// window can stand in for a new one input after input: building a window
// costs far more than keying a short text on the virtual clock.
#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QString>

#include "core/Keyer.h"
#include "ui/TForm1.h"

namespace keyer_test {

class WindowStart {
  public:
    // `fresh` must be a window nothing has been done to yet.
    explicit WindowStart(const TForm1 &fresh);

    // Everything a command changes, as it was: the keyer's values whole,
    // and every panel, edit and memo of the window.
    void Restore(TForm1 &form) const;

  private:
    struct Panel {
        QString caption;
        QColor colour;
    };
    std::vector<Panel> panels_; // in findChildren order
    std::vector<QString> edits_;
    std::vector<QByteArray> memos_;
    keyer::KeyerValues values_;
};

// The keyer's values as text, one a line, to say where two differ. Every
// field is named: one added to the values without being named here does
// not compile.
std::string Describe(const keyer::KeyerValues &values);
// The same for a window: its controls, then its keyer's values.
std::string Describe(const TForm1 &form);

} // namespace keyer_test
