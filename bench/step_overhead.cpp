// SPDX-License-Identifier: GPL-3.0-or-later
// What one step of continuous sending costs besides its tones and waits:
// the pumps, the copy of the text, the echo, the panels and the selection.
// Tones and waits take no time here (virtual platform), while the pumps
// are the real toolkit's, with the window shown offscreen, so the time of
// a step is all overhead. A short text and a full one are compared side by
// side, both with the echo full; the two should cost about the same, so
// that a long text keeps the timing of a short one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>

#include "bench/BenchSupport.h"
#include "platform/linux/QtServices.h"
#include "platform/testing/VirtualPlatform.h"
#include "tests/support/FormAccess.h"
#include "ui/TForm1.h"

using keyer_test::Controls;

namespace {

// Words of five Е (one dot each).
const QByteArray Words = "\xC5\xC5\xC5\xC5\xC5 ";

struct Figures {
    double mean;
    double median;
    double p95;
};

// Times `steps` consecutive steps from each starting position.
Figures TimeSteps(TForm1 &form, platform::testing::VirtualPlatform &vp,
                  const std::vector<int> &starts, int steps) {
    std::vector<double> us;
    for (int start : starts) {
        form.Core().telegram().MoveTo(std::uint16_t(start));
        for (int i = 0; i < steps; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            form.Core().sends().SendNextChar();
            const std::chrono::duration<double, std::micro> d =
                std::chrono::steady_clock::now() - t0;
            us.push_back(d.count());
            vp.clearTimeline();
        }
    }
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double u : us)
        sum += u;
    return {sum / double(us.size()), us[us.size() / 2], us[us.size() * 95 / 100]};
}

Figures Measure(int textBytes, const std::vector<int> &starts, int steps) {
    platform::testing::VirtualPlatform vp;
    platform::linux_backend::KeyingSchedule schedule;
    platform::linux_backend::QtPump pump{schedule};
    const platform::Platform &v = vp.platform();
    platform::Platform withRealPump{v.tone,    v.wait,   pump,         v.sound,    v.boxes,
                                    v.dialogs, v.serial, v.soundFiles, v.progress, v.files};
    TForm1 form(withRealPump);
    form.show();
    Controls(form).Memo1->SetText(bench::TextOf(textBytes, Words));
    // The echo full of what sending this text leaves in it: a short text
    // without line breaks makes one long line.
    Controls(form).Memo2->LinesClear();
    const QByteArray text = Controls(form).Memo1->Text();
    for (int i = 0; Controls(form).Memo2->Text().size() < 65535; ++i)
        Controls(form).Memo2->AppendByte(std::uint8_t(text[i % text.size()]));
    Controls(form).Memo2->DropFrontBeyond(65535);
    form.Core().ResetTelegram();
    QApplication::processEvents();
    TimeSteps(form, vp, starts, 50); // warm up
    return TimeSteps(form, vp, starts, steps);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int steps = 300;
    const int full = 65535;
    const int last = full - steps - 1;
    // Steps that take a character and go on in the same pass: the short
    // text is walked from its start to its last character but one, many
    // times; the full one near its start, its middle and its end.
    const Figures shortText = Measure(10, std::vector<int>(100, 0), 9);
    const Figures longText = Measure(full, {0, last / 2, last}, steps);
    // The step that ends a pass also colours the status panels twice and
    // reads the length again.
    const Figures endOfPass = Measure(10, std::vector<int>(300, 9), 1);
    std::printf("step overhead, echo full (microseconds per character step)\n");
    std::printf("%-22s %10s %10s %10s\n", "text", "mean", "median", "p95");
    std::printf("%-22s %10.1f %10.1f %10.1f\n", "10 characters", shortText.mean, shortText.median,
                shortText.p95);
    std::printf("%-22s %10.1f %10.1f %10.1f\n", "65535 characters", longText.mean, longText.median,
                longText.p95);
    std::printf("%-22s %10.1f %10.1f %10.1f\n", "end of pass (10)", endOfPass.mean,
                endOfPass.median, endOfPass.p95);
    std::printf("ratio long/short: mean %.2f, median %.2f (goal: under 1.5, and under 1000 us)\n",
                longText.mean / shortText.mean, longText.median / shortText.median);
    return 0;
}
