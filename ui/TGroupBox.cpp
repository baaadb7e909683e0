// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TGroupBox.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
// The standard Windows shadow and highlight of a 3-D line.
const QColor kShadow{0xA0, 0xA0, 0xA0};
const QColor kHighlight{0xFF, 0xFF, 0xFF};
constexpr int kCaptionLeft = 8;
} // namespace

TGroupBox::TGroupBox(QWidget *parent) : QGroupBox(parent) {}

void TGroupBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QFontMetrics fm(font());
    const int top = fm.height() / 2;
    // An outline reaches one pixel past its given size and the highlight shifts one more: at width
    // 100 the shadow spans columns 0 to 98, the highlight 1 to 99.
    const QRect frame(0, top, width() - 2, height() - top - 2);
    p.setPen(kShadow);
    p.drawRect(frame);
    p.setPen(kHighlight);
    p.drawRect(frame.translated(1, 1));

    if (title().isEmpty()) return;
    const QRect caption(kCaptionLeft, 0, fm.horizontalAdvance(title()), fm.height());
    // Blanks the etched line behind the caption, so it must follow both rectangles and precede the
    // text.
    p.fillRect(caption, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title());
}
