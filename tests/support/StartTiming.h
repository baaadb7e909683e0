// SPDX-License-Identifier: GPL-3.0-or-later
// The timing a new window starts with, and the one the reset restores: an
// 800 Hz tone, a 50 ms dot, a 150 ms dash, 50 ms between elements, 100 ms
// after each character's code, 200 ms between words and 1000 ms between
// repetitions of the text.
#pragma once

#include <array>

#include "transmit/TimingValues.h"

namespace keyer_test {

inline constexpr keyer::TimingSettingsT StartTiming{800, 50, 150, 50, 100, 200, 1000};
// A 60 ms dot: every length differs from the start timing's, so a step
// that read a start value instead would show.
inline constexpr keyer::TimingSettingsT SlowTiming{800, 60, 180, 60, 180, 420, 1000};

// The seven values in their order, to compare two timings at once.
inline std::array<int, 7> TimingValues(const keyer::TimingSettingsT &t) {
    return {t.ToneFreq, t.DotLen, t.DashLen, t.ElementGap, t.CodeGap, t.WordGap, t.TextGap};
}

} // namespace keyer_test
