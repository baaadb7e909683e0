// SPDX-License-Identifier: GPL-3.0-or-later
// Keys a text through the window's keyer (SendChar) on the Linux platform and writes
// the tone and wait calls it made.
//   keyer_drive TEXT CALLS-FILE     (TEXT in UTF-8; sent as Windows-1251)
#include <fstream>
#include <iostream>

#include <QApplication>

#include "tests/support/PortMapping.h"
#include "tests/tools/KeyingHarness.h"
#include "text/Cp1251.h"

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::cerr << "usage: keyer_drive TEXT CALLS-FILE\n";
        return 2;
    }
    // The window it drives is the whole Linux platform's.
    if (!keyer_test::KeepPortsOffTheConsole()) return 1;
    QApplication app(argc, argv);
    const auto calls = audio_tools::KeyText(cp1251::Encode(QString::fromUtf8(argv[1])));
    std::ofstream out(argv[2]);
    audio_tools::WriteCalls(out, calls);
    return out ? 0 : 1;
}
