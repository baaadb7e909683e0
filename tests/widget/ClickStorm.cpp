// SPDX-License-Identifier: GPL-3.0-or-later
// Thousands of clicks of every button and menu command, and keys typed into
// the text, from a fixed seed, at random virtual times during sends of
// random texts, with the serial device coming, going and failing (its close
// too). After every handler, whether it ran on its own or nested in a
// send's pump, the window's state must hold together; every tone and wait
// must key the character at the telegram's position in its text; no error
// box may appear; and afterwards a plain send must still work exactly.
#include <array>
#include <functional>
#include <random>
#include <sstream>

#include <QKeyEvent>

#include "tests/support/FormFixture.h"
#include "tests/support/KeyingWatch.h"
#include "tests/support/StartTiming.h"
#include "tests/support/Timeline.h"
#include "ui/VclLook.h"

namespace keyer_test {
namespace {

// MK_STORM_SEED and MK_STORM_ROUNDS run other and longer storms by hand.
unsigned FromEnvironment(const char *name, unsigned fallback) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : value.toUInt();
}
const unsigned Seed = FromEnvironment("MK_STORM_SEED", 20240611);
const int Rounds = int(FromEnvironment("MK_STORM_ROUNDS", 250));
constexpr int ClicksPerRound = 25;
// A "Пуск" is stopped after this much virtual time at the latest, or after
// this many pumps when the text takes no time at all.
constexpr std::int64_t LongestRunMs = 30'000;
constexpr int LongestRunPumps = 20'000;

const QString Closed = QStringLiteral("Порт СОМ1 закрыт  ");

using Button = QPushButton *Ui_TForm1::*;
using Panels = std::array<TPanel *, 5>;

class ClickStorm : public ::testing::Test {
  protected:
    ClickStorm() {
        watch.form = &form;
        vp.onPump = [this] { StopLongRun(); };
        vp.onBox = [this](const Event &box) { return Answer(box); };
    }

    // ---- the commands, each checked after it ran

    struct Command {
        const char *name;
        void (ClickStorm::*run)();
    };

    void SendOnce() { Send(&Ui_TForm1::Button5, false); }
    void Start() { Send(&Ui_TForm1::Button8, true); }
    void SingleStep() { Send(&Ui_TForm1::Button2, false); }

    void Send(Button button, bool continuous) {
        if (running) {
            // One send at a time: a second is refused with the error sound
            // alone, nothing run and nothing changed.
            ++refused;
            const std::size_t before = vp.timeline().size();
            (Controls(form).*button)->click();
            const auto &t = vp.timeline();
            Expect(t.size() == before + 1 && t.back().kind == Ev::Sound &&
                       t.back().a == Recorded(platform::BoxIcon::Error),
                   "a send clicked during a send is refused with the error sound alone");
            return;
        }
        ++sends;
        running = true;
        runStarted = vp.now();
        runPumps = 0;
        runLimitMs = std::uniform_int_distribution<std::int64_t>(0, LongestRunMs)(rng);
        (Controls(form).*button)->click();
        running = false;
        if (continuous)
            Expect(form.Core().telegram().TelegramState().StopFlag == 1, "a run ends stopped");
    }

    void Stop() {
        Controls(form).Button9->click();
        Expect(form.Core().telegram().TelegramState().StopFlag == 1, "Стоп sets the stop flag");
        ExpectStatus(vcl::clAqua, "Стоп shows idle");
    }

    void Step(std::uint16_t keyer::TimingSettingsT::*value, Button button, QLineEdit *edit,
              int step) {
        const int before = form.Core().TimingSettings().*value;
        (Controls(form).*button)->click();
        const int after = form.Core().TimingSettings().*value;
        Expect(after == std::clamp(before + step, 0, 0xFFFF),
               "a timing step is held within 0..65535");
        Expect(edit->text() == QString::number(after), "the edit shows the timing value");
    }
    using T = keyer::TimingSettingsT;
    void DotUp() { Step(&T::DotLen, &Ui_TForm1::Button1, Controls(form).Edit6, +5); }
    void DotDown() { Step(&T::DotLen, &Ui_TForm1::Button14, Controls(form).Edit6, -5); }
    void CodeGapUp() { Step(&T::CodeGap, &Ui_TForm1::Button4, Controls(form).Edit5, +50); }
    void CodeGapDown() { Step(&T::CodeGap, &Ui_TForm1::Button10, Controls(form).Edit5, -50); }
    void WordGapUp() { Step(&T::WordGap, &Ui_TForm1::Button7, Controls(form).Edit3, +50); }
    void WordGapDown() { Step(&T::WordGap, &Ui_TForm1::Button11, Controls(form).Edit3, -50); }
    void TextGapUp() { Step(&T::TextGap, &Ui_TForm1::Button12, Controls(form).Edit7, +200); }
    void TextGapDown() { Step(&T::TextGap, &Ui_TForm1::Button13, Controls(form).Edit7, -200); }

