// SPDX-License-Identifier: GPL-3.0-or-later
// Tones at given moments through the tone backend, for the audio test and
// the benchmark: the nominal tones of a keyed text, and a player that hands
// each over its lead before its moment, as the keying schedule does.
#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>

#include "platform/linux/PulseTone.h"
#include "tests/tools/KeyingCalls.h"

namespace audio_tools {

struct Timed {
    std::int64_t startMs; // from the first tone's start
    std::uint32_t ms;
    std::uint32_t hz;
};

// The sounding tones the window's sender keys for `cp1251` at the start
// timing (800 Hz, dot 50 ms, dash 150, gaps 50, 100, 200), at their
// nominal moments: keyed on the virtual platform, whose clock only tones
// and waits advance.
std::vector<Timed> NominalTones(const QByteArray &cp1251);

// Plays `tones` with the first at `Wake`'s lead from now, each handed over
// its lead before its moment (or at once, should the lead have grown past
// that). Returns each tone as a Beep from its moment to its end; counts in
// `late` the tones this thread itself handed over after their lead.
std::vector<Call> PlayAt(platform::linux_backend::PulseTone &output,
                         const std::vector<Timed> &tones, int *late = nullptr);

} // namespace audio_tools
