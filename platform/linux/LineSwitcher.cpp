// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/LineSwitcher.h"

#include <algorithm>
#include <array>
#include <mutex>

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/linux/EmergencyKeyUp.h"

namespace platform::linux_backend {

namespace {

// A runner sleeps until a little before a moment and spins the rest: a
// sleeper wakes up late by the scheduling delay. Measured on a runner
// while keying (a virtual machine of two cores): a median of 0.07 ms, one
// wake-up in a hundred 0.4 to 0.5 ms late, one in three hundred 1 to 3 ms,
// now and then up to 12 ms; the other runner covers most of those. Both
// runners spinning 2 ms for every moment took 7.5 % of a core while keying
// (40 wpm). Each spins 1 ms, and longer, up to those 2 ms, for as long as
// its latest wake-ups were later than that: where other real-time threads
// of this rank hold the cores (other keyers, tests side by side) a runner
// wakes that much later, and the spin grows with it at once. Spins of a
// quarter or half of a millisecond, which a quiet machine's wake-ups
// allow, came late now and then beside other keyers' runners.
constexpr MonoNs LeastSpinNs = 1000'000;
constexpr MonoNs SpinRoomNs = 250'000;
constexpr MonoNs MostSpinNs = 2 * NsPerMs;
// What was done is kept for the window up to this many changes; a window
// that looks no more is shown the latest.
constexpr std::size_t MostDone = 256;

// The lines go ahead of the tones' audio thread (rank 4) and of ordinary
// work; where the system refuses, the spin does the rest.
constexpr int LineRank = 10;

// A runner on each of two cores, both waiting for every moment: whichever
// gets there first switches. On a virtual machine the host holds up one
// core at a time, for up to 8 ms even a thread of the highest rank; probed
// here for a minute with a thread spinning on each core, none of the 71
// hold-ups over 0.3 ms on one core overlapped one on the other.
constexpr std::size_t Runners = 2;

std::vector<int> RunnerCores() {
    std::vector<int> cores;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int c = 0; c < CPU_SETSIZE && cores.size() < Runners; ++c)
            if (CPU_ISSET(c, &allowed)) cores.push_back(c);
    if (cores.empty()) cores.push_back(-1);
    return cores;
}

void StayOnCore(int core) {
    if (core < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

} // namespace

LineSwitcher::LineSwitcher() : doneFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    done_.reserve(MostDone);
    // The runners take push-to-talk moments without allocating.
    ptt_.reserve(16);
    holds_.reserve(EmergencyKeyUp::MaxPorts);
    for (const int core : RunnerCores())
        runners_.emplace_back([this, core] { Run(core); });
    EmergencyKeyUp::Install();
}

LineSwitcher::~LineSwitcher() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.NotifyAll();
    for (std::thread &runner : runners_)
        runner.join();
    if (doneFd_ >= 0) ::close(doneFd_);
}

void LineSwitcher::Switch(int fd, int lines, bool raise, MonoNs at) {
    {
        const std::lock_guard lock(mutex_);
        EmergencyKeyUp::Remember(fd);
        Queue({at, fd, lines, raise, 0, -1});
    }
    changed_.NotifyAll();
}

void LineSwitcher::Queue(const Action &a) {
    // A change by hand is made at once, ahead of the key-downs the schedule
    // placed later: the runners only ever look at the front.
    const auto later =
        std::find_if(queue_.begin(), queue_.end(), [&](const Action &q) { return q.at > a.at; });
    queue_.insert(later, a);
}

void LineSwitcher::Key(int fd, int lines, MonoNs at, MonoNs until) {
    {
        const std::lock_guard lock(mutex_);
        EmergencyKeyUp::Remember(fd);
        Queue({at, fd, lines, true, until, at});
        Queue({until, fd, lines, false, 0, at});
    }
    changed_.NotifyAll();
}

void LineSwitcher::Withdraw(MonoNs from) {
    {
        const std::lock_guard lock(mutex_);
        // A key-down already up that is keyed after `from` ends now: its
        // drop comes forward, and a push-to-talk tail follows it.
        const MonoNs now = MonotonicNow();
        std::vector<Action> forward;
        for (Deadline &d : deadlines_) {
            if (d.keyedAt < from || !d.lines) continue;
            forward.push_back({now, d.fd, d.lines, false, 0, d.keyedAt});
            d.lines = 0;
        }
        std::erase_if(queue_,
                      // A withdrawn key-down's drop left behind would hold
                      // up, in the queue's order, a drop asked for later
                      // by hand: the pin's line would stay up until then.
                      [from](const Action &a) { return a.keyedAt >= from; });
        for (const Action &a : forward)
            Queue(a);
        std::erase_if(ptt_, [from](const PttMoment &m) { return m.raise && m.keyedAt >= from; });
        PttAfterWithdrawal();
    }
    changed_.NotifyAll();
}

