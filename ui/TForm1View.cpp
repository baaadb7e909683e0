// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TForm1.h"

#include "text/Cp1251.h"
#include "ui/VclLook.h"

namespace {
// The echo keeps only its newest characters, so that a continuous send
// can run for days at the same speed and in the same memory.
constexpr int EchoCapacity = 65535;

// The status line is narrow: its text is shown from the start, and whole in
// its tip.
void ShowStatus(QLineEdit *edit, const QString &text) {
    edit->setText(text);
    edit->setCursorPosition(0);
    edit->setToolTip(text.trimmed());
}
} // namespace

QByteArray TForm1::Text() const { return Memo1->Text(); }

void TForm1::MarkSent(int start, int length) { Memo1->MarkSent(start, length); }

void TForm1::ShowPattern(const QString &pattern) { Panel5->SetCaption(pattern); }

void TForm1::ShowCharacter(std::uint8_t c) { Panel7->SetCaption(QString(cp1251::ToUnicode(c))); }

void TForm1::Echo(std::uint8_t c) {
    Memo2->AppendByte(c);
    Memo2->DropFrontBeyond(EchoCapacity);
}

void TForm1::ClearEcho() { Memo2->LinesClear(); }

void TForm1::ShowCount(keyer::Count which, std::uint16_t value) {
    TPanel *panel = which == keyer::Count::Length      ? Panel6
                    : which == keyer::Count::Remaining ? Panel15
                                                       : Panel16;
    panel->SetCaption(QString::number(value));
}

void TForm1::ShowBusy(bool busy) {
    for (TPanel *p : {Panel2, Panel10, Panel11, Panel12, Panel13})
        p->SetColor(busy ? vcl::clRed : vcl::clAqua);
}

void TForm1::ShowTiming(keyer::Timing which, std::uint16_t value) {
    QLineEdit *edit = which == keyer::Timing::DotLen    ? Edit6
                      : which == keyer::Timing::CodeGap ? Edit5
                      : which == keyer::Timing::WordGap ? Edit3
                                                        : Edit7;
    edit->setText(QString::number(value));
}

void TForm1::ShowLine(keyer::Line line, bool raised) {
    const QColor &colour = raised ? vcl::clRed : vcl::clYellow;
    // The relay hangs on pin 7, so its indicator follows RTS.
    const bool dtr = line == keyer::Line::Dtr;
    for (TPanel *panel : {dtr ? Panel20 : Panel23, dtr ? nullptr : Panel26}) {
        if (!panel) continue;
        panel->SetColor(colour);
        // Shown now, not when the window's thread next handles events: it
        // may be waiting out a tone.
        if (core_.LinesShownByDevice()) panel->repaint();
    }
}

void TForm1::ShowPortClosed() {
    Panel23->SetColor(vcl::clPurple);
    Panel20->SetColor(vcl::clPurple);
    Panel26->SetColor(vcl::clPurple);
}

void TForm1::ShowPortStatus(const QString &text) { ShowStatus(Edit29, text); }

void TForm1::Tell(const QString &text, const QString &caption, platform::BoxIcon icon) {
    Platform.boxes.Show(nullptr, text, caption, platform::BoxButtons::Ok, icon);
}
