// SPDX-License-Identifier: GPL-3.0-or-later
// How long before its moment a tone must reach the tone backend.
#pragma once

#include <algorithm>

#include "platform/linux/MonotonicWait.h"

namespace platform::linux_backend {

// A tone must be in the sound server before the card takes its first frame:
// the card takes frames its output latency ahead of playing them, the tone
// travels through our audio thread and the server's, and the server may
// stall on the way. The lead starts at the output latency plus room for
// everyday stalls; a longer stall seen while sending grows it to cover that
// stall for the rest of the send (a tone handed over earlier survives the
// next one whole). A caller that hands tones over further ahead than the
// lead already covers that much of any stall: only the rest grows the
// lead, and with it the caller's own, which would lengthen the send.
// While the output is closed the lead also covers the time the output
// takes to open and learn its clock, so the first tone of a send is exact
// too. A machine that stalled once is likely to stall again, and the first
// stall of a send finds the lead unprepared: so what a send grew carries
// over to the next, half of it, and a one-off stall fades.
class ToneLead {
  public:
    // No sound output at all: only the hand-over itself.
    static constexpr MonoNs Silent = 5 * NsPerMs;
    // Everyday stalls of a busy machine: a real-time thread here still
    // wakes 5 to 11 ms late now and then, and the server's threads too.
    static constexpr MonoNs Room = 25 * NsPerMs;
    // Of the room, what a tone needs however short the stall: its way
    // through our audio thread and into the server's buffer.
    static constexpr MonoNs Margin = 5 * NsPerMs;
    static constexpr MonoNs Least = 60 * NsPerMs;
    // Stalls grow the lead to this at most, or by MostGrowth beyond what
    // the output's own latency asks, where that is more: a sink that holds
    // more than a desktop's card (a pipe, a wireless headset) must have its
    // tones that much further ahead, stall or not.
    static constexpr MonoNs Most = 500 * NsPerMs;
    static constexpr MonoNs MostGrowth = 175 * NsPerMs;
    // No output holds more than this; beyond it a report is wrong, and
    // tones come late rather than pauses stretching for seconds.
    static constexpr MonoNs Longest = 2000 * NsPerMs;
    static constexpr MonoNs FirstOpening = 150 * NsPerMs;

    // The output is open: the card takes frames `latency` before it plays them.
    void Opened(MonoNs latency);
    // A tone was handed over `ns` before its moment.
    void Handed(MonoNs ns);
    // The server (or the audio thread) did not answer for `ns`.
    void Stalled(MonoNs ns);
    // A tone reached the server `ns` too late for its first frames; of
    // tones handed over together, only the latest counts.
    void Missed(MonoNs ns);
    // Opening the output and learning its clock took `ns`.
    void OpeningTook(MonoNs ns);
    // The output closes after a send: half of what its stalls added stays.
    void Rest();

    MonoNs Open() const { return grown_; }
    MonoNs Waking() const { return grown_ + opening_; }

  private:
    MonoNs Cap() const { return std::max(Most, base_ + MostGrowth); }

    MonoNs base_ = Least;
    MonoNs grown_ = Least;
    MonoNs opening_ = FirstOpening;
    // How much further ahead than the lead every tone of this send came;
    // nothing is known to be covered before the first.
    MonoNs spare_ = 0;
    bool handed_ = false;
};

} // namespace platform::linux_backend
