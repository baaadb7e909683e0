// SPDX-License-Identifier: GPL-3.0-or-later
// The tone on the default sound output through the PulseAudio client
// library (PulseAudio or PipeWire servers alike).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/linux/KeyingSchedule.h"

namespace platform::linux_backend {

// Tones placed at moments of the monotonic clock, each at the frames the
// card will play at that moment. The server is given every frame it plays,
// in order, as it asks for them: the tones known by then and silence
// between them, never a frame written twice but to take back a withdrawn
// tone (a server may keep what it was never given from an earlier lap of
// its buffer, and one that rewinds its sink takes a write behind what it
// has as a rewind: wanted then, and only then). A tone that cannot
// be played as scheduled is logged under "keyer.timing". The output opens
// for a send and closes once it has been silent for a while, so an idle
// program keeps neither the server nor the card awake.
// Without a sound server tones are dropped and the server is looked for
// again in the background; nothing here ever waits for the server.
class PulseTone final : public SoundOutput {
  public:
    PulseTone();
    ~PulseTone() override;
    PulseTone(const PulseTone &) = delete;
    PulseTone &operator=(const PulseTone &) = delete;

    // The tone's envelope passes half amplitude rising at monotonic moment
    // `at` and falling at `at + length` as the card plays it. Tones are handed
    // over in time order, each at least Lead() before its `at`; one whose
    // start can no longer be met starts a little late, whole.
    void Play(MonoNs at, std::chrono::microseconds length, std::uint32_t hz) override;

    // How long before its moment a tone must be handed over now: the
    // output latency plus room for the server's stalls. It grows after a
    // stall and stays grown for the send; while the output is closed it
    // includes the time to open it, so the first tone of a send is exact.
    // Thread-safe and cheap.
    MonoNs Lead() const override;

    // A send is starting: opens the output now; returns at once.
    void Wake() override;

    // Tones that start after `from` go, unless the card plays them too soon
    // to take them back: those sound whole. What the server holds of them
    // is written over with silence.
    void Withdraw(MonoNs from) override;

    // The tone's level, 0 to 100 % of its full one, from now on (an open
    // output changes at once; the server may take a moment).
    void SetVolume(int percent) override;

    struct Stream;

  private:
    std::unique_ptr<Stream> stream_;
};

} // namespace platform::linux_backend
