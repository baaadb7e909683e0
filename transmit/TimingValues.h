// SPDX-License-Identifier: GPL-3.0-or-later
// The timing values: the tone's pitch, the elements' lengths and the
// pauses, their start values, the step buttons' changes with their bounds,
// the reset, and the presets of the command line, the settings file and
// the network keyer.
//
// The window shows and steps each length in whole milliseconds
// (TimingSettings). A speed gives lengths between two of them (42 wpm: a
// dot of 28.571 ms), and those are keyed exactly: each length keeps what
// it keys beyond its whole milliseconds shown (Fine), and the platform is
// handed the exact length (Exact). A step of a value drops its remainder,
// so that what is keyed is the value shown; the reset puts back the run's
// start values exactly, as they were keyed before the first step.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/View.h"

namespace keyer {

struct TimingSettingsT {
    std::uint16_t ToneFreq = 0;
    std::uint16_t DotLen = 0;
    std::uint16_t DashLen = 0;
    std::uint16_t ElementGap = 0;
    std::uint16_t CodeGap = 0;
    std::uint16_t WordGap = 0;
    std::uint16_t TextGap = 0;
    bool operator==(const TimingSettingsT &) const = default;
};

// What each length a speed derives keys beyond its whole milliseconds, in
// microseconds, at least -500 and less than 500: its whole milliseconds
// are the nearest to what it keys.
struct FineLengths {
    std::int16_t DotLen = 0;
    std::int16_t DashLen = 0;
    std::int16_t ElementGap = 0;
    std::int16_t CodeGap = 0;
    std::int16_t WordGap = 0;
    bool operator==(const FineLengths &) const = default;
};

// The lengths the sender keys and waits.
enum class Length : std::uint8_t { Dot, Dash, ElementGap, CodeGap, WordGap, TextGap };

class TimingValues {
  public:
    struct Values {
        TimingSettingsT TimingSettings;
        FineLengths Fine;
        // What the reset puts back: the start values, or those the command
        // line gave this run.
        TimingSettingsT ResetTiming;
        FineLengths ResetFine;
        bool operator==(const Values &) const = default;
    };

    explicit TimingValues(View &view) : view_(view) {}

    // The start values, shown.
    void SetStartValues();
    // A step of a value held at its bounds; its remainder is dropped.
    void StepTiming(Timing which, int step);
    // Back to the run's start values, shown.
    void ResetToStart();
    // Sets the values the step buttons set, as a start value of the run.
    void PresetTiming(std::optional<std::uint16_t> dotLen, std::optional<std::uint16_t> codeGap,
                      std::optional<std::uint16_t> wordGap);
    // A speed of `wpm` words a minute (a dot of 1200/wpm ms): the dash,
    // the element gap and the code and word pauses in proportion, shown,
    // as start values of the run.
    void PresetSpeed(unsigned wpm);
    // Characters at `charWpm`, the pauses between them and between words
    // stretched to an overall `overallWpm`, which is below it.
    void PresetFarnsworth(unsigned charWpm, unsigned overallWpm);
    // The pitch of the tone, as a start value of the run.
    void PresetTone(std::uint16_t hz);
    // Keys with `timing`, in whole milliseconds, from the next element or
    // pause on, shown nowhere: for a keyer whose values are set from
    // outside (the test tools' keyers).
    void Use(const TimingSettingsT &timing);
    // Keys a speed of `wpm` from the next element or pause on, shown
    // nowhere, `weighting` percent of a dot moved from each element's gap
    // into the element (the network keyer's speed and weighting).
    void UseSpeed(unsigned wpm, int weighting);
    void UseTone(std::uint16_t hz) { v_.TimingSettings.ToneFreq = hz; }

    // The values in force, as shown.
    const TimingSettingsT &TimingSettings() const { return v_.TimingSettings; }
    const TimingSettingsT &ResetTiming() const { return v_.ResetTiming; }
    // What `which` keys, read afresh by every tone and pause: a handler
    // run at a pump may change it.
    std::chrono::microseconds Exact(Length which) const;

    const Values &values() const { return v_; }
    void Restore(const Values &values) { v_ = values; }

  private:
    void SetTiming(std::uint16_t &value, Timing which, std::uint16_t to);
    std::uint16_t &TimingValue(Timing which);
    // The lengths of a dot of `dotUs` with `weightUs` moved from each
    // element's gap into the element.
    void SetSpeed(double dotUs, double weightUs);
    // Shows the lengths a speed set and makes them the run's start values.
    void ShowAsStart();

    View &view_;
    Values v_;
};

} // namespace keyer