    void Reset() {
        Controls(form).Button6->click();
        const auto &s = form.Core().telegram().TelegramState();
        const auto &t = form.Core().TimingSettings();
        Expect(s.TextPos == 0 && s.SentInText == 0 && s.SentInRepeat == 0,
               "the reset zeroes the position and counters");
        Expect(Controls(form).Memo2->Text().isEmpty(), "the reset empties the echo");
        Expect(t.DotLen == StartTiming.DotLen && t.CodeGap == StartTiming.CodeGap &&
                   t.WordGap == StartTiming.WordGap && t.TextGap == StartTiming.TextGap,
               "the reset restores the timing");
        ExpectTelegramFromText("the reset");
    }

    void OpenPort() {
        const int clicksBefore = clicks;
        const bool wasOpen = form.Core().port().PortOpen() == keyer::PortState::Open;
        const int boxesBefore = Count(Ev::Box);
        Controls(form).Button23->click();
        if (clicks != clicksBefore) return; // others ran in its pumps
        if (wasOpen || vp.portPresent)
            Expect(form.Core().port().PortOpen() == keyer::PortState::Open, "the port opens");
        else
            Expect(form.Core().port().PortOpen() == keyer::PortState::Closed &&
                       Count(Ev::Box) == boxesBefore + 1,
                   "a missing port is reported in a box");
    }

    void ClosePort() {
        Controls(form).Button28->click();
        Expect(form.Core().port().PortOpen() == keyer::PortState::Closed ||
                   form.Core().port().PortOpen() == keyer::PortState::CloseFailed,
               "the close leaves the port not open");
        Expect(Controls(form).Edit29->text() == Closed, "the close shows the port closed");
        for (TPanel *p : {Controls(form).Panel20, Controls(form).Panel23, Controls(form).Panel26})
            Expect(p->Color() == vcl::clPurple, "the close colours the pins purple");
    }

    void Pin(Button button, bool rts, bool raised) {
        const int clicksBefore = clicks;
        const bool acts = form.Core().port().PortOpen() == keyer::PortState::Open;
        const QColor before = (rts ? Controls(form).Panel23 : Controls(form).Panel20)->Color();
        (Controls(form).*button)->click();
        if (clicks != clicksBefore) return;
        const QColor after = (rts ? Controls(form).Panel23 : Controls(form).Panel20)->Color();
        Expect(after == (acts ? (raised ? vcl::clRed : vcl::clYellow) : before),
               "a pin button colours its pin only while the port is open");
        if (acts && !vp.portFailing)
            Expect((rts ? vp.rts : vp.dtr) == raised, "a pin button sets its line");
    }
    void RtsUp() { Pin(&Ui_TForm1::Button24, true, true); }
    void RtsDown() { Pin(&Ui_TForm1::Button25, true, false); }
    void DtrUp() { Pin(&Ui_TForm1::Button26, false, true); }
    void DtrDown() { Pin(&Ui_TForm1::Button27, false, false); }

    void Clear() {
        const QByteArray before = Controls(form).Memo1->Text();
        const bool warned = Controls(form).Memo1->Modified();
        emit Controls(form).N3->aboutToShow();
        if (warned && lastAnswer == platform::BoxAnswer::No)
            Expect(Controls(form).Memo1->Text() == before, "No to the warning keeps the text");
        else
            Expect(Controls(form).Memo1->Text().isEmpty() && !Controls(form).Memo1->Modified(),
                   "clearing empties the text");
    }

    void OpenCancelled(QAction *item) {
        const QByteArray before = Controls(form).Memo1->Text();
        const bool warned = Controls(form).Memo1->Modified();
        item->trigger();
        Expect(Controls(form).Memo1->Text() == before, "a cancelled open keeps the text");
        if (!warned || lastAnswer != platform::BoxAnswer::No)
            ExpectTelegramFromText("a cancelled open");
    }
    void OpenN2() { OpenCancelled(Controls(form).N2); }
    void OpenN7() { OpenCancelled(Controls(form).N7); }

    void SaveCancelled() {
        const QByteArray before = Controls(form).Memo1->Text();
        Controls(form).N4->trigger();
        Expect(Controls(form).Memo1->Text() == before, "a cancelled save keeps the text");
    }

