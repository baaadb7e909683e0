// The blocking tone of the window's sender on top of the tone backend:
// each tone is placed a lead after its call, and the call waits its length.
#pragma once

#include "platform/Platform.h"
#include "platform/linux/PulseTone.h"

namespace platform::linux_backend {

// Calls that follow one another closely keep one lead, with room for the
// backend's to grow, so that their tones keep the calls' spacing.
class ImmediateTone final : public Tone {
  public:
    explicit ImmediateTone(PulseTone &output) : output_(output) {}
    void Beep(std::uint32_t hz, std::uint32_t ms) override;

  private:
    PulseTone &output_;
    MonoNs lead_ = 0;
    MonoNs freeAt_ = 0;
};

} // namespace platform::linux_backend
