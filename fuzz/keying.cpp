// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as Memo1's text, keyed on the virtual platform by one of the
// send commands, in one window put back to its start state before each
// input: building a window for each cost most of a short input's time.
// Input: a command byte (0 "Передать", 1 single steps, 2 "Пуск"), its
// parameter (the number of presses less one, modulo 32, or the virtual time
// of "Стоп" in fiftieths of a second), the pump at which the text is cut
// short under the send (0: never) and the length it is cut to, then the
// text. Up to 32 presses and 5.1 s of "Пуск" take a short text (most of
// what the fuzzer tries) through its end many times over; more only
// repeated the same steps, and keying them took most of the run's time.
// Rules, always: no crash, every tone and wait keys the character at the
// telegram's position in its text (KeyingWatch), no error box, the send
// ends, Panel6 and Panel16 show TextLen and RepeatCount, and the echo stays
// within the memo's capacity. With the text left alone, the counters, the
// echo and the panels end as the command defines them.
#include "fuzz/FuzzSupport.h"
#include "platform/testing/VirtualPlatform.h"
#include "tests/support/FormAccess.h"
#include "tests/support/KeyingWatch.h"
#include "tests/support/Timeline.h"
#include "tests/support/WindowStart.h"
#include "ui/TForm1.h"

using keyer_test::Controls;

namespace {

using platform::testing::Ev;
using platform::testing::VirtualPlatform;

// Long enough for every case the inputs express, short enough to keep runs
// fast.
constexpr std::size_t MaxText = 512;
constexpr int MostPresses = 32;
constexpr int StopStepMs = 20;
// A send that pumps this often has not ended (the longest cases the inputs
// allow pump well under a tenth of it).
constexpr long MaxPumps = 1'000'000;

struct Keyer {
    VirtualPlatform vp;
    keyer_test::KeyingWatch watch{vp};
    TForm1 form{watch.platform};
    const keyer_test::WindowStart start{form};
    Keyer() { watch.form = &form; }

    // As new: the window, the platform under it and the watch.
    void Reset() {
        vp.Reset();
        start.Restore(form);
        watch.fault.clear();
        vp.clearTimeline();
    }

    int Count(Ev kind) const { return keyer_test::Count(vp.timeline(), kind); }
};

// What Memo2 shows after these bytes are echoed one by one: a CR or an LF
// each ends a line.
QByteArray Echo(const QByteArray &bytes) {
    QByteArray shown;
    for (const char c : bytes)
        shown.append(c == '\r' || c == '\n' ? QByteArray("\r\n") : QByteArray(1, c));
    return shown;
}

QString Number(int n) { return QString::number(n); }

void SendOnce(Keyer &k, const QByteArray &text, bool textKept) {
    Controls(k.form).Button5->click();
    if (!textKept) return;
    const auto &s = k.form.Core().telegram().TelegramState();
    const int length = int(text.size());
    fuzz::Require(Controls(k.form).Memo2->Text() == Echo(text), "the echo is the text");
    fuzz::Require(k.Count(Ev::Box) == (length > 0 ? 1 : 0), "one end box for a text");
    if (length == 0) return;
    fuzz::Require(s.TextPos == length && s.TextLen == length, "position and length at the end");
    fuzz::Require(s.Remaining == 0 && Controls(k.form).Panel15->Caption() == "0",
                  "nothing remains");
    fuzz::Require(s.SentInText == length, "every character counted");
}

void SingleSteps(Keyer &k, const QByteArray &text, int presses, bool textKept) {
    const auto &s = k.form.Core().telegram().TelegramState();
    const int length = int(text.size());
    for (int press = 1; press <= presses; ++press) {
        Controls(k.form).Button2->click();
        if (!textKept || length == 0) continue;
        const bool passEnds = press % length == 0;
        fuzz::Require(k.form.Core().code().CurChar() == std::uint8_t(text[(press - 1) % length]),
                      "press " + std::to_string(press) + " sends the next character");
        fuzz::Require(s.TextPos == press % length, "the position follows the presses");
        fuzz::Require(Controls(k.form).Panel15->Caption() == Number(passEnds ? length : length - 1),
                      "the remaining count after a press");
        fuzz::Require(s.RepeatCount == press / length, "one repetition per pass");
    }
}

void Continuous(Keyer &k, const QByteArray &text, int stopAtMs, bool textKept) {
    k.vp.at(stopAtMs, [&k] { Controls(k.form).Button9->click(); });
    Controls(k.form).Button8->click();
    const auto &s = k.form.Core().telegram().TelegramState();
    fuzz::Require(s.StopFlag == 1, "the run ends stopped");
    if (!textKept) return;
    const int length = int(text.size());
    if (length == 0) {
        fuzz::Require(k.Count(Ev::ToneOn) == 0, "an empty text keys nothing");
        return;
    }
    // The echo goes on after the memo's start line, one character per step,
    // through the text again and again.
    const QByteArray echo = Controls(k.form).Memo2->Text();
    QByteArray expected = "Memo2\r\n";
    int sent = 0;
    while (expected.size() < echo.size())
        expected += Echo(text.mid(sent++ % length, 1));
    fuzz::Require(echo == expected, "the echo repeats the text");
    fuzz::Require(s.RepeatCount == 1 + sent / length, "one repetition per pass");
    fuzz::Require(s.TextPos == sent % length, "the position after the last step");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::StartToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const int command = in.Byte() % 3;
    const int parameter = in.Byte();
    const int cutAtPump = in.Byte();
    const int cutTo = in.Byte();

    static Keyer k;
    k.Reset();
    Controls(k.form).Memo1->SetText(in.Rest(MaxText));
    const QByteArray text = Controls(k.form).Memo1->Text();
    if (cutAtPump != 0) {
        k.vp.atPump(cutAtPump, [&text, cutTo] {
            Controls(k.form).Memo1->SetText(text.left(cutTo % (text.size() + 1)));
        });
    }
    long pumps = 0;
    k.vp.onPump = [&pumps] { fuzz::Require(++pumps < MaxPumps, "the send ends"); };
    k.vp.clearTimeline();

    const bool textKept = cutAtPump == 0;
    switch (command) {
    case 0: SendOnce(k, text, textKept); break;
    case 1: SingleSteps(k, text, parameter % MostPresses + 1, textKept); break;
    default: Continuous(k, text, parameter * StopStepMs, textKept); break;
    }

    fuzz::Require(k.watch.fault.empty(), k.watch.fault);
    fuzz::Require(k.Count(Ev::Error) == 0, "no error box");
    const auto &s = k.form.Core().telegram().TelegramState();
    fuzz::Require(Controls(k.form).Panel6->Caption() == Number(s.TextLen), "Panel6 shows TextLen");
    if (command != 0)
        fuzz::Require(Controls(k.form).Panel16->Caption().isEmpty() ||
                          Controls(k.form).Panel16->Caption() == Number(s.RepeatCount),
                      "Panel16 shows RepeatCount");
    fuzz::Require(Controls(k.form).Memo2->Text().size() <= TMemo::Capacity,
                  "the echo stays bounded");
    fuzz::Settle();
    return 0;
}
