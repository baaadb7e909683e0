// SPDX-License-Identifier: GPL-3.0-or-later
// The design's colour and font names, as the layout file spells them.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace vcl {

// RGB of a colour name such as "clTeal"; invalid for an unknown name.
QColor ColorByName(const QString &name);

// Applies the dynamic properties `vclColor` and `vclFont` ("family|px|style|colour")
// of `root` and every widget under it. Edits and memos without a colour of
// their own get clWindow; those without a font of their own write in
// clWindowText.
void ApplyLook(QWidget *root);

// The design names fonts this system does not have ("MS Sans Serif",
// "Tahoma"); maps them to installed sans fonts with Cyrillic letters, the
// first choice having the same character widths, so captions fit their
// designed sizes.
void SubstituteDesignFonts();

inline const QColor clRed{0xFF, 0x00, 0x00};
inline const QColor clYellow{0xFF, 0xFF, 0x00};
inline const QColor clAqua{0x00, 0xFF, 0xFF};
inline const QColor clPurple{0x80, 0x00, 0x80};
// System colours, from the standard Windows palette.
inline const QColor clBtnFace{0xF0, 0xF0, 0xF0};
inline const QColor clWindow{0xFF, 0xFF, 0xFF};

} // namespace vcl
