// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/DaemonKeyer.h"

#include <algorithm>

#include <QCoreApplication>
#include <QTimer>

namespace daemon_keyer {

using platform::linux_backend::MonoNs;
using platform::linux_backend::MonotonicNow;
using platform::linux_backend::NsPerMs;

DaemonKeyer::DaemonKeyer(keyer::Keyer &keyer, platform::Keying keying, ToldTone &tone,
                         platform::linux_backend::KeyingSchedule &schedule, SwitchedSound &sound,
                         StartValues start)
    : keyer_(keyer), parts_(keying), schedule_(schedule), sound_(sound), start_(start), now_(start),
      setWpm_(start.wpm) {
    tone.AfterEach([this] { ElementKeyed(); });
    heldTimer_.setSingleShot(true);
    heldTimer_.setTimerType(Qt::PreciseTimer);
    connect(&heldTimer_, &QTimer::timeout, this, [this] {
        schedule_.ShowHeldDue();
        SayHeldLater();
    });
    Apply();
}

void DaemonKeyer::Apply() {
    // A dot of 1200/wpm ms, a dash of three, one dot between elements,
    // three between characters, seven between words, each keyed exactly;
    // the weighting moves a share of a dot from each element's gap into
    // the element.
    keyer_.timing().UseSpeed(unsigned(now_.wpm), now_.weighting);
    keyer_.timing().UseTone(std::uint16_t(now_.toneHz));
    sound_.TurnOn(soundOn_ && now_.toneHz > 0);
    SetLines();
}

void DaemonKeyer::SetLines() {
    platform::LineSet roles = now_.keyLines;
    if (now_.pttLine && (now_.pttAlways || now_.pttLeadMs > 0))
        roles.ptt = {now_.pttLine, std::uint16_t(now_.pttLeadMs), now_.pttTailMs};
    keyer_.lines().SetLineRoles(roles);
}

void DaemonKeyer::Queue(net::TextId id, const net::KeyedText &text) {
    queue_.push_back({id, text, 0, count_.Of(text)});
    // Keyed from the event loop's top, not inside the reading of the
    // request: the network is read on while a send is keyed.
    if (!keying_) QTimer::singleShot(0, this, [this] { KeyQueued(); });
}

void DaemonKeyer::Tune(int seconds) {
    if (seconds <= 0) return;
    queue_.push_back({0, {}, seconds, 0});
    if (!keying_) QTimer::singleShot(0, this, [this] { KeyQueued(); });
}

void DaemonKeyer::KeyQueued() {
    if (keying_) return;
    keying_ = true;
    keyingGeneration_ = stopGeneration_;
    // Idle until now, waiting for the logging program: no stall of ours,
    // and no reason to key further ahead.
    schedule_.Resume();
    while (!queue_.empty() && !Stopped()) {
        const Item item = std::move(queue_.front());
        queue_.pop_front();
        if (item.tuneSeconds > 0)
            KeyTune(item.tuneSeconds);
        else
            KeyText(item);
    }
    keying_ = false;
    if (Stopped()) schedule_.SendEnds();
    if (pttDropOwed_ && queue_.empty()) {
        pttDropOwed_ = false;
        DropPttAfterKeying();
    }
    // Asked for while an abort ended the send.
    if (!queue_.empty()) QTimer::singleShot(0, this, [this] { KeyQueued(); });
    SayHeldLater();
}

void DaemonKeyer::KeyText(const Item &item) {
    keyingId_ = item.id;
    elementsLeft_ = item.elements;
    for (const net::TextPiece &piece : item.text) {
        if (Stopped()) break;
        switch (piece.kind) {
        case net::TextPiece::Kind::Characters:
            for (qsizetype i = 0; i < piece.characters.size() && !Stopped(); ++i)
                keyer_.SendCharOf(piece.characters, std::uint16_t(i + 1));
            break;
        case net::TextPiece::Kind::Faster:
        case net::TextPiece::Kind::Slower: {
            const int step =
                piece.kind == net::TextPiece::Kind::Faster ? net::SpeedStepWpm : -net::SpeedStepWpm;
            now_.wpm = std::clamp(now_.wpm + step, net::SpeedWpm.low, net::SpeedWpm.high);
            Apply();
            break;
        }
        case net::TextPiece::Kind::HalfGap: {
            const keyer::TimingValues &t = keyer_.timing();
            using keyer::Length;
            parts_.wait.Pause((t.Exact(Length::ElementGap) + t.Exact(Length::CodeGap)) / 2);
            break;
        }
        }
    }
    elementsLeft_ = 0;
    // The marks of a text step the speed for that text, aborted or not;
    // the next one starts from the speed the logging program set, before
    // the text or while it was keyed.
    now_.wpm = setWpm_;
    Apply();
    // A text that keys nothing is keyed once its pauses are.
    if (!Stopped() && item.elements == 0) SayKeyed(item.id);
}

void DaemonKeyer::ElementKeyed() {
    if (elementsLeft_ > 0 && --elementsLeft_ == 0) SayKeyed(keyingId_);
}

void DaemonKeyer::SayKeyed(net::TextId id) {
    // The word goes back when the air reaches what was keyed last: the
    // schedule says it in its waits, a lead after the sender placed it.
    const unsigned generation = stopGeneration_;
    schedule_.ShowOnAir([this, id, generation](MonoNs) {
        // An abort since then answers the texts itself.
        if (generation == stopGeneration_ && keyed_) keyed_(id);
    });
}

void DaemonKeyer::SayHeldLater() {
    // While keying the schedule says them in its waits; once the keying
    // has ended nothing waits there, and the event loop says them.
    if (keying_) return;
    schedule_.ShowHeldAsWaiting();
    const MonoNs next = schedule_.NextShown();
    if (next < 0) {
        heldTimer_.stop();
        return;
    }
    const MonoNs left = std::max<MonoNs>(0, next - MonotonicNow());
    heldTimer_.start(int((left + NsPerMs - 1) / NsPerMs));
}

void DaemonKeyer::KeyTune(int seconds) {
    // One key-down, on the key lines, with the tone: the schedule's wait
    // reads the network meanwhile, so an abort ends it.
    const keyer::ComPort &port = keyer_.port();
    const bool open = port.IsOpen();
    parts_.tone.KeyTone(keyer_.TimingSettings().ToneFreq, std::chrono::seconds(seconds),
                        open ? port.PortHandle() : platform::NoPort,
                        open ? keyer_.lines().LineRoles() : platform::LineSet{});
    parts_.pump.HandleEvents();
}

void DaemonKeyer::Abort() {
    ++stopGeneration_;
    queue_.clear();
    schedule_.StopNow();
    if (!keying_) schedule_.SendEnds();
    pttDropOwed_ = false;
    if (std::exchange(pttHeld_, false)) {
        // The push-to-talk line the logging program raised falls after
        // its tail, as the keyed one does.
        DropPttAfterKeying();
    }
}

void DaemonKeyer::Reset() {
    ++stopGeneration_;
    queue_.clear();
    schedule_.StopNow();
    if (!keying_) schedule_.SendEnds();
    pttDropOwed_ = false;
    if (std::exchange(pttHeld_, false)) HandPtt(false);
    now_ = start_;
    setWpm_ = start_.wpm;
    soundOn_ = true;
    sound_.SetVolume(now_.volume);
    Apply();
}

void DaemonKeyer::SetSpeed(int wpm) {
    setWpm_ = wpm;
    now_.wpm = wpm;
    Apply();
}

void DaemonKeyer::SetTone(int hz) {
    now_.toneHz = hz;
    Apply();
}

void DaemonKeyer::SetVolume(int percent) {
    now_.volume = percent;
    sound_.SetVolume(percent);
}

void DaemonKeyer::SetWeighting(int percent) {
    now_.weighting = percent;
    Apply();
}

void DaemonKeyer::SetSoundOn(bool on) {
    soundOn_ = on;
    Apply();
}

void DaemonKeyer::SetPttLeadIn(int ms) {
    now_.pttLeadMs = ms;
    SetLines();
}

void DaemonKeyer::SetPtt(bool on) {
    if (on) {
        pttDropOwed_ = false;
        if (!std::exchange(pttHeld_, true)) HandPtt(true);
        return;
    }
    if (!pttHeld_) return;
    pttHeld_ = false;
    if (keying_ || !queue_.empty())
        pttDropOwed_ = true;
    else
        DropPttAfterKeying();
}

void DaemonKeyer::DropPttAfterKeying() {
    // The sender is ahead of the air by the schedule's lead: the line
    // falls its tail after the last key-up there, not when the sender is
    // done.
    const MonoNs left = std::max<MonoNs>(0, schedule_.KeyedUntil() - MonotonicNow());
    const int ms = int((left + NsPerMs - 1) / NsPerMs) + now_.pttTailMs;
    const unsigned generation = stopGeneration_;
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, generation] {
        if (generation == stopGeneration_ && !pttHeld_) HandPtt(false);
    });
}

void DaemonKeyer::HandPtt(bool raise) {
    if (!now_.pttLine || !keyer_.port().IsOpen()) return;
    parts_.serial.SwitchLine(keyer_.port().PortHandle(), platform::ChangeOf(*now_.pttLine, raise));
}

void DaemonKeyer::Exit() {
    ++stopGeneration_;
    queue_.clear();
    schedule_.StopNow();
    if (!keying_) schedule_.SendEnds();
    pttHeld_ = false;
    if (exit_) exit_();
}

} // namespace daemon_keyer
