// SPDX-License-Identifier: GPL-3.0-or-later
// The real keying timeline. The window's thread asks for tones, waits and
// line changes in order, with pumps and repaints between them; here each
// element starts where the previous one was due to end, not when the call
// came, and the sound and the lines carry it out one common lead later, at
// absolute moments. A stall of the window's thread shorter than the room
// the lead leaves for it changes nothing that is heard or keyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "platform/Platform.h"
#include "platform/linux/LineSwitcher.h"
#include "platform/linux/MonotonicWait.h"

namespace platform::linux_backend {

// What the schedule needs of the sound output.
class SoundOutput {
  public:
    virtual ~SoundOutput() = default;
    // The tone is heard from `at` for `length`, handed over at least Lead()
    // ahead.
    virtual void Play(MonoNs at, std::chrono::microseconds length, std::uint32_t hz) = 0;
    // How long before its moment a tone must be handed over now.
    virtual MonoNs Lead() const = 0;
    // Keying is about to start: the output gets ready; returns at once.
    virtual void Wake() = 0;
    // The tones handed over that start after `from` are not to be heard;
    // those already on their way to the card may still be.
    virtual void Withdraw(MonoNs from) = 0;
    // The tone's level, 0 to 100 %; an output with no level of its own
    // plays at its one.
    virtual void SetVolume(int /*percent*/) {}
};

class KeyingSchedule final : public Wait {
  public:
    // The room left to the window's thread: a repaint on a busy X server,
    // a pump that handles a paste, a machine so busy that an ordinary
    // thread waits tens of milliseconds for a core.
    static constexpr MonoNs StallRoom = 100 * NsPerMs;

    // The room grows after a stall while keying, up to this; a call later
    // than this finds the send over or waiting for the operator.
    static constexpr MonoNs MostRoom = 500 * NsPerMs;
    static constexpr MonoNs IdleAfter = MostRoom;

    explicit KeyingSchedule(SoundOutput &sound);
    // The lines alone, with no sound output.
    KeyingSchedule();
    // With a room of its own: a keyer with no window to repaint keeps a
    // short one, so that what it is asked for is keyed soon after.
    KeyingSchedule(SoundOutput &sound, MonoNs stallRoom);

    // One keyed element: the tone, with `lines` (TIOCM_DTR, TIOCM_RTS) of
    // `fd` raised as it starts and dropped as it ends on the air, both in
    // one change of the device each time; fd < 0 or no lines sound the
    // tone alone.
    // With `ptt`, its line is up from its lead before the key-down (the
    // element waits only where the schedule's own room is shorter) to its
    // tail after it.
    void KeyTone(std::uint32_t hz, std::chrono::microseconds length, int fd, int lines,
                 const LineSwitcher::Ptt &ptt = {});
    void Pause(std::chrono::microseconds length) override;
    // As KeyTone, without waiting for the tone: returns at once; Behind()
    // tells when it is over.
    void PlaceTone(std::uint32_t hz, std::chrono::microseconds length, int fd, int lines,
                   const LineSwitcher::Ptt &ptt = {});

    // While the schedule waits, a readable `fd` has `ready` run (it may
    // stop the keying: the wait then ends at once). -1: none.
    void WakeOn(int fd, std::function<void()> ready) {
        wakeFd_ = fd;
        wake_ = std::move(ready);
    }
    // Ends the keying now, in the middle of an element: the lines drop at
    // once, the tones from now on are withdrawn, the push-to-talk line
    // falls after its tail; what is asked from here on is neither keyed
    // nor waited for, until the send ends (SendEnds).
    void StopNow();
    // Where the last tone keyed so far ends on the air.
    MonoNs KeyedUntil() const { return keyedUntil_; }

    // A line change asked for now by hand (a pin, the port's own drops),
    // made at once: the next keyed element on the air sets the line again.
    void Switch(int fd, int lines, bool raise);
    // Lets a port go at once, with both lines down, whatever the schedule
    // still holds for it.
    void Release(int fd);

    // How long from now until what has been asked so far has been heard
    // and keyed; 0 when all of it has.
    MonoNs Behind() const;
    // Returns once what has been asked so far has been heard and keyed.
    void Drain();
    // Returns once the last element asked for has been heard and its lines
    // have dropped, with the pause asked for after it up to MostPauseHeard;
    // the rest of that pause goes on.
    void DrainKeyed();
    static constexpr MonoNs MostPauseHeard = 500 * NsPerMs;

    // How the window's thread waits out what it asked for, until `until`:
    // by default it handles nothing meanwhile. `wait` returns true to end
    // the wait early (the operator pressed something, to be handled at the
    // window's next pumping point): the element keeps its place. What it
    // leaves of the wait otherwise is waited out here.
    using Waiting = std::function<bool(MonoNs until)>;
    void WaitWith(Waiting wait) { waiting_ = std::move(wait); }

