// SPDX-License-Identifier: GPL-3.0-or-later
// What the send commands show, as short steps: the status colours, the
// watched captions, the sounds and the boxes, in the order they happened.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/FormFixture.h"
#include "tests/support/Timeline.h"
#include "ui/VclLook.h"

namespace keyer_test {

// Cyrillic Е keys one dot (200 ms with its gaps at the start values), Т one
// dash (300 ms).
inline constexpr char E = '\xC5';
inline constexpr char T = '\xD2';

inline const StepList Busy = {"Panel2 red", "Panel10 red", "Panel11 red", "Panel12 red",
                              "Panel13 red"};
inline const StepList Idle = {"Panel2 aqua", "Panel10 aqua", "Panel11 aqua", "Panel12 aqua",
                              "Panel13 aqua"};
inline const StepList EndOfText = {
    "sound 16 0", "box 32 1 ' Текст передан ' ' Вывод кода Морзе на 2к. LPT '", "sound 64 0"};

// A window whose character, remaining-count and repetition panels are
// watched at every pump.
class SendFixture : public FormFixture {
  protected:
    SendFixture() {
        WatchCaptions({Controls(*form).Panel15, Controls(*form).Panel7, Controls(*form).Panel16});
    }

    // Colours, watched captions, sounds and boxes, in order; CR and LF
    // written as <CR> and <LF>.
    StepList Shown() const {
        StepList steps = Steps(Events({Ev::Colour, Ev::Note, Ev::Sound, Ev::Box}));
        for (std::string &s : steps) {
            for (auto [c, name] : {std::pair{'\r', "<CR>"}, std::pair{'\n', "<LF>"}}) {
                for (auto at = s.find(c); at != std::string::npos; at = s.find(c))
                    s.replace(at, 1, name);
            }
        }
        return steps;
    }
    int Tones() const { return Count(vp.timeline(), Ev::ToneOn); }
};

} // namespace keyer_test
