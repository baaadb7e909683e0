// SPDX-License-Identifier: GPL-3.0-or-later
// The timing values: the tone's pitch, the elements' lengths and the
// pauses, their start values, the step buttons' changes with their bounds,
// the reset, and the presets of the command line and the settings file.
#pragma once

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

class TimingValues {
  public:
    struct Values {
        TimingSettingsT TimingSettings;
        // What the reset puts back: the start values, or those the command
        // line gave this run.
        TimingSettingsT ResetTiming;
        bool operator==(const Values &) const = default;
    };

    explicit TimingValues(View &view) : view_(view) {}

    // The start values, shown.
    void SetStartValues();
    void StepTiming(Timing which, int step);
    // Back to the run's start values, shown.
    void ResetToStart();
    // Sets the values the step buttons set, as a start value of the run.
    void PresetTiming(std::optional<std::uint16_t> dotLen, std::optional<std::uint16_t> codeGap,
                      std::optional<std::uint16_t> wordGap);
    // Sets a speed from its dot: the dash, the element gap and the code and
    // word pauses in proportion, as start values of the run.
    void PresetSpeed(std::uint16_t dotLen);
    // Characters at `charWpm`, the pauses between them and between words
    // stretched to an overall `overallWpm`, which is below it.
    void PresetFarnsworth(unsigned charWpm, unsigned overallWpm);
    // The pitch of the tone, as a start value of the run.
    void PresetTone(std::uint16_t hz);
    // Keys with `timing` from the next element or pause on, shown nowhere:
    // for a keyer whose values are set from outside (the network keyer, the
    // export).
    void Use(const TimingSettingsT &timing) { v_.TimingSettings = timing; }

    // The values in force, read afresh by every tone and pause: a handler
    // run at a pump may change them.
    const TimingSettingsT &TimingSettings() const { return v_.TimingSettings; }
    const TimingSettingsT &ResetTiming() const { return v_.ResetTiming; }

    const Values &values() const { return v_; }
    void Restore(const Values &values) { v_ = values; }

  private:
    void SetTiming(std::uint16_t &value, Timing which, std::uint16_t to);
    std::uint16_t &TimingValue(Timing which);

    View &view_;
    Values v_;
};

} // namespace keyer
