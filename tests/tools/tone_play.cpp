// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the tones a text keys, at their nominal moments, through the tone
// backend on the default sound server, and writes them as the calls that
// the sound must match:
//   tone_play TEXT CALLS-FILE     (TEXT in UTF-8; keyed as Windows-1251)
#include <fstream>
#include <iostream>

#include <QApplication>

#include "platform/linux/ToneLead.h"
#include "tests/tools/ToneSchedule.h"
#include "text/Cp1251.h"

int main(int argc, char *argv[]) {
    using namespace platform::linux_backend;
    if (argc != 3) {
        std::cerr << "usage: tone_play TEXT CALLS-FILE\n";
        return 2;
    }
    QApplication app(argc, argv);
    const auto tones = audio_tools::NominalTones(cp1251::Encode(QString::fromUtf8(argv[1])));
    PulseTone output;
    // The server is found in the background.
    const MonoNs giveUp = MonotonicNow() + 5000 * NsPerMs;
    while (output.Lead() == ToneLead::Silent && MonotonicNow() < giveUp)
        WaitUntil(MonotonicNow() + 10 * NsPerMs);
    if (output.Lead() == ToneLead::Silent) {
        std::cerr << "no sound server\n";
        return 1;
    }
    const auto calls = audio_tools::PlayAt(output, tones);
    std::ofstream out(argv[2]);
    audio_tools::WriteCalls(out, calls);
    return out ? 0 : 1;
}