void LineSwitcher::Cut(MonoNs now) {
    {
        const std::lock_guard lock(mutex_);
        // A key-down not yet raised is not raised at all.
        std::erase_if(queue_, [now](const Action &a) {
            return a.keyedAt >= now || (a.keyedAt >= 0 && a.raise);
        });
        std::erase_if(ptt_, [now](const PttMoment &m) { return m.raise && m.keyedAt >= now; });
        // The key-down on the air: its drop, and its watch, come now. The
        // queue stays in the order of its moments: a drop moved to the
        // front goes before every change still to come.
        std::deque<Action> drops;
        std::erase_if(queue_, [&](const Action &a) {
            const bool keyedDrop = a.keyedAt >= 0 && !a.raise;
            if (keyedDrop) drops.push_back({now, a.fd, a.lines, false, 0, a.keyedAt});
            return keyedDrop;
        });
        for (auto d = drops.rbegin(); d != drops.rend(); ++d)
            queue_.push_front(*d);
        for (Deadline &d : deadlines_)
            d.at = std::min(d.at, now);
        for (Holds &h : holds_)
            if (h.keyUp > now) h.keyUp = now;
        PttAfterWithdrawal();
    }
    changed_.NotifyAll();
}

LineSwitcher::Holds &LineSwitcher::HoldsOf(int fd) {
    for (Holds &h : holds_)
        if (h.fd == fd) return h;
    return holds_.emplace_back(Holds{fd});
}

void LineSwitcher::PlacePtt(const PttMoment &m) {
    // After those of the same moment: moments are done in the order given.
    const auto at = std::upper_bound(ptt_.begin(), ptt_.end(), m.at,
                                     [](MonoNs t, const PttMoment &p) { return t < p.at; });
    ptt_.insert(at, m);
}

bool LineSwitcher::KeepPtt(int fd, const Ptt &ptt, MonoNs keyAt, MonoNs keyUp) {
    const std::lock_guard lock(mutex_);
    // Every raise has its drop, and a drop still to come is the latest.
    const auto drop = std::find_if(ptt_.rbegin(), ptt_.rend(), [&](const PttMoment &m) {
        return !m.raise && m.fd == fd && m.line == ptt.line;
    });
    if (drop == ptt_.rend() || keyAt - ptt.lead > drop->at) return false;
    PttMoment moved = *drop;
    ptt_.erase(std::next(drop).base());
    moved.at = std::max(moved.at, keyUp + ptt.tail);
    PlacePtt(moved);
    return true;
}

void LineSwitcher::RaisePtt(int fd, const Ptt &ptt, MonoNs at, MonoNs keyAt, MonoNs keyUp) {
    {
        const std::lock_guard lock(mutex_);
        EmergencyKeyUp::Remember(fd);
        PlacePtt({at, fd, ptt.line, true, keyAt, ptt.tail});
        PlacePtt({keyUp + ptt.tail, fd, ptt.line, false, -1, ptt.tail});
    }
    changed_.NotifyAll();
}

void LineSwitcher::PttAfterWithdrawal() {
    std::vector<PttMoment> drops;
    std::erase_if(ptt_, [&](const PttMoment &m) {
        if (!m.raise) drops.push_back(m);
        return !m.raise;
    });
    for (PttMoment &d : drops) {
        const bool raising = std::any_of(ptt_.begin(), ptt_.end(), [&](const PttMoment &m) {
            return m.raise && m.fd == d.fd && m.line == d.line;
        });
        // A raise withdrawn before it was made leaves nothing to drop.
        if (!raising && !(HoldsOf(d.fd).ptt & d.line)) continue;
        MonoNs lastUp = HoldsOf(d.fd).keyUp;
        for (const Action &a : queue_)
            if (a.fd == d.fd && a.keyedAt >= 0 && !a.raise) lastUp = std::max(lastUp, a.at);
        d.at = std::min(d.at, lastUp + d.tail);
        PlacePtt(d);
    }
}