    // Written, or refused during a send, an export keys nothing: the lines,
    // the echo and the telegram's position stay as they were.
    void ExportSound() {
        const bool dtr = vp.dtr, rts = vp.rts;
        const QByteArray echo = Controls(form).Memo2->Text();
        const auto position = form.Core().telegram().TelegramState().TextPos;
        vp.saveAnswers.push_back(QStringLiteral("/tmp/storm.wav"));
        Controls(form).N13->trigger();
        vp.saveAnswers.clear();
        Expect(vp.dtr == dtr && vp.rts == rts && Controls(form).Memo2->Text() == echo &&
                   form.Core().telegram().TelegramState().TextPos == position,
               "an export keys nothing");
    }

    void About() { InfoBox(Controls(form).N10); }
    void Author() { InfoBox(Controls(form).N11); }
    void Cooperation() { InfoBox(Controls(form).N12); }
    void InfoBox(QAction *item) {
        const int boxesBefore = Count(Ev::Box);
        item->trigger();
        Expect(Count(Ev::Box) > boxesBefore, "an information entry shows its box");
    }

    // Not clicks: the operator edits the text, and the device comes, goes
    // and fails under the port.
    void NewText() {
        Controls(form).Memo1->SetText(RandomText());
        Controls(form).Memo1->SetModified(Chance(3));
    }
    // A key typed into the text where its cursor stands: a letter, a line
    // break or a deletion. The text grows by at most one character.
    void Type() {
        static const struct {
            Qt::Key key;
            const char *text;
        } Keys[] = {{Qt::Key_A, "\xD0\x96"}, {Qt::Key_E, "E"},        {Qt::Key_Space, " "},
                    {Qt::Key_Return, "\r"},  {Qt::Key_Backspace, ""}, {Qt::Key_Delete, ""}};
        const auto &k = Keys[std::uniform_int_distribution<int>(0, 5)(rng)];
        const int before = int(Controls(form).Memo1->Text().size());
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier, QString::fromUtf8(k.text));
        QCoreApplication::sendEvent(Controls(form).Memo1, &press);
        const int after = int(Controls(form).Memo1->Text().size());
        Expect(after >= before - 2 && after <= before + 2 && after <= TMemo::Capacity,
               "a key changes the text by one character at most");
    }
    void PortPlugged() { vp.portPresent = !vp.portPresent; }
    void PortFailing() { vp.portFailing = !vp.portFailing; }
    void CloseFailing() { vp.closeResult = 1 - vp.closeResult; }

    static const std::vector<Command> &Commands() {
        static const std::vector<Command> all = {
            {"Передать", &ClickStorm::SendOnce},
            {"Пуск", &ClickStorm::Start},
            {"Стоп", &ClickStorm::Stop},
            {"Прд.по симв.", &ClickStorm::SingleStep},
            {"+5", &ClickStorm::DotUp},
            {"-5", &ClickStorm::DotDown},
            {"code +50", &ClickStorm::CodeGapUp},
            {"code -50", &ClickStorm::CodeGapDown},
            {"word +50", &ClickStorm::WordGapUp},
            {"word -50", &ClickStorm::WordGapDown},
            {"+200", &ClickStorm::TextGapUp},
            {"-200", &ClickStorm::TextGapDown},
            {"Исх.сост.", &ClickStorm::Reset},
            {"Открыть СОМ1", &ClickStorm::OpenPort},
            {"Закрыть СОМ", &ClickStorm::ClosePort},
            {"7к. +12в.", &ClickStorm::RtsUp},
            {"7к. -12в.", &ClickStorm::RtsDown},
            {"4к. +12в.", &ClickStorm::DtrUp},
            {"4к. -12в.", &ClickStorm::DtrDown},
            {"clear", &ClickStorm::Clear},
            {"Открыть", &ClickStorm::OpenN2},
            {"open (blank menu)", &ClickStorm::OpenN7},
            {"Сохранить как", &ClickStorm::SaveCancelled},
            {"Записать звук...", &ClickStorm::ExportSound},
            {"О программе", &ClickStorm::About},
            {"Об авторе", &ClickStorm::Author},
            {"Сотрудничество", &ClickStorm::Cooperation},
            {"(new text)", &ClickStorm::NewText},
            {"(key typed)", &ClickStorm::Type},
            {"(device plugged/unplugged)", &ClickStorm::PortPlugged},
            {"(device failing/working)", &ClickStorm::PortFailing},
            {"(close failing/working)", &ClickStorm::CloseFailing},
        };
        return all;
    }
    static constexpr int SendCommands = 4; // the first four start or stop sends

