// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what the keyer's character sender asks for when it keys a text
// with the program's start timing: run on the virtual platform, so that
// the codes come from the program's own table and sender.
//   keying_plan TEXT        (TEXT in UTF-8; keyed as Windows-1251)
// Output (see KeyedElements.h): a line "timing DOT DASH ELEMENT CHARACTER
// WORD" with the start lengths in milliseconds, then per sounding element
// "tone MS GAP": its tone and the waits asked for after it.
#include <cstdio>

#include "core/Keyer.h"
#include "platform/testing/VirtualPlatform.h"
#include "tests/tools/KeyedElements.h"
#include "text/Cp1251.h"

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: keying_plan TEXT\n");
        return 2;
    }
    platform::testing::VirtualPlatform vp;
    keyer::Keyer keyer(vp.platform().keying());
    keyer.SetStartValues();
    const auto &t = keyer.TimingSettings();
    const audio_tools::Timing timing{double(t.DotLen), double(t.DashLen), double(t.ElementGap),
                                     double(t.ElementGap + t.CodeGap),
                                     double(t.ElementGap + t.CodeGap + t.WordGap)};
    vp.clearTimeline();
    const QByteArray text = cp1251::Encode(QString::fromUtf8(argv[1]));
    for (qsizetype pos = 1; pos <= text.size(); ++pos)
        keyer.SendCharOf(text, std::uint16_t(pos));
    audio_tools::Plan plan{timing, {}};
    for (const auto &e : vp.timeline()) {
        using platform::testing::Ev;
        const double ms = double(Length(e).count()) / 1000;
        if (e.kind == Ev::ToneOn && e.b > 0) plan.elements.push_back({ms, 0});
        if (e.kind == Ev::Sleep && !plan.elements.empty()) plan.elements.back().gapMs += ms;
    }
    audio_tools::WritePlan(stdout, plan);
    return 0;
}
