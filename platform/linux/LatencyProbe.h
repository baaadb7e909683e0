// SPDX-License-Identifier: GPL-3.0-or-later
// How far ahead of the card the sound server takes the tone's frames: the
// buffer it is asked to hold, and the latency seen as frames are written,
// which the lead must cover; learned once as soon as the server answers
// (the probe), before a send needs it.
#pragma once

#include <cstdint>

#include "platform/linux/MonotonicWait.h"

struct pa_buffer_attr;

namespace platform::linux_backend {

class LatencyProbe {
  public:
    // The latency asked for, and how much the server takes at a time: the
    // longer, the fewer times it wakes, and the further ahead a tone must be
    // handed over, as every frame is written before the card plays it. What
    // the server holds is also all that carries the card through a stall of
    // the server's own thread that takes our frames in (its card's thread runs
    // on): on a busy machine those reach 150 ms, and a run dry cuts the tones
    // it passes through. Each time the server still runs dry, the buffer grows
    // a step for the rest of the program's run, short of the longest lead.
    static constexpr std::uint64_t BufferUs = 300'000;
    static constexpr std::uint64_t BufferStepUs = 50'000;
    static constexpr std::uint64_t MostBufferUs = 450'000;
    static constexpr std::uint64_t RequestUs = 20'000;

    pa_buffer_attr BufferAttr() const;
    // The server ran dry: the buffer grows a step. False when it is at its
    // most already.
    bool Grow();

    // An output opens: the latency to plan for until its frames are written.
    MonoNs Opened();
    // Frames were written `ahead` of the card: the latency to plan for.
    MonoNs Wrote(MonoNs ahead);

    // The output opened only to learn how far ahead the server takes
    // frames, and a send has not taken it over yet.
    bool Probing() const { return probing_; }
    void Probe() { probing_ = true; }
    void Sending() { probing_ = false; }
    // The probe has what it opened for: the card's clock (`clockKnown`) and
    // how far ahead of it the server took the frames it asked for.
    bool Probed(bool clockKnown) const { return clockKnown && measured_; }

    // The output closed; what it taught of the latency stays.
    void Restart();

  private:
    std::uint64_t bufferUs_ = BufferUs;
    // The furthest ahead of the card that frames have been written, over
    // every output opened.
    MonoNs latency_ = 0;
    bool probing_ = false;
    bool measured_ = false;
};

} // namespace platform::linux_backend
