#include "ui/TPanel.h"

TPanel::TPanel(QWidget *parent) : QLabel(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
}

QColor TPanel::Color() const { return palette().color(QPalette::Window); }

void TPanel::SetColor(const QColor &c) {
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
}
