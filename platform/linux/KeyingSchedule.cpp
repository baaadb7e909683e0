// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/KeyingSchedule.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <optional>

#include <QLoggingCategory>

namespace platform::linux_backend {

namespace {
// How long before its moment the line thread must have an element: it
// sleeps until shortly before and spins the rest.
constexpr MonoNs Handover = 1 * NsPerMs;

// Off unless asked for (QT_LOGGING_RULES="keyer.timing=true"): an operator
// who hears a stretched pause, or a test that reads the keying back, can
// learn where and why.
Q_LOGGING_CATEGORY(keyingTiming, "keyer.timing", QtWarningMsg)
} // namespace

KeyingSchedule::KeyingSchedule(SoundOutput &sound) : sound_(sound) {}

namespace {
class NoSound final : public SoundOutput {
  public:
    void Play(MonoNs, std::chrono::microseconds, std::uint32_t) override {}
    MonoNs Lead() const override { return 0; }
    void Wake() override {}
    void Withdraw(MonoNs) override {}
};
NoSound noSound;
} // namespace

KeyingSchedule::KeyingSchedule() : KeyingSchedule(noSound) {}

KeyingSchedule::KeyingSchedule(SoundOutput &sound, MonoNs stallRoom)
    : sound_(sound), stallRoom_(stallRoom), room_(stallRoom) {}

bool KeyingSchedule::Keeping(MonoNs now) const {
    return now <= due_ + lead_ - sound_.Lead() - Handover;
}

MonoNs KeyingSchedule::Start() {
    const MonoNs now = MonotonicNow();
    if (Keeping(now)) {
        PlaceHeld(due_ + lead_);
        return due_;
    }
    // Too late for the element to keep its place: an idle window, a box, a
    // long handler. The schedule starts afresh from now, behind whatever
    // is still to be heard. A window that fell behind while keying will
    // likely do so again (a stalling X server, a busy machine): the room
    // grows to cover that for the rest of the send, as the sound's lead
    // does for the sound server.
    // Only the time since the window's thread last waited for the operator
    // counts as a stall: a box read for a while held nothing up.
    const MonoNs late = now - std::max(due_, resumed_);
    const bool keying = now - due_ <= IdleAfter;
    room_ = keying ? std::min(MostRoom, std::max(room_, late + stallRoom_ / 2)) : stallRoom_;
    sound_.Wake();
    const MonoNs lead = sound_.Lead() + room_;
    const MonoNs was = due_ + lead_;
    due_ = std::max(now, was - lead);
    lead_ = lead;
    if (keying) Stretched(was, "the window's thread came late");
    PlaceHeld(due_ + lead_);
    return due_;
}

void KeyingSchedule::Stretched(MonoNs was, const char *why) const {
    const MonoNs by = due_ + lead_ - was;
    if (by > 0)
        qCInfo(keyingTiming, "a pause stretched by %.3f ms at %lld ns: %s", double(by) / NsPerMs,
               static_cast<long long>(was), why);
}

void KeyingSchedule::Advance(MonoNs to) {
    due_ = to;
    // The window's thread only has to keep ahead of the schedule, not on
    // it: no spinning. The lines changed meanwhile are shown as they change.
    if (waiting_ && waiting_(to)) return;
    ShowLinesUntil(to);
}

void KeyingSchedule::ShowLinesUntil(MonoNs until) {
    for (;;) {
        ShowHeldDue();
        const MonoNs next = NextShown();
        const MonoNs wake = next < 0 ? until : std::min(until, next);
        bool woken = false;
        if (lines_.WaitDone(wake, wakeFd_, woken))
            ShowLinesDone();
        else if (woken) {
            wake_();
            if (stopped_) break;
        } else if (wake == until)
            break;
    }
    ShowHeldDue();
}

void KeyingSchedule::ShowLinesDone() {
    if (!shown_) {
        lines_.Taken();
        return;
    }
    for (const LineSwitcher::Done &d : lines_.Taken()) {
        shown_(d.fd, d.raise, d.drop);
        // How far the indicators lag behind the lines, for whoever asks.
        qCInfo(keyingTiming, "lines changed at %lld ns shown at %lld ns",
               static_cast<long long>(d.at), static_cast<long long>(MonotonicNow()));
    }
}

void KeyingSchedule::KeyTone(std::uint32_t hz, std::chrono::microseconds length, int fd, int lines,
                             const LineSwitcher::Ptt &ptt) {
    PlaceTone(hz, length, fd, lines, ptt);
    if (!stopped_) Advance(due_);
}

void KeyingSchedule::PlaceTone(std::uint32_t hz, std::chrono::microseconds length, int fd,
                               int lines, const LineSwitcher::Ptt &ptt) {
    // A port opened in the middle of a character keys from the next one:
    // the rest of this one alone would read as another character.
    if (characterFrom_ < 0)
        characterFd_ = fd;
    else if (fd != characterFd_)
        fd = -1;
    const int keyed = fd >= 0 ? lines & (TIOCM_DTR | TIOCM_RTS) : 0;
    if (stopped_) {
        // The element is not keyed after a stop; the drops it asks for go
        // where the keying ends, so that no line stays up on its account
        // and the character heard is not cut short.
        if (keyed) lines_.Switch(fd, keyed, false, std::max(MonotonicNow(), keyedUntil_));
        return;
    }
    MonoNs start = Start();
    if (keyed && ptt.line) start = PttLeadIn(fd, ptt, start, NsOf(length));
    const MonoNs end = start + NsOf(length);
    // The key-down is the tone's on the air, placed once with it: a lead
    // that grows while the tone is heard, or a window's thread that comes
    // back late, moves neither its raise nor its drop.
    keyedUntil_ = end + lead_;
    if (characterFrom_ < 0) characterFrom_ = start + lead_;
    if (keyed) lines_.Key(fd, keyed, start + lead_, keyedUntil_);
    if (length > length.zero()) sound_.Play(start + lead_, length, hz);
    due_ = end;
}

void KeyingSchedule::Pause(std::chrono::microseconds length) {
    if (stopped_) return;
    const MonoNs start = Start();
    // Between elements the lead may grow to what the sound needs now: one
    // pause gets longer instead of a tone breaking up.
    const MonoNs lead = sound_.Lead() + room_;
    if (lead > lead_) {
        const MonoNs was = start + lead_;
        lead_ = lead;
        Stretched(was, "the sound needs more lead");
    }
    Advance(start + NsOf(length));
}

MonoNs KeyingSchedule::PttLeadIn(int fd, const LineSwitcher::Ptt &ptt, MonoNs start,
                                 MonoNs length) {
    const MonoNs keyAt = start + lead_;
    if (lines_.KeepPtt(fd, ptt, keyAt, keyAt + length)) return start;
    // The line rises anew: the lead-in comes out of the room the schedule
    // keeps ahead of the air, and only what it lacks holds the element up.
    const MonoNs wait = std::max<MonoNs>(0, MonotonicNow() + Handover - (keyAt - ptt.lead));
    if (wait > 0) {
        // What the window shows for this element waits for it too.
        for (auto h = held_.rbegin(); h != held_.rend() && h->at == keyAt; ++h)
            h->at = keyAt + wait;
        due_ = start + wait;
        Stretched(keyAt, "the push-to-talk line needs its lead-in");
    }
    lines_.RaisePtt(fd, ptt, keyAt + wait - ptt.lead, keyAt + wait, keyAt + wait + length);
    return start + wait;
}

void KeyingSchedule::Switch(int fd, int lines, bool raise) {
    // The operator's hand acts when it is taken, not a lead later with the
    // keying: a pin dropped while a key-down is on the air ends it.
    lines_.Switch(fd, lines, raise, MonotonicNow());
}

void KeyingSchedule::Release(int fd) {
    const MonoNs now = MonotonicNow();
    // The port's close unkeys at once: what the schedule still holds for
    // its lines is never keyed.
    const MonoNs cut = lines_.Forget(fd, now);
    qCInfo(keyingTiming, "the port let go at %lld ns", static_cast<long long>(now));
    if (cut > now)
        qCInfo(keyingTiming,
               "the port's close cut a key-down short at %lld ns: it was to end at "
               "%lld ns",
               static_cast<long long>(now), static_cast<long long>(cut));
}

MonoNs KeyingSchedule::Behind() const { return std::max<MonoNs>(0, due_ + lead_ - MonotonicNow()); }

void KeyingSchedule::Drain() {
    PlaceHeld(std::max(MonotonicNow(), due_ + lead_));
    ShowLinesUntil(due_ + lead_ + Handover);
}

void KeyingSchedule::DrainKeyed() {
    PlaceHeld(std::max(MonotonicNow(), due_ + lead_));
    // The pause after a character comes with it, as the system sound that
    // goes with a box does (it plays once all asked is heard); a longer
    // one, as between repetitions, goes on under the box.
    ShowLinesUntil(std::min(due_ + lead_, keyedUntil_ + MostPauseHeard) + Handover);
}

void KeyingSchedule::CharacterStarts() {
    ++open_;
    characterFrom_ = -1;
}

void KeyingSchedule::CharacterEnds() {
    --open_;
    if (characterFrom_ >= 0) characters_.push_back({characterFrom_, keyedUntil_, step_});
    characterFrom_ = -1;
    if (stopAtEnd_ && open_ == 0) {
        // What the window shows for this character once keyed is still
        // shown; nothing after it is keyed.
        stopAtEnd_ = false;
        keptStep_ = step_;
        stopped_ = true;
        characters_.clear();
        qCInfo(keyingTiming, "the keying ends at %lld ns", static_cast<long long>(keyedUntil_));
    }
    // A stop looks back to the click that made it, which may have come a
    // little before the window took it.
    const MonoNs longAgo = MonotonicNow() - 1000 * NsPerMs;
    while (!characters_.empty() && characters_.front().to < longAgo)
        characters_.pop_front();
}

void KeyingSchedule::StopOnAir(MonoNs at) {
    const MonoNs now = MonotonicNow();
    at = std::min(at, now);
    if (stopAtEnd_) return;
    // The character the window is keying was on the air at the click: it
    // ends whole, with the elements the window has yet to ask for.
    if (open_ > 0 && characterFrom_ >= 0 && characterFrom_ <= at) {
        stopAtEnd_ = true;
        qCInfo(keyingTiming, "stopped at %lld ns: clicked at %lld ns, in the character keyed",
               static_cast<long long>(now), static_cast<long long>(at));
        return;
    }
    // The character heard at the click, if any, is keyed to its end; one
    // still to come is not begun, one begun since is cut short now.
    MonoNs cut = at;
    // What the window showed from where the first character withdrawn would
    // have started describes what is not heard; with none, from where the
    // next would have.
    MonoNs unheard = due_ + lead_;
    // The steps a change may have been made in and still be shown: those
    // up to the character heard, or before the first one withdrawn.
    std::optional<unsigned> lastShownStep;
    std::optional<unsigned> firstWithdrawnStep;
    // The character the window is keying counts too: it began after the
    // click.
    std::deque<OnAir> keyed = characters_;
    if (characterFrom_ >= 0) keyed.push_back({characterFrom_, keyedUntil_, step_});
    for (const OnAir &c : keyed) {
        if (c.from <= at && at < c.to) {
            cut = c.to;
            lastShownStep = c.step;
        }
        if (c.from > at && c.from <= unheard) {
            unheard = c.from;
            firstWithdrawnStep = c.step;
        }
    }
    characters_.clear();
    characterFrom_ = -1;
    // What the window showed for the last character heard, once it was
    // keyed, waits for the moment the next one would have begun, as that
    // one's own changes do: the step they were made in tells them apart.
    const auto withdrawn = [&](const Held &h) {
        if (h.at == Unplaced || h.at > unheard) return true;
        if (h.at < unheard) return false;
        if (firstWithdrawnStep) return h.step >= *firstWithdrawnStep;
        if (lastShownStep) return h.step > *lastShownStep;
        return true;
    };
    while (!held_.empty() && withdrawn(held_.back()))
        held_.pop_back();
    qCInfo(keyingTiming, "stopped at %lld ns: clicked at %lld ns, the keying ends at %lld ns",
           static_cast<long long>(now), static_cast<long long>(at),
           static_cast<long long>(std::max(cut, std::min(now, keyedUntil_))));
    lines_.Withdraw(cut);
    sound_.Withdraw(cut);
    if (due_ + lead_ > cut) due_ = cut - lead_;
    keyedUntil_ = std::min(keyedUntil_, cut);
    stopped_ = true;
}

void KeyingSchedule::StopNow() {
    const MonoNs now = MonotonicNow();
    qCInfo(keyingTiming, "stopped at once at %lld ns", static_cast<long long>(now));
    characters_.clear();
    held_.clear();
    lines_.Cut(now);
    sound_.Withdraw(now);
    if (due_ + lead_ > now) due_ = now - lead_;
    keyedUntil_ = std::min(keyedUntil_, now);
    stopped_ = true;
}

void KeyingSchedule::SendEnds() {
    stopAtEnd_ = false;
    if (!stopped_) return;
    stopped_ = false;
    keptStep_.reset();
    Resume();
}

void KeyingSchedule::Resume() { resumed_ = MonotonicNow(); }

void KeyingSchedule::ShowOnAir(Shown shown) {
    // After a stop the window goes on with the character it was keying,
    // which is not heard, unless the stop came in it.
    if (stopped_ && keptStep_ != step_) return;
    MonoNs at = Unplaced;
    const bool waiting = !held_.empty() && held_.back().at == Unplaced;
    if (!waiting && Keeping(MonotonicNow())) {
        at = due_ + lead_;
        // After a stop the schedule's end moved back: what was held before
        // it still comes first.
        if (!held_.empty()) at = std::max(at, held_.back().at);
    }
    held_.push_back({at, std::move(shown), step_});
}

void KeyingSchedule::PlaceHeld(MonoNs at) {
    for (auto h = held_.rbegin(); h != held_.rend() && h->at == Unplaced; ++h)
        h->at = at;
}

void KeyingSchedule::ShowHeldDue() {
    if (held_.empty()) return;
    const MonoNs now = MonotonicNow();
    bool any = false;
    while (!held_.empty() && held_.front().at != Unplaced && held_.front().at <= now) {
        const Held h = std::move(held_.front());
        held_.pop_front();
        h.shown(h.at);
        any = true;
    }
    if (any && afterShown_) afterShown_();
}

void KeyingSchedule::ShowHeldAsWaiting() {
    if (held_.empty()) return;
    PlaceHeld(std::max(MonotonicNow(), due_ + lead_));
    ShowHeldDue();
}

MonoNs KeyingSchedule::NextShown() const { return held_.empty() ? Unplaced : held_.front().at; }

} // namespace platform::linux_backend
