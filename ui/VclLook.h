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
// of `root` and every widget under it.
void ApplyLook(QWidget *root);

inline const QColor clRed{0xFF, 0x00, 0x00};
inline const QColor clYellow{0xFF, 0xFF, 0x00};
inline const QColor clAqua{0x00, 0xFF, 0xFF};
inline const QColor clPurple{0x80, 0x00, 0x80};

} // namespace vcl
