// SPDX-License-Identifier: GPL-3.0-or-later
#include "transmit/TimingValues.h"

#include <algorithm>
#include <cmath>

namespace keyer {

namespace {
constexpr std::uint16_t StartDotLen = 50;
constexpr std::uint16_t StartWordGap = 200;
constexpr std::uint16_t StartTextGap = 1000;
constexpr int Largest = 0xFFFF;
constexpr std::int64_t UsPerMs = 1000;
// A dot of 1200/wpm ms: PARIS, 50 dots with its word gap, once a minute.
constexpr double DotUsAtOneWpm = 1200.0 * UsPerMs;

// `us` as the nearest whole milliseconds and what it keys beyond them,
// held at the values' bounds. Halfway goes up, as the speeds were shown
// when they were keyed in whole milliseconds (160 wpm: a dot of 8).
void Split(double us, std::uint16_t &ms, std::int16_t &fine) {
    const std::int64_t exact = std::clamp<std::int64_t>(std::llround(us), 0, Largest * UsPerMs);
    ms = std::uint16_t((exact + UsPerMs / 2) / UsPerMs);
    fine = std::int16_t(exact - ms * UsPerMs);
}

std::chrono::microseconds Keyed(std::uint16_t ms, std::int16_t fine) {
    return std::chrono::milliseconds(ms) + std::chrono::microseconds(fine);
}
} // namespace

void TimingValues::SetStartValues() {
    auto &t = v_.TimingSettings;
    v_.Fine = {};
    SetTiming(t.TextGap, Timing::TextGap, StartTextGap);
    t.ToneFreq = 800;
    SetTiming(t.DotLen, Timing::DotLen, StartDotLen);
    // Derived once: later dot-length steps leave dashes and element gaps alone.
    t.DashLen = std::uint16_t(3 * t.DotLen);
    t.ElementGap = t.DotLen;
    SetTiming(t.CodeGap, Timing::CodeGap, std::uint16_t(2 * t.DotLen));
    SetTiming(t.WordGap, Timing::WordGap, StartWordGap);
    v_.ResetTiming = t;
    v_.ResetFine = v_.Fine;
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
    // The value set is what is keyed; the pause between repetitions has
    // no remainder, no speed deriving it.
    auto &f = v_.Fine;
    if (which == Timing::DotLen) f.DotLen = 0;
    if (which == Timing::CodeGap) f.CodeGap = 0;
    if (which == Timing::WordGap) f.WordGap = 0;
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
    v_.ResetFine = v_.Fine;
}

void TimingValues::SetSpeed(double dotUs, double weightUs) {
    // The dash is three dots, and between elements, characters and words
    // the operator hears one, three and seven dots: the code pause adds to
    // the pause after the element, and the word pause to both.
    auto &t = v_.TimingSettings;
    auto &f = v_.Fine;
    Split(dotUs + weightUs, t.DotLen, f.DotLen);
    Split(3 * dotUs + weightUs, t.DashLen, f.DashLen);
    Split(dotUs - weightUs, t.ElementGap, f.ElementGap);
    Split(2 * dotUs, t.CodeGap, f.CodeGap);
    Split(4 * dotUs, t.WordGap, f.WordGap);
}

void TimingValues::ShowAsStart() {
    const auto &t = v_.TimingSettings;
    view_.ShowTiming(Timing::DotLen, t.DotLen);
    view_.ShowTiming(Timing::CodeGap, t.CodeGap);
    view_.ShowTiming(Timing::WordGap, t.WordGap);
    v_.ResetTiming = t;
    v_.ResetFine = v_.Fine;
}

void TimingValues::PresetSpeed(unsigned wpm) {
    SetSpeed(DotUsAtOneWpm / wpm, 0);
    ShowAsStart();
}

void TimingValues::PresetFarnsworth(unsigned charWpm, unsigned overallWpm) {
    // The ARRL's spacing: the time the slower speed adds to a word of
    // PARIS goes to its three character gaps and its word gap, in
    // proportion to their 3 and 7 dots of 19.
    const double c = charWpm;
    const double s = overallWpm;
    const double addedUs = (60 * c - 37.2 * s) / (s * c) * 1000 * UsPerMs;
    const double dotUs = DotUsAtOneWpm / c;
    const double charGapUs = 3 * addedUs / 19;
    const double wordGapUs = 7 * addedUs / 19;
    SetSpeed(dotUs, 0);
    // The element's own pause is heard before both, the character's before
    // the word's.
    auto &t = v_.TimingSettings;
    auto &f = v_.Fine;
    Split(std::max(charGapUs - dotUs, 0.0), t.CodeGap, f.CodeGap);
    Split(std::max(wordGapUs - charGapUs, 0.0), t.WordGap, f.WordGap);
    ShowAsStart();
}

void TimingValues::PresetTone(std::uint16_t hz) {
    v_.TimingSettings.ToneFreq = hz;
    v_.ResetTiming.ToneFreq = hz;
}

void TimingValues::Use(const TimingSettingsT &timing) {
    v_.TimingSettings = timing;
    v_.Fine = {};
}

void TimingValues::UseSpeed(unsigned wpm, int weighting) {
    const double dotUs = DotUsAtOneWpm / wpm;
    SetSpeed(dotUs, dotUs * weighting / 100);
}

void TimingValues::ResetToStart() {
    auto &t = v_.TimingSettings;
    const auto &r = v_.ResetTiming;
    SetTiming(t.DotLen, Timing::DotLen, r.DotLen);
    SetTiming(t.CodeGap, Timing::CodeGap, r.CodeGap);
    SetTiming(t.WordGap, Timing::WordGap, r.WordGap);
    SetTiming(t.TextGap, Timing::TextGap, r.TextGap);
    // The run's start exactly, as it keyed before the first step.
    v_.Fine.DotLen = v_.ResetFine.DotLen;
    v_.Fine.CodeGap = v_.ResetFine.CodeGap;
    v_.Fine.WordGap = v_.ResetFine.WordGap;
}

std::chrono::microseconds TimingValues::Exact(Length which) const {
    const auto &t = v_.TimingSettings;
    const auto &f = v_.Fine;
    switch (which) {
    case Length::Dot: return Keyed(t.DotLen, f.DotLen);
    case Length::Dash: return Keyed(t.DashLen, f.DashLen);
    case Length::ElementGap: return Keyed(t.ElementGap, f.ElementGap);
    case Length::CodeGap: return Keyed(t.CodeGap, f.CodeGap);
    case Length::WordGap: return Keyed(t.WordGap, f.WordGap);
    case Length::TextGap: break;
    }
    return std::chrono::milliseconds(t.TextGap);
}

} // namespace keyer
