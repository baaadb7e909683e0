// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TPanel.h"

#include "platform/OnAir.h"
#include "ui/VclLook.h"

TPanel::TPanel(QWidget *parent) : QLabel(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    // A panel has a colour of its own: it does not take its parent's.
    SetColor(vcl::clBtnFace);
}

QColor TPanel::Color() const { return palette().color(QPalette::Window); }

void TPanel::SetColor(const QColor &c) {
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
}

void TPanel::SetCaption(const QString &s) {
    platform::ShowOnAir(*this, "caption", [this, s] { setText(s); });
}
