// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Keyer.h"

#include <algorithm>

namespace keyer {

namespace {
constexpr std::uint16_t StartDotLen = 50;
constexpr std::uint16_t StartWordGap = 200;
constexpr std::uint16_t StartTextGap = 1000;
constexpr int Largest = 0xFFFF;
} // namespace

void Keyer::SetStartValues() {
    auto &t = TimingSettings;
    SetTiming(t.TextGap, Timing::TextGap, StartTextGap);
    t.ToneFreq = 800;
    SetTiming(t.DotLen, Timing::DotLen, StartDotLen);
    // Derived once: later dot-length steps leave dashes and element gaps alone.
    t.DashLen = std::uint16_t(3 * t.DotLen);
    t.ElementGap = t.DotLen;
    SetTiming(t.CodeGap, Timing::CodeGap, std::uint16_t(2 * t.DotLen));
    CurChar = '0';
    TelegramState.TextPos = 0;
    TelegramState.TextLen = 4;
    SetTiming(t.WordGap, Timing::WordGap, StartWordGap);
    ResetTiming = t;
}

std::uint16_t &Keyer::TimingValue(Timing which) {
    auto &t = TimingSettings;
    switch (which) {
    case Timing::DotLen: return t.DotLen;
    case Timing::CodeGap: return t.CodeGap;
    case Timing::WordGap: return t.WordGap;
    case Timing::TextGap: break;
    }
    return t.TextGap;
}

void Keyer::SetTiming(std::uint16_t &value, Timing which, std::uint16_t to) {
    value = to;
    view_.ShowTiming(which, value);
}

void Keyer::StepTiming(Timing which, int step) {
    std::uint16_t &value = TimingValue(which);
    // Held at the bounds: a wrapped value would become a tone or pause of
    // more than a minute during which the window cannot respond.
    SetTiming(value, which, std::uint16_t(std::clamp(value + step, 0, Largest)));
}

void Keyer::PresetTiming(std::optional<std::uint16_t> dotLen, std::optional<std::uint16_t> codeGap,
                         std::optional<std::uint16_t> wordGap) {
    auto &t = TimingSettings;
    if (dotLen) SetTiming(t.DotLen, Timing::DotLen, *dotLen);
    if (codeGap) SetTiming(t.CodeGap, Timing::CodeGap, *codeGap);
    if (wordGap) SetTiming(t.WordGap, Timing::WordGap, *wordGap);
    ResetTiming = t;
}

void Keyer::PresetSpeed(std::uint16_t dotLen) {
    // The dash is three dots, and between elements, characters and words
    // the operator hears one, three and seven dots: the code pause adds to
    // the pause after the element, and the word pause to both.
    auto &t = TimingSettings;
    t.DashLen = std::uint16_t(3 * dotLen);
    t.ElementGap = dotLen;
    SetTiming(t.DotLen, Timing::DotLen, dotLen);
    SetTiming(t.CodeGap, Timing::CodeGap, std::uint16_t(2 * dotLen));
    SetTiming(t.WordGap, Timing::WordGap, std::uint16_t(4 * dotLen));
    ResetTiming = t;
}

void Keyer::PresetFarnsworth(unsigned charWpm, unsigned overallWpm) {
    // The ARRL's spacing: the time the slower speed adds to a word of
    // PARIS goes to its three character gaps and its word gap, in
    // proportion to their 3 and 7 dots of 19.
    const double c = charWpm;
    const double s = overallWpm;
    const double added = (60 * c - 37.2 * s) / (s * c) * 1000;
    const std::uint16_t dot = std::uint16_t(qRound(1200.0 / c));
    const int charGap = qRound(3 * added / 19);
    const int wordGap = qRound(7 * added / 19);
    PresetSpeed(dot);
    // The element's own pause is heard before both, the character's before
    // the word's.
    PresetTiming(std::nullopt, std::uint16_t(std::clamp(charGap - dot, 0, Largest)),
                 std::uint16_t(std::clamp(wordGap - charGap, 0, Largest)));
}

void Keyer::PresetTone(std::uint16_t hz) {
    TimingSettings.ToneFreq = hz;
    ResetTiming.ToneFreq = hz;
}

void Keyer::ResetToStart() {
    auto &t = TimingSettings;
    view_.ClearEcho();
    TelegramState.TextPos = 0;
    ResetTelegram();
    TelegramState.SentInText = 0;
    TelegramState.SentInRepeat = 0;
    SetTiming(t.DotLen, Timing::DotLen, ResetTiming.DotLen);
    SetTiming(t.CodeGap, Timing::CodeGap, ResetTiming.CodeGap);
    SetTiming(t.WordGap, Timing::WordGap, ResetTiming.WordGap);
    SetTiming(t.TextGap, Timing::TextGap, ResetTiming.TextGap);
}

} // namespace keyer
