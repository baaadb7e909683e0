#include "ui/TForm1.h"

#include <algorithm>

namespace {
constexpr std::uint16_t StartDotLen = 50;
constexpr std::uint16_t StartWordGap = 200;
constexpr std::uint16_t StartTextGap = 1000;
constexpr int Largest = 0xFFFF;
} // namespace

void TForm1::FormCreate() {
    auto &t = TimingSettings;
    SetTiming(t.TextGap, Edit7, StartTextGap);
    t.ToneFreq = 800;
    SetTiming(t.DotLen, Edit6, StartDotLen);
    // Derived once: later dot-length steps leave dashes and element gaps alone.
    t.DashLen = std::uint16_t(3 * t.DotLen);
    t.ElementGap = t.DotLen;
    SetTiming(t.CodeGap, Edit5, std::uint16_t(2 * t.DotLen));
    CurChar = '0';
    TelegramState.TextPos = 0;
    TelegramState.TextLen = 4;
    SetTiming(t.WordGap, Edit3, StartWordGap);
    ResetTiming = t;
}

void TForm1::SetTiming(std::uint16_t &value, QLineEdit *edit, std::uint16_t to) {
    value = to;
    edit->setText(QString::number(value));
}

void TForm1::StepTiming(std::uint16_t &value, QLineEdit *edit, int step) {
    // Held at the bounds: a wrapped value would become a tone or pause of
    // more than a minute during which the window cannot respond.
    SetTiming(value, edit, std::uint16_t(std::clamp(value + step, 0, Largest)));
}

void TForm1::PresetTiming(std::optional<std::uint16_t> dotLen, std::optional<std::uint16_t> codeGap,
                          std::optional<std::uint16_t> wordGap) {
    auto &t = TimingSettings;
    if (dotLen) SetTiming(t.DotLen, Edit6, *dotLen);
    if (codeGap) SetTiming(t.CodeGap, Edit5, *codeGap);
    if (wordGap) SetTiming(t.WordGap, Edit3, *wordGap);
    ResetTiming = t;
}

void TForm1::PresetSpeed(std::uint16_t dotLen) {
    // The dash is three dots, and between elements, characters and words
    // the operator hears one, three and seven dots: the code pause adds to
    // the pause after the element, and the word pause to both.
    auto &t = TimingSettings;
    t.DashLen = std::uint16_t(3 * dotLen);
    t.ElementGap = dotLen;
    SetTiming(t.DotLen, Edit6, dotLen);
    SetTiming(t.CodeGap, Edit5, std::uint16_t(2 * dotLen));
    SetTiming(t.WordGap, Edit3, std::uint16_t(4 * dotLen));
    ResetTiming = t;
}

void TForm1::Button29Click() { StepTiming(TimingSettings.DotLen, Edit6, +5); }
void TForm1::Button30Click() { StepTiming(TimingSettings.DotLen, Edit6, -5); }
void TForm1::Button4Click() { StepTiming(TimingSettings.CodeGap, Edit5, +50); }
void TForm1::Button10Click() { StepTiming(TimingSettings.CodeGap, Edit5, -50); }
void TForm1::Button7Click() { StepTiming(TimingSettings.WordGap, Edit3, +50); }
void TForm1::Button11Click() { StepTiming(TimingSettings.WordGap, Edit3, -50); }
void TForm1::Button12Click() { StepTiming(TimingSettings.TextGap, Edit7, +200); }
void TForm1::Button13Click() { StepTiming(TimingSettings.TextGap, Edit7, -200); }

void TForm1::Button6Click() {
    auto &t = TimingSettings;
    Memo2->LinesClear();
    TelegramState.TextPos = 0;
    ResetTelegram();
    TelegramState.SentInText = 0;
    TelegramState.SentInRepeat = 0;
    SetTiming(t.DotLen, Edit6, ResetTiming.DotLen);
    SetTiming(t.CodeGap, Edit5, ResetTiming.CodeGap);
    SetTiming(t.WordGap, Edit3, ResetTiming.WordGap);
    SetTiming(t.TextGap, Edit7, ResetTiming.TextGap);
}
