#include "ui/TForm1.h"

#include "ui/Cp1251.h"
#include "ui/VclLook.h"

namespace {
// The echo keeps only its newest characters, so that a continuous send
// can run for days at the same speed and in the same memory.
constexpr int EchoCapacity = 65535;

void ColourStatusPanels(TForm1 &f, const QColor &colour) {
    for (TPanel *p : {f.Panel2, f.Panel10, f.Panel11, f.Panel12, f.Panel13})
        p->SetColor(colour);
}
} // namespace

void TForm1::ShowNumber(TPanel *panel, std::uint16_t value) {
    panel->SetCaption(QString::number(value));
}

void TForm1::ResetTelegram() {
    auto &s = TelegramState;
    s.TextLen = std::uint16_t(Memo1->Text().size());
    s.Remaining = s.TextLen;
    ShowNumber(Panel6, s.TextLen);
    ShowNumber(Panel15, s.Remaining);
}

void TForm1::CountSentChar() {
    ++TelegramState.SentInText;
    ++TelegramState.SentInRepeat;
}

void TForm1::IncRepeatCount() {
    ++TelegramState.RepeatCount;
    ShowNumber(Panel16, TelegramState.RepeatCount);
}

void TForm1::ShowBusy() { ColourStatusPanels(*this, vcl::clRed); }
void TForm1::ShowIdle() { ColourStatusPanels(*this, vcl::clAqua); }

void TForm1::EchoCurChar() {
    Memo2->AppendByte(CurChar);
    Memo2->DropFrontBeyond(EchoCapacity);
}

void TForm1::ShowCurChar() { Panel7->SetCaption(QString(cp1251::ToUnicode(CurChar))); }

std::uint16_t TForm1::LowerRemaining() {
    const std::uint16_t r = TelegramState.Remaining - 1;
    ShowNumber(Panel15, r);
    TelegramState.Remaining = r;
    return r;
}

bool TForm1::TakeCharAt(std::uint16_t pos) {
    // Taken afresh for every character, so edits made while sending count.
    auto &s = TelegramState;
    s.TextSnapshot = Memo1->Text();
    if (pos == 0 || pos > s.TextSnapshot.size()) return false;
    CurChar = std::uint8_t(s.TextSnapshot[pos - 1]);
    return true;
}
