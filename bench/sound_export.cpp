// SPDX-License-Identifier: GPL-3.0-or-later
// How much faster than real time a telegram is written to a sound file:
// the window's export with the real file writer (libsndfile) into a
// temporary folder, for each format side by side, at the start timing.
//   bench_sound_export [CHARACTERS]     (default 2000)
// Prints the sound's length, the time taken and their ratio per format,
// and the file's size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/linux/SndfileSoundFiles.h"
#include "platform/testing/VirtualPlatform.h"
#include "tests/support/FormAccess.h"
#include "text/Cp1251.h"
#include "ui/TForm1.h"

using keyer_test::Controls;

namespace {

// Seeded words of Cyrillic letters and digits, in lines of about 60.
QByteArray TextOf(int bytes) {
    const QByteArray letters =
        cp1251::Encode(QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЬЭЮЯ0123456789"));
    std::mt19937 random(13);
    QByteArray t;
    while (t.size() < bytes) {
        const int column = int(t.size() % 62);
        if (column == 60)
            t += "\r\n";
        else if (random() % 6 == 0)
            t += ' ';
        else
            t += letters[int(random() % unsigned(letters.size()))];
    }
    return t.left(bytes);
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int characters = argc > 1 ? std::atoi(argv[1]) : 2000;

    platform::testing::VirtualPlatform vp;
    platform::linux_backend::SndfileSoundFiles files;
    platform::Platform system{vp, vp, vp, vp, vp, vp, vp, files, vp, vp};
    TForm1 form(system);
    Controls(form).Memo1->SetText(TextOf(characters));
    QTemporaryDir dir;

    std::printf("%d characters at the start timing (dot 50 ms, 800 Hz), 48 kHz mono\n", characters);
    std::printf("%-6s %12s %10s %12s %10s\n", "format", "sound s", "taken s", "x real time", "MB");
    for (const char *format : {"wav", "flac", "ogg", "opus"}) {
        const QString name = dir.filePath(QStringLiteral("bench.") + QLatin1String(format));
        vp.clearTimeline();
        const auto t0 = std::chrono::steady_clock::now();
        form.ExportSound(name);
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - t0;
        // The export tells its progress the sound's length before it writes.
        double soundS = 0;
        for (const auto &e : vp.timeline())
            if (e.kind == platform::testing::Ev::Progress && e.a == 1) soundS = double(e.b) / 1000;
        std::printf("%-6s %12.1f %10.3f %12.0f %10.1f\n", format, soundS, taken.count(),
                    soundS / taken.count(), double(QFileInfo(name).size()) / 1e6);
        std::fflush(stdout);
        QFile::remove(name);
    }
    return 0;
}
