// The tone on the default sound output through the PulseAudio client
// library (PulseAudio or PipeWire servers alike).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Platform.h"

namespace platform::linux_backend {

// One continuous output stream, kept by a thread of its own: silence, with
// every tone written at the frame that corresponds to the moment Beep was
// called, a fixed lead later. Beep itself only notes the tone and waits its
// duration on the monotonic clock, so the keying timing never depends on
// the sound server; without one the tones are silent and the server is
// looked for again in the background.
class PulseTone final : public Tone {
  public:
    PulseTone();
    ~PulseTone() override;
    PulseTone(const PulseTone &) = delete;
    PulseTone &operator=(const PulseTone &) = delete;

    void Beep(std::uint32_t hz, std::uint32_t ms) override;

    struct Stream;

  private:
    std::unique_ptr<Stream> stream_;
};

} // namespace platform::linux_backend
