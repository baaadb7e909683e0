// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/VclLook.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QWidget>

namespace vcl {

QColor ColorByName(const QString &name) {
    static const QMap<QString, QColor> colours = {
        {"clBlack", QColor(0x00, 0x00, 0x00)},
        {"clWhite", QColor(0xFF, 0xFF, 0xFF)},
        {"clGreen", QColor(0x00, 0x80, 0x00)},
        {"clTeal", QColor(0x00, 0x80, 0x80)},
        {"clOlive", QColor(0x80, 0x80, 0x00)},
        {"clPurple", clPurple},
        {"clYellow", clYellow},
        {"clRed", clRed},
        {"clAqua", clAqua},
        {"clBlue", QColor(0x00, 0x00, 0xFF)},
        {"clNavy", QColor(0x00, 0x00, 0x80)},
        {"clSilver", QColor(0xC0, 0xC0, 0xC0)},
        // System colours, standard Windows palette.
        {"clBtnFace", clBtnFace},
        {"clWindow", clWindow},
        {"clWindowText", QColor(0x00, 0x00, 0x00)},
        {"clScrollBar", QColor(0xC8, 0xC8, 0xC8)},
        {"clBtnText", QColor(0x00, 0x00, 0x00)},
    };
    return colours.value(name);
}

namespace {

bool IsTextField(const QWidget *w) {
    return qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QLineEdit *>(w);
}

void ApplyColor(QWidget *w, const QColor &c) {
    QPalette p = w->palette();
    if (IsTextField(w)) {
        p.setColor(QPalette::Base, c);
    } else {
        p.setColor(QPalette::Window, c);
        w->setAutoFillBackground(true);
    }
    w->setPalette(p);
}

void SetTextColor(QWidget *w, const QColor &c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

void ApplyFont(QWidget *w, const QString &description) {
    const QStringList f = description.split(QLatin1Char('|'));
    if (f.size() != 4) return;
    QFont font(f[0]);
    font.setPixelSize(f[1].toInt());
    font.setBold(f[2] == QLatin1String("bold"));
    font.setUnderline(f[2] == QLatin1String("underline"));
    w->setFont(font);
    // Push buttons keep the system's button text colour, as the toolkit
    // the design was drawn for ignores a button's font colour.
    SetTextColor(w, ColorByName(f[3]));
}

void Apply(QWidget *w) {
    const QVariant font = w->property("vclFont");
    if (font.isValid()) ApplyFont(w, font.toString());
    const QVariant colour = w->property("vclColor");
    if (colour.isValid()) {
        ApplyColor(w, ColorByName(colour.toString()));
    } else if (IsTextField(w)) {
        // Not left to the style: its base colour need not be the design's.
        ApplyColor(w, clWindow);
        // The window's font is white, which on this white ground would
        // leave the field blank: its text takes the system's text colour.
        if (!font.isValid()) SetTextColor(w, ColorByName(QStringLiteral("clWindowText")));
    }
}

} // namespace

void ApplyLook(QWidget *root) {
    // Parents first, so children inherit fonts and text colours and then
    // override them with their own.
    Apply(root);
    for (QObject *child : root->children()) {
        if (auto *w = qobject_cast<QWidget *>(child)) ApplyLook(w);
    }
}

void SubstituteDesignFonts() {
    const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), sans);
}

} // namespace vcl
