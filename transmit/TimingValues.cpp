// SPDX-License-Identifier: GPL-3.0-or-later
#include "transmit/TimingValues.h"

#include <algorithm>

#include <QtGlobal>

namespace keyer {

namespace {
constexpr std::uint16_t StartDotLen = 50;
constexpr std::uint16_t StartWordGap = 200;
constexpr std::uint16_t StartTextGap = 1000;
constexpr int Largest = 0xFFFF;
} // namespace

void TimingValues::SetStartValues() {
    auto &t = v_.TimingSettings;
    SetTiming(t.TextGap, Timing::TextGap, StartTextGap);
    t.ToneFreq = 800;
    SetTiming(t.DotLen, Timing::DotLen, StartDotLen);
    // Derived once: later dot-length steps leave dashes and element gaps alone.
    t.DashLen = std::uint16_t(3 * t.DotLen);
    t.ElementGap = t.DotLen;
    SetTiming(t.CodeGap, Timing::CodeGap, std::uint16_t(2 * t.DotLen));
    SetTiming(t.WordGap, Timing::WordGap, StartWordGap);
    v_.ResetTiming = t;
}

std::uint16_t &TimingValues::TimingValue(Timing which) {
    auto &t = v_.TimingSettings;
    switch (which) {
    case Timing::DotLen: return t.DotLen;
    case Timing::CodeGap: return t.CodeGap;
    case Timing::WordGap: return t.WordGap;
    case Timing::TextGap: break;
    }
    return t.TextGap;
}

void TimingValues::SetTiming(std::uint16_t &value, Timing which, std::uint16_t to) {
    value = to;
    view_.ShowTiming(which, value);
}

void TimingValues::StepTiming(Timing which, int step) {
    std::uint16_t &value = TimingValue(which);
    // Held at the bounds: a wrapped value would become a tone or pause of
    // more than a minute during which the window cannot respond.
    SetTiming(value, which, std::uint16_t(std::clamp(value + step, 0, Largest)));
}

void TimingValues::PresetTiming(std::optional<std::uint16_t> dotLen,
                                std::optional<std::uint16_t> codeGap,
                                std::optional<std::uint16_t> wordGap) {
    auto &t = v_.TimingSettings;
    if (dotLen) SetTiming(t.DotLen, Timing::DotLen, *dotLen);
    if (codeGap) SetTiming(t.CodeGap, Timing::CodeGap, *codeGap);
    if (wordGap) SetTiming(t.WordGap, Timing::WordGap, *wordGap);
    v_.ResetTiming = t;
}

void TimingValues::PresetSpeed(std::uint16_t dotLen) {
    // The dash is three dots, and between elements, characters and words
    // the operator hears one, three and seven dots: the code pause adds to
    // the pause after the element, and the word pause to both.
    auto &t = v_.TimingSettings;
    t.DashLen = std::uint16_t(3 * dotLen);
    t.ElementGap = dotLen;
    SetTiming(t.DotLen, Timing::DotLen, dotLen);
    SetTiming(t.CodeGap, Timing::CodeGap, std::uint16_t(2 * dotLen));
    SetTiming(t.WordGap, Timing::WordGap, std::uint16_t(4 * dotLen));
    v_.ResetTiming = t;
}

void TimingValues::PresetFarnsworth(unsigned charWpm, unsigned overallWpm) {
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

void TimingValues::PresetTone(std::uint16_t hz) {
    v_.TimingSettings.ToneFreq = hz;
    v_.ResetTiming.ToneFreq = hz;
}

void TimingValues::ResetToStart() {
    auto &t = v_.TimingSettings;
    SetTiming(t.DotLen, Timing::DotLen, v_.ResetTiming.DotLen);
    SetTiming(t.CodeGap, Timing::CodeGap, v_.ResetTiming.CodeGap);
    SetTiming(t.WordGap, Timing::WordGap, v_.ResetTiming.WordGap);
    SetTiming(t.TextGap, Timing::TextGap, v_.ResetTiming.TextGap);
}

} // namespace keyer
