// SPDX-License-Identifier: GPL-3.0-or-later
// What the network keyer drives: the keyer that keys the lines and the
// tone. It takes each request as it comes; the texts it is given it keys
// one after another, and tells the network keyer (NetKeyer::TextKeyed)
// when each has been keyed whole, at its last key-up.
#pragma once

#include <cstdint>

#include "net/Requests.h"

namespace net {

// A text's number in the queue: each later text's is higher.
using TextId = std::uint64_t;

class KeyingTarget {
  public:
    virtual ~KeyingTarget() = default;

    // Keyed after what is queued, from the speed then in effect; each speed
    // mark steps it by SpeedStepWpm from there on, never out of SpeedWpm.
    // A text with nothing to key is keyed once what was queued before it is.
    virtual void Queue(TextId id, const KeyedText &text) = 0;
    // The element on the air ends now (lines down at once, the tone faded
    // within its edge), a tune too; the queue is emptied and PTT dropped
    // after its tail. What was queued is never said to be keyed.
    virtual void Abort() = 0;
    // The start values back, the queue emptied, PTT dropped.
    virtual void Reset() = 0;
    // From now on, also for what is queued.
    virtual void SetSpeed(int wpm) = 0;
    virtual void SetTone(int hz) = 0;
    virtual void SetVolume(int percent) = 0;
    virtual void SetWeighting(int percent) = 0;
    virtual void SetSoundOn(bool on) = 0;
    // On: PTT raised now. Off: dropped once the queue is keyed.
    virtual void SetPtt(bool on) = 0;
    virtual void SetPttLeadIn(int ms) = 0;
    // Key down with the tone for this long (0: not at all).
    virtual void Tune(int seconds) = 0;
    // The daemon is to end, the lines down.
    virtual void Exit() = 0;
};

} // namespace net
