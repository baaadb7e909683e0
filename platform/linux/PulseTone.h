// The tone on the default sound output through the PulseAudio client
// library (PulseAudio or PipeWire servers alike).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/linux/KeyingSchedule.h"

namespace platform::linux_backend {

// One continuous output stream, kept by a thread of its own: silence, with
// every tone written at the frame that corresponds to the moment Beep was
// called, a fixed lead later. Beep itself only notes the tone and waits its
// duration on the monotonic clock, so the keying timing never depends on
// the sound server; without one the tones are silent and the server is
// looked for again in the background.
class PulseTone final : public SoundOutput {
  public:
    PulseTone();
    ~PulseTone() override;
    PulseTone(const PulseTone &) = delete;
    PulseTone &operator=(const PulseTone &) = delete;

    void Play(MonoNs at, std::uint32_t ms, std::uint32_t hz) override;
    MonoNs Lead() const override;
    void Wake() override {}

    struct Stream;

  private:
    std::unique_ptr<Stream> stream_;
};

} // namespace platform::linux_backend