void LineSwitcher::TakePtt(std::vector<Change> &changes) {
    const PttMoment m = ptt_.front();
    ptt_.erase(ptt_.begin());
    Holds &h = HoldsOf(m.fd);
    if (m.raise) {
        h.ptt |= m.line;
        changes.push_back({m.fd, m.line, 0});
        return;
    }
    if (!(h.ptt & m.line)) return;
    h.ptt &= ~m.line;
    // A line raised by hand is the operator's: its own drop ends it.
    if (const int drop = m.line & ~h.hand) changes.push_back({m.fd, 0, drop});
}

MonoNs LineSwitcher::Forget(int fd, MonoNs by) {
    std::unique_lock lock(mutex_);
    const auto pending = [&] {
        // A push-to-talk raise before a key-down kept is done with it.
        return applying_ > 0 ||
               std::any_of(queue_.begin(), queue_.end(),
                           [&](const Action &a) { return a.fd == fd && a.at <= by; }) ||
               std::any_of(ptt_.begin(), ptt_.end(),
                           [&](const PttMoment &m) { return m.fd == fd && m.raise && m.at <= by; });
    };
    // The runners do them on time; runners held up beyond all reason must
    // not keep the port from being let go.
    const MonoNs giveUp = std::max(by, MonotonicNow()) + 500 * NsPerMs;
    while (pending() && MonotonicNow() < giveUp)
        changed_.WaitUntil(lock, giveUp);
    MonoNs cut = -1;
    for (const Deadline &d : deadlines_)
        if (d.fd == fd && d.lines && d.at > by) cut = std::max(cut, d.at);
    std::erase_if(queue_, [fd](const Action &a) { return a.fd == fd; });
    std::erase_if(deadlines_, [fd](const Deadline &d) { return d.fd == fd; });
    std::erase_if(ptt_, [fd](const PttMoment &m) { return m.fd == fd; });
    std::erase_if(holds_, [fd](const Holds &h) { return h.fd == fd; });
    // A change already with the device is waited for, however long it
    // takes: a raise that landed after the drop below would leave the key
    // down on a port nobody holds any more.
    while (applying_ > 0)
        changed_.Wait(lock);
    lock.unlock();
    Apply(fd, 0, BothLines);
    EmergencyKeyUp::Forget(fd);
    return cut;
}

bool LineSwitcher::WaitDone(MonoNs until) const {
    bool woken = false;
    return WaitDone(until, -1, woken);
}

bool LineSwitcher::WaitDone(MonoNs until, int also, bool &woken) const {
    woken = false;
    for (;;) {
        const MonoNs left = until - MonotonicNow();
        if (left <= 0) return false;
        std::array<pollfd, 2> p{pollfd{doneFd_, POLLIN, 0}, pollfd{also, POLLIN, 0}};
        const timespec wait{time_t(left / (1000 * NsPerMs)), long(left % (1000 * NsPerMs))};
        if (::ppoll(p.data(), also >= 0 ? 2 : 1, &wait, nullptr) > 0) {
            if (p[0].revents & POLLIN) {
                std::uint64_t count = 0;
                (void)!::read(doneFd_, &count, sizeof count);
                return true;
            }
            if (p[1].revents) {
                woken = true;
                return false;
            }
        }
    }
}

std::vector<LineSwitcher::Done> LineSwitcher::Taken() {
    std::vector<Done> taken;
    const std::lock_guard lock(mutex_);
    taken.swap(done_);
    done_.reserve(MostDone);
    return taken;
}

MonoNs LineSwitcher::NextMoment() const {
    MonoNs next = -1;
    if (!queue_.empty()) next = queue_.front().at;
    if (!ptt_.empty() && (next < 0 || ptt_.front().at < next)) next = ptt_.front().at;
    for (const Deadline &d : deadlines_)
        if (next < 0 || d.at < next) next = d.at;
    return next;
}

