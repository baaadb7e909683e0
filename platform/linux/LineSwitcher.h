// SPDX-License-Identifier: GPL-3.0-or-later
// The modem-control lines of the open ports, switched at given moments by
// threads of their own, so that what reaches the device follows the keying
// schedule rather than whenever the window's thread gets there.
#pragma once

#include <array>
#include <deque>
#include <thread>
#include <vector>

#include "platform/linux/InheritingLock.h"
#include "platform/linux/MonotonicWait.h"

namespace platform::linux_backend {

class LineSwitcher {
  public:
    LineSwitcher();
    ~LineSwitcher();
    LineSwitcher(const LineSwitcher &) = delete;
    LineSwitcher &operator=(const LineSwitcher &) = delete;

    // Raises or drops `lines` (TIOCM_DTR, TIOCM_RTS) of `fd` at `at`. Actions
    // are done in the order of their moments, those of one moment in the
    // order given, and reach the device as one change.
    void Switch(int fd, int lines, bool raise, MonoNs at);

    // A tone's key-down: `lines` of `fd` go up at `at` and come down at
    // `until`, whatever is asked for them later.
    void Key(int fd, int lines, MonoNs at, MonoNs until);

    // The key-downs of tones that start at `from` or later never go,
    // neither their raise nor their drop; one of them already raised (it
    // started between `from` and now) drops now. Lines changed by hand go
    // as asked.
    void Withdraw(MonoNs from);
    // As Withdraw, and a key-down up at `now` comes down then.
    void Cut(MonoNs now);

    // Does what was asked for `fd` up to `by`, forgets the rest and drops
    // both lines, so that the device can be let go with its key up.
    // Returns where a key-down that this cut short was to end, or -1.
    MonoNs Forget(int fd, MonoNs by);

    // ---- The push-to-talk line around a transmission's key-downs
    struct Ptt {
        int line = 0; // TIOCM_DTR or TIOCM_RTS; 0: none
        MonoNs lead = 0;
        MonoNs tail = 0;
    };
    // A key-down of `fd` from `keyAt` to `keyUp` comes soon enough after
    // the last one for `ptt.line` to stay up through the pause: its drop
    // moves to `keyUp` + tail, and true. False when the line is not up for
    // a transmission, or falls before `keyAt` − lead: it is to rise anew.
    bool KeepPtt(int fd, const Ptt &ptt, MonoNs keyAt, MonoNs keyUp);
    // Raises `ptt.line` of `fd` at `at` for the key-down at `keyAt`, and
    // drops it at `keyUp` + tail. The raise is withdrawn with its key-down;
    // a withdrawal moves the drop to the tail of the last key-down kept.
    // A line also raised by hand stays up until its own drop.
    void RaisePtt(int fd, const Ptt &ptt, MonoNs at, MonoNs keyAt, MonoNs keyUp);

    // What was done to the lines, and when: the window shows it.
    struct Done {
        MonoNs at;
        int fd;
        int raise;
        int drop;
    };
    // Waits until a change has been made since the last look, or `until`;
    // true when one has (Taken then has it).
    bool WaitDone(MonoNs until) const;
    // As well, until `also` (if not -1) turns readable: `woken` then.
    bool WaitDone(MonoNs until, int also, bool &woken) const;
    // A descriptor that turns readable when a change has been made.
    int DoneFd() const { return doneFd_; }
    // The changes made since the last call, in order.
    std::vector<Done> Taken();

  private:
    struct Action {
        MonoNs at;
        int fd;
        int lines;
        bool raise;
        MonoNs until; // a keyed raise's latest end, or 0
        // A tone's key-down: its raise's moment, on the raise and on its
        // drop alike, so that both are withdrawn together; -1 for a change
        // by hand.
        MonoNs keyedAt;
    };
    struct Deadline {
        MonoNs at;
        int fd;
        int lines;
        MonoNs keyedAt; // the raise's moment
    };
    // One request to the device.
    struct Change {
        int fd;
        int raise;
        int drop;
    };

    // A push-to-talk line's raise or drop, kept apart from the queue: its
    // drop lies beyond the key-downs asked for after it, and moves.
    struct PttMoment {
        MonoNs at;
        int fd;
        int line;
        bool raise;
        MonoNs keyedAt; // the raise's key-down; -1 on a drop
        MonoNs tail;
    };
    // What holds a port's lines up besides a key-down, and its last one.
    struct Holds {
        int fd;
        int hand = 0; // raised by hand and not dropped since
        int ptt = 0;  // up for a transmission
        MonoNs keyUp = -1;
    };
    Holds &HoldsOf(int fd);
    void PlacePtt(const PttMoment &m);
    // Takes the first push-to-talk moment off, as a change if it makes one.
    void TakePtt(std::vector<Change> &changes);
    // After a withdrawal: each drop at the tail of the last key-down kept.
    void PttAfterWithdrawal();

    void Run(int core);
    MonoNs NextMoment() const;
    // How long before a moment the runners wake.
    MonoNs Spin() const;
    // A runner woke `late` after the time it asked for.
    void NoteWakeUp(MonoNs late);
    // Takes what is due by `now` off the queue, as the changes to make.
    void TakeDue(MonoNs now, std::vector<Change> &changes);
    void Watch(MonoNs until, int fd, int lines, MonoNs keyedAt);
    // Puts `a` in the queue in the order of the moments.
    void Queue(const Action &a);
    static void Apply(int fd, int raise, int drop);

    // The queue is shared with the window's thread; no request to a device
    // is made while it is held.
    InheritingMutex mutex_;
    MonotonicCondition changed_;
    std::deque<Action> queue_;
    std::vector<Deadline> deadlines_;
    std::vector<PttMoment> ptt_; // by moment
    std::vector<Holds> holds_;
    int applying_ = 0; // changes taken off the queue and not yet made
    std::vector<Done> done_;
    int doneFd_ = -1;
    bool stopping_ = false;
    // How late the runners' latest wake-ups were.
    std::array<MonoNs, 256> lateness_{};
    std::size_t nextLateness_ = 0;
    // Held by the runners alone, from taking changes to making them: the
    // device sees them in the order they were due.
    InheritingMutex order_;
    std::vector<std::thread> runners_;
};

} // namespace platform::linux_backend