    // Each change the lines went through, shown on the window's thread
    // once it was made: `fd`'s lines `raised` and `dropped`.
    using LinesShown = std::function<void(int fd, int raised, int dropped)>;
    void ShowLinesWith(LinesShown shown) { shown_ = std::move(shown); }
    // Turns readable when there are changes to show.
    int LinesDoneFd() const { return lines_.DoneFd(); }
    void ShowLinesDone();

    // Between these a character is keyed: where it is on the air is kept,
    // so that a stop can find the one heard.
    void CharacterStarts();
    void CharacterEnds();
    // Ends the keying after the character on the air at `at` (the
    // operator's click, at most now): what lies beyond it is withdrawn,
    // lines and tones, a key-down begun since is cut short now, and what
    // is asked from here on is neither keyed nor waited for, until the
    // send ends.
    void StopOnAir(MonoNs at);
    // Whether the window's thread is between a character's first and last
    // element.
    bool InCharacter() const { return open_ > 0; }
    void SendEnds();
    // The window's changes from here on describe the next character: a
    // stop that withdraws it withdraws them, and keeps those made before
    // for the character heard, though both wait for the same moment.
    void StepBegins() { ++step_; }
    // The window's thread comes back from waiting for the operator (a box,
    // a dialog): its lateness until now was no stall, and grows no room.
    void Resume();

    // What the window shows of the keying, shown as it is heard: a change
    // made now waits until the air reaches what is being keyed now. One
    // made while nothing is keyed waits for where the next element asked
    // for starts, or, if the window waits for the operator first, for the
    // end of what is still to be heard. `shown` makes the change, given
    // the moment on the air it waited for. A stop withdraws the changes
    // made for what it withdrew.
    using Shown = std::function<void(MonoNs air)>;
    void ShowOnAir(Shown shown);
    // Runs after each group of changes made together.
    void AfterShownDo(std::function<void()> after) { afterShown_ = std::move(after); }
    // Makes the changes that are due.
    void ShowHeldDue();
    // The window's thread waits for the operator now: nothing more it asks
    // comes before the changes it made.
    void ShowHeldAsWaiting();
    // When the next held change is due; -1 if none is known yet.
    MonoNs NextShown() const;
    void ForgetShown() { held_.clear(); }

  private:
    // The element asked for at `now` can still have its place.
    bool Keeping(MonoNs now) const;
    // Where the element asked for now starts on the schedule.
    MonoNs Start();
    void Advance(MonoNs to);
    // Waits until `until`, showing the lines' changes meanwhile.
    void ShowLinesUntil(MonoNs until);
    // The element asked for now was to start on the air at `was`; if it
    // starts later, the pause before it is longer than asked: say so.
    void Stretched(MonoNs was, const char *why) const;
    // The changes that wait for a moment get `at`.
    void PlaceHeld(MonoNs at);
    // Where the element asked to start at `start` starts once `ptt` is up
    // for it long enough.
    MonoNs PttLeadIn(int fd, const LineSwitcher::Ptt &ptt, MonoNs start, MonoNs length);

    SoundOutput &sound_;
    LineSwitcher lines_;
    LinesShown shown_;
    MonoNs due_ = 0;  // where the next element starts
    MonoNs lead_ = 0; // from the schedule to the air; a key-down placed keeps its place
    MonoNs stallRoom_ = StallRoom;
    MonoNs room_ = StallRoom;
    int wakeFd_ = -1;
    std::function<void()> wake_;
    MonoNs keyedUntil_ = 0; // where the last keyed tone ends on the air
    MonoNs resumed_ = 0;    // when the window's thread last stopped waiting
    bool stopped_ = false;
    // A stop came in the character the window is keying: it takes effect
    // at that character's end, and the window's step for it is still shown.
    bool stopAtEnd_ = false;
    std::optional<unsigned> keptStep_;

    // The characters keyed that may still be on the air, by their first
    // key-down and the end of their last tone there.
    struct OnAir {
        MonoNs from;
        MonoNs to;
        unsigned step; // of the send, as StepBegins counts them
    };
    std::deque<OnAir> characters_;
    MonoNs characterFrom_ = -1; // the open character's first key-down, if any
    int characterFd_ = -1;      // the port the open character keys, if any
    int open_ = 0;              // characters begun and not yet ended
    Waiting waiting_;

    // The window's changes not shown yet, in the order made; their moments
    // never decrease, and those still without one come last.
    static constexpr MonoNs Unplaced = -1;
    struct Held {
        MonoNs at;
        Shown shown;
        unsigned step;
    };
    unsigned step_ = 0;
    std::deque<Held> held_;
    std::function<void()> afterShown_;
};

} // namespace platform::linux_backend
