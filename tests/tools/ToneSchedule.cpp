// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/tools/ToneSchedule.h"

#include "core/Keyer.h"
#include "platform/testing/VirtualPlatform.h"

namespace audio_tools {

using platform::linux_backend::MonoNs;
using platform::linux_backend::MonotonicNow;
using platform::linux_backend::NsPerMs;
using platform::linux_backend::WaitUntil;

// Keys a text on a virtual platform and turns the timeline into tones, their starts counted from
// the first. A list of that form is then played on a real output, each start added to one moment
// of the monotonic clock. The calls returned hold the times asked for, not measured ones.
std::vector<Timed> NominalTones(const QByteArray &cp1251) {
    platform::testing::VirtualPlatform system;
    keyer::Keyer keyer(system.platform().keying());
    keyer.timing().Use({800, 50, 150, 50, 100, 200, 1000});
    for (qsizetype pos = 1; pos <= cp1251.size(); ++pos)
        keyer.SendCharOf(cp1251, std::uint16_t(pos));
    std::vector<Timed> tones;
    for (const auto &e : system.timeline()) {
        if (e.kind != platform::testing::Ev::ToneOn || e.b == 0) continue;
        // The start timing is whole milliseconds.
        tones.push_back({e.t / 1000, std::uint32_t(e.b / 1000), std::uint32_t(e.a)});
    }
    // Runs backwards so that the first start, which the others are reduced by, becomes 0 last: 300
    // and 500 give 0 and 200.
    for (std::size_t k = tones.size(); k-- > 0;)
        tones[k].startMs -= tones.front().startMs;
    return tones;
}

std::vector<Call> PlayAt(platform::linux_backend::PulseTone &output,
                         const std::vector<Timed> &tones, int *late) {
    std::vector<Call> played;
    output.Wake();
    // One lead ahead, so the first tone is due to be handed over at once.
    const MonoNs first = MonotonicNow() + output.Lead();
    for (const Timed &t : tones) {
        const MonoNs at = first + t.startMs * NsPerMs;
        WaitUntil(at - output.Lead());
        // A hand-over counts as late from 1 ms past its moment; the tone is still played.
        if (late && MonotonicNow() > at - output.Lead() + NsPerMs) ++*late;
        output.Play(at, std::chrono::milliseconds(t.ms), t.hz);
        played.push_back({Call::Beep, at, at + MonoNs{t.ms} * NsPerMs, t.hz, double(t.ms)});
    }
    // The last tone is heard whole before the output goes, even where the
    // server can place it only to a cycle (PipeWire).
    if (!tones.empty()) WaitUntil(played.back().returnedNs + 100 * NsPerMs);
    return played;
}

} // namespace audio_tools