    // ---- running and checking

    void Do(const Command &c) {
        if (!failure.empty()) return;
        ++clicks;
        if (running) ++nested;
        history.push_back(std::to_string(vp.now()) + " ms: " + c.name);
        if (history.size() > 30) history.erase(history.begin());
        (this->*c.run)();
        CheckState();
    }

    // A run that has gone on long enough is stopped as the operator would.
    void StopLongRun() {
        if (!running) return;
        ++runPumps;
        if (vp.now() - runStarted >= runLimitMs || runPumps > LongestRunPumps)
            form.Core().telegram().SetStopFlag(true);
    }

    platform::BoxAnswer Answer(const Event &box) {
        static const QStringList Allowed = {" Текст передан ",
                                            "  СОМ1 порт занят другой программой ",
                                            " Сообщение о программе ",
                                            " Сообщение о авторе ",
                                            " Сообщение о сотрудничестве ",
                                            "Мой блокнот"};
        Expect(Allowed.contains(box.caption) || Allowed.contains(box.text),
               "only the system's own boxes: " + box.text.toStdString());
        if (box.owned) {
            Expect(box.caption == "Мой блокнот", "only the unsaved-text warning has an owner");
            lastAnswer = Chance(2) ? platform::BoxAnswer::Yes : platform::BoxAnswer::No;
            return lastAnswer;
        }
        // An ownerless box leaves the window working: now and then a click
        // lands while it is open.
        if (boxDepth < 2 && Chance(4)) {
            ++boxDepth;
            Do(RandomCommand());
            --boxDepth;
        }
        return platform::BoxAnswer::Ok;
    }

    void CheckState() {
        ++checks;
        const auto &s = form.Core().telegram().TelegramState();
        const auto &t = form.Core().TimingSettings();
        Expect(watch.fault.empty(), watch.fault);
        Expect(Count(Ev::Error) == 0, "no error box");
        Expect(Shows(Controls(form).Panel6, s.TextLen), "Panel6 shows TextLen");
        Expect(Shows(Controls(form).Panel16, s.RepeatCount), "Panel16 shows RepeatCount");
        // Not always Remaining: a handler in a pump may show its own count,
        // which the send then replaces in Remaining alone.
        Expect(ShowsACount(Controls(form).Panel15), "Panel15 shows a count");
        Expect(Controls(form).Edit6->text() == QString::number(t.DotLen) &&
                   Controls(form).Edit5->text() == QString::number(t.CodeGap) &&
                   Controls(form).Edit3->text() == QString::number(t.WordGap) &&
                   Controls(form).Edit7->text() == QString::number(t.TextGap),
               "the edits show the timing values");
        Expect(Controls(form).Memo2->Text().size() <= TMemo::Capacity, "the echo stays bounded");
        int open = 0;
        for (const auto &[handle, isOpen] : vp.handles) {
            if (!isOpen) continue;
            ++open;
            Expect(form.Core().port().PortOpen() == keyer::PortState::Open &&
                       handle == form.Core().port().PortHandle(),
                   "an open device is the port the window holds");
        }
        Expect(form.Core().port().PortOpen() != keyer::PortState::Open || open == 1,
               "PortOpen 1 only with an open device");
    }

    // Panels that show a number are blank until first shown.
    static bool Shows(TPanel *panel, std::uint16_t value) {
        return panel->Caption().isEmpty() || panel->Caption() == QString::number(value);
    }
    // Blank, or a 16-bit count written plainly.
    static bool ShowsACount(TPanel *panel) {
        bool number = false;
        const uint value = panel->Caption().toUInt(&number);
        return panel->Caption().isEmpty() ||
               (number && value <= 0xFFFF && panel->Caption() == QString::number(value));
    }

    void ExpectTelegramFromText(const std::string &after) {
        const auto &s = form.Core().telegram().TelegramState();
        const auto length = std::uint16_t(Controls(form).Memo1->Text().size());
        Expect(s.TextLen == length && s.Remaining == length,
               after + " reads the telegram's length from the text");
        Expect(Controls(form).Panel6->Caption() == QString::number(length) &&
                   Controls(form).Panel15->Caption() == QString::number(length),
               after + " shows the length and the remaining count");
    }

    void ExpectStatus(const QColor &colour, const std::string &rule) {
        for (TPanel *p : {Controls(form).Panel2, Controls(form).Panel10, Controls(form).Panel11,
                          Controls(form).Panel12, Controls(form).Panel13})
            Expect(p->Color() == colour, rule);
    }