void LineSwitcher::Run(int core) {
    StayOnCore(core);
    const bool aheadOfOrdinaryWork = RunAheadOfOrdinaryWork(LineRank);
    // Room enough that taking changes never allocates.
    std::vector<Change> due;
    due.reserve(64);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const MonoNs next = NextMoment();
        if (next < 0) {
            changed_.Wait(lock);
            continue;
        }
        const MonoNs wake = next - Spin();
        if (MonotonicNow() < wake) {
            // Woken early by a change, the next moment is looked for again.
            changed_.WaitUntil(lock, wake);
            NoteWakeUp(MonotonicNow() - wake);
            continue;
        }
        lock.unlock();
        while (MonotonicNow() < next) {
            // A runner of this rank keeps its core until it yields: other
            // keyers' runners due on this core meanwhile (keyers side by
            // side) would come up to a spin late. An ordinary thread does
            // not yield: the ordinary work would take the core for a slice.
            if (aheadOfOrdinaryWork) sched_yield();
        }
        {
            // The runner that comes second finds done what the first did.
            const std::lock_guard order(order_);
            lock.lock();
            TakeDue(MonotonicNow(), due);
            ++applying_;
            lock.unlock();
            for (const Change &c : due)
                Apply(c.fd, c.raise, c.drop);
            const MonoNs made = MonotonicNow();
            lock.lock();
            --applying_;
            for (const Change &c : due) {
                if (done_.size() == MostDone) done_.erase(done_.begin());
                done_.push_back({made, c.fd, c.raise, c.drop});
            }
        }
        changed_.NotifyAll();
        if (!due.empty()) {
            const std::uint64_t one = 1;
            (void)!::write(doneFd_, &one, sizeof one);
        }
    }
}

MonoNs LineSwitcher::Spin() const {
    const MonoNs late = *std::max_element(lateness_.begin(), lateness_.end());
    return std::clamp(late + SpinRoomNs, LeastSpinNs, MostSpinNs);
}

void LineSwitcher::NoteWakeUp(MonoNs late) {
    // Woken by a change, not by its time: says nothing of the delay.
    if (late < 0) return;
    lateness_[nextLateness_] = late;
    nextLateness_ = (nextLateness_ + 1) % lateness_.size();
}

void LineSwitcher::TakeDue(MonoNs now, std::vector<Change> &changes) {
    changes.clear();
    // Everything due at the front's moment is one change of the device, so
    // that DTR and RTS move together; a later moment already passed is a
    // change of its own, in order.
    for (;;) {
        const bool queued = !queue_.empty() && queue_.front().at <= now;
        const bool ptt = !ptt_.empty() && ptt_.front().at <= now;
        if (!queued && !ptt) break;
        // A push-to-talk raise goes before a key-down of its moment, its
        // drop after the key-up.
        if (ptt && (!queued || ptt_.front().at < queue_.front().at ||
                    (ptt_.front().at == queue_.front().at && ptt_.front().raise))) {
            TakePtt(changes);
            continue;
        }
        const MonoNs at = queue_.front().at;
        const int fd = queue_.front().fd;
        Holds &holds = HoldsOf(fd);
        int raise = 0;
        int drop = 0;
        while (!queue_.empty() && queue_.front().at == at && queue_.front().fd == fd) {
            const Action a = queue_.front();
            queue_.pop_front();
            if (a.raise) {
                raise |= a.lines;
                drop &= ~a.lines;
                if (a.until > 0) Watch(a.until, fd, a.lines, a.keyedAt);
                if (a.keyedAt < 0) holds.hand |= a.lines;
            } else {
                drop |= a.lines;
                raise &= ~a.lines;
                holds.hand &= ~a.lines;
                if (a.keyedAt >= 0) holds.keyUp = a.at;
            }
        }
        // The push-to-talk line stays up for its transmission whatever a
        // pin asks: no key-down of it may find it down.
        drop &= ~holds.ptt;
        // A drop ends a keyed raise's watch: the line is down as asked.
        for (Deadline &d : deadlines_)
            if (d.fd == fd) d.lines &= ~drop;
        changes.push_back({fd, raise, drop});
    }
    // A key-down whose drop has not come in time ends with its tone. Its
    // drop is queued with it, so this is the backstop for a drop lost to
    // whatever may come to reorder or withdraw the queue, not the way a
    // key-down ends.
    for (const Deadline &d : deadlines_)
        if (d.at <= now && d.lines) changes.push_back({d.fd, 0, d.lines});
    std::erase_if(deadlines_, [now](const Deadline &d) { return d.at <= now || !d.lines; });
}

void LineSwitcher::Watch(MonoNs until, int fd, int lines, MonoNs keyedAt) {
    // Lines keyed for one tone come down as one change.
    for (Deadline &d : deadlines_) {
        if (d.at == until && d.fd == fd) {
            d.lines |= lines;
            return;
        }
    }
    deadlines_.push_back({until, fd, lines, keyedAt});
}

void LineSwitcher::Apply(int fd, int raise, int drop) {
    // A failing device is not reported: the window shows what was asked.
    if (raise) EmergencyKeyUp::Raise(fd, raise);
    if (drop) ::ioctl(fd, TIOCMBIC, &drop);
}

} // namespace platform::linux_backend
