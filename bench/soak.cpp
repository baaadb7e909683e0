// SPDX-License-Identifier: GPL-3.0-or-later
// Continuous sending for a long time on the virtual clock, so that only the
// program's own work per character takes time: the memory it holds must
// stay flat (the echo is bounded) and the last characters must cost what
// the first did.
//   bench_soak [CHARACTERS] [--check]        (default 1000000 characters)
// Prints the time of the first 1000 characters (the echo still short), of
// 1000 halfway and of the last 1000 (the echo full), the resident
// memory at the start, halfway and at the end, the heap in use halfway and
// at the end, and the echo's size. With --check it fails when the echo has
// outgrown the memo's capacity or the heap has grown by more than 4 MB in
// the second half, both signs of something kept per character; timing is
// never checked. The short run that CTest makes (label soak) takes a few
// seconds; the long one is `bench_soak` as it stands.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <QApplication>

#include "platform/testing/VirtualPlatform.h"
#include "tests/support/FormAccess.h"
#include "text/Cp1251.h"
#include "ui/TForm1.h"

using keyer_test::Controls;

namespace {

using Clock = std::chrono::steady_clock;
constexpr long Segment = 1000;
constexpr double MaxHeapGrowthMb = 4;

double Mb(double bytes) { return bytes / (1024.0 * 1024.0); }

double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

double HeapInUseMb() {
    const struct mallinfo2 m = mallinfo2();
    return Mb(double(m.uordblks + m.hblkhd));
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A telegram of several lines, every kind of character among them.
const char *const Telegram = "ЦQ ЦQ ДЕ RA3ABC RA3ABC К\n"
                             "ПРИВЕТ ИЗ МОСКВЫ, ТЕМПЕРАТУРА -5, ВЕТЕР 3 М/С.\n"
                             "QTH MOSKVA. RST 599. 73! (ТЕСТ) \"Ё\" № 12/34 + = ?\n"
                             "ЭХО ЮГ ЯР ЩИТ ЪЬ ЫЖ ЧУ ФХ ШЦ\n";

} // namespace

int main(int argc, char *argv[]) {
    long characters = 1'000'000;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--check"))
            check = true;
        else
            characters = std::atol(argv[i]);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    platform::testing::VirtualPlatform vp;
    TForm1 form(vp.platform());
    Controls(form).Memo1->SetText(cp1251::Encode(QString::fromUtf8(Telegram)));
    const double startRss = ResidentMb();

    long sent = 0;
    std::uint16_t lastPos = 0;
    Clock::time_point segmentStart = Clock::now();
    const long half = (characters / 2 + Segment - 1) / Segment * Segment;
    double firstMs = 0, halfMs = 0, lastMs = 0, halfRss = 0, halfHeap = 0;
    // Every pump: handle the window's events as the real pump does (what the
    // widgets post to themselves would otherwise pile up here), forget the
    // timeline (this harness keeps nothing), count a character whenever the
    // position moves on to one, and stop when enough have been sent.
    vp.onPump = [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        vp.clearTimeline();
        const std::uint16_t pos = form.Core().telegram().TelegramState().TextPos;
        if (pos == lastPos) return;
        lastPos = pos;
        if (pos == 0) return;
        ++sent;
        if (sent % Segment == 0) {
            const Clock::time_point now = Clock::now();
            const double ms = Ms(now - segmentStart);
            if (sent == Segment) firstMs = ms;
            if (sent == half) halfMs = ms;
            lastMs = ms;
            segmentStart = now;
        }
        if (sent == half) {
            halfRss = ResidentMb();
            halfHeap = HeapInUseMb();
        }
        if (sent % 100'000 == 0) std::printf("  %ld characters\n", sent);
        if (sent >= characters) Controls(form).Button9->click();
    };
    segmentStart = Clock::now();
    Controls(form).Button8->click();

    const double endRss = ResidentMb();
    const double endHeap = HeapInUseMb();
    const qsizetype echo = Controls(form).Memo2->Text().size();
    std::printf("soak: %ld characters of continuous sending (virtual clock)\n", sent);
    std::printf("  overhead of %ld characters: first %.1f ms, halfway %.1f ms, last %.1f ms "
                "(last/halfway %.2f)\n",
                Segment, firstMs, halfMs, lastMs, halfMs > 0 ? lastMs / halfMs : 0.0);
    std::printf("  resident memory: start %.1f MB, halfway %.1f MB, end %.1f MB\n", startRss,
                halfRss, endRss);
    std::printf("  heap in use: halfway %.2f MB, end %.2f MB (growth %.2f MB)\n", halfHeap, endHeap,
                endHeap - halfHeap);
    std::printf("  echo (Memo2): %lld bytes, capacity %d\n", static_cast<long long>(echo),
                TMemo::Capacity);
    if (!check) return 0;
    int status = 0;
    if (echo > TMemo::Capacity) {
        std::printf("FAIL: the echo outgrew the memo's capacity\n");
        status = 1;
    }
    if (endHeap - halfHeap > MaxHeapGrowthMb) {
        std::printf("FAIL: the heap grew by more than %.0f MB in the second half\n",
                    MaxHeapGrowthMb);
        status = 1;
    }
    if (sent < characters) {
        std::printf("FAIL: the send ended after %ld characters\n", sent);
        status = 1;
    }
    return status;
}