    void Expect(bool holds, const std::string &rule) {
        if (holds || !failure.empty()) return;
        std::ostringstream o;
        o << "broken after click " << clicks << ": " << rule << "\nlast actions:\n";
        for (const std::string &h : history)
            o << "  " << h << '\n';
        failure = o.str();
        form.Core().telegram().SetStopFlag(true); // let a running send end
    }

    int Count(Ev kind) const { return keyer_test::Count(vp.timeline(), kind); }

    // ---- randomness, all from the one seed

    bool Chance(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(rng) == 1; }

    const Command &RandomCommand() {
        const auto &all = Commands();
        return all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
    }

    // Letters, signs, blanks and line breaks of every kind, now and then
    // any byte at all (a zero ends the text), from empty to a few lines.
    QByteArray RandomText() {
        static const QByteArray Common = "\xCF\xC0\xD0\xC8\xC6 \xCC\xCE\xD1\xCA\xC2\xC0 PARIS 0123"
                                         "456789.,?-KQU\r\n";
        const int length = Chance(8) ? 0 : std::uniform_int_distribution<int>(1, 40)(rng);
        QByteArray text;
        for (int i = 0; i < length; ++i) {
            if (Chance(10))
                text.append(char(std::uniform_int_distribution<int>(0, 255)(rng)));
            else
                text.append(Common[std::uniform_int_distribution<int>(0, Common.size() - 1)(rng)]);
        }
        return text;
    }

    // One round: a new text, clicks scheduled at random times over the
    // next while, a send started; then, as the event loop would, the
    // clicks still due run on their own.
    void Round() {
        NewText();
        const std::int64_t span = std::uniform_int_distribution<std::int64_t>(500, 20'000)(rng);
        for (int i = 0; i < ClicksPerRound; ++i) {
            const std::int64_t at =
                vp.now() + std::uniform_int_distribution<std::int64_t>(0, span)(rng);
            const Command &c = RandomCommand();
            vp.at(at, [this, &c] { Do(c); });
        }
        const int presses = Chance(3) ? std::uniform_int_distribution<int>(1, 4)(rng) : 1;
        const Command &send =
            Commands()[std::uniform_int_distribution<int>(0, SendCommands - 1)(rng)];
        for (int i = 0; i < presses; ++i)
            Do(send);
        vp.Pause(std::chrono::milliseconds(span));
        vp.HandleEvents();
        vp.clearTimeline();
    }

    VirtualPlatform vp;
    KeyingWatch watch{vp};
    TForm1 form{watch.platform};
    std::mt19937 rng{Seed};

    bool running = false;
    std::int64_t runStarted = 0;
    std::int64_t runLimitMs = 0;
    int runPumps = 0;
    int boxDepth = 0;
    platform::BoxAnswer lastAnswer = platform::BoxAnswer::Yes;
    int clicks = 0;
    int nested = 0;
    int sends = 0;
    int refused = 0;
    long checks = 0;
    std::vector<std::string> history;
    std::string failure;
};

TEST_F(ClickStorm, EveryHandlerLeavesTheWindowWhole) {
    for (int r = 0; r < Rounds && failure.empty(); ++r)
        Round();
    ASSERT_TRUE(failure.empty()) << failure;
    std::printf("storm: seed %u, %d clicks (%d during a send), %d sends run, %d refused, %ld state "
                "checks, %ld keyed tones and waits checked\n",
                Seed, clicks, nested, sends, refused, checks, watch.checks);
    // The storm reached what it is for: clicks inside running sends, sends
    // refused while one ran, and keying checked tone by tone.
    EXPECT_GT(nested, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(watch.checks, 0);

    // Afterwards a plain send works exactly.
    vp.portFailing = false;
    vp.onBox = nullptr;
    Controls(form).Button28->click();
    const QByteArray text = "\xCF\xC0\xD0\xC8\xC6\r\nSOS";
    Controls(form).Memo1->SetText(text);
    Controls(form).Button6->click();
    vp.clearTimeline();
    Controls(form).Button5->click();
    const auto &s = form.Core().telegram().TelegramState();
    EXPECT_EQ(s.TextPos, text.size());
    EXPECT_EQ(s.Remaining, 0);
    EXPECT_EQ(Controls(form).Panel15->Caption(), "0");
    EXPECT_EQ(Controls(form).Memo2->Text(), QByteArray("\xCF\xC0\xD0\xC8\xC6\r\n\r\nSOS"));
    EXPECT_EQ(Count(Ev::Box), 1);
    EXPECT_EQ(watch.fault, "");
}

} // namespace
} // namespace keyer_test
