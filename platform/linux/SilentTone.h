#pragma once

#include "platform/Platform.h"
#include "platform/linux/MonotonicWait.h"

namespace platform::linux_backend {

// Keeps a tone's timing without sound.
class SilentTone final : public Tone {
public:
    void Beep(std::uint32_t, std::uint32_t ms) override { wait_.Sleep(ms); }

private:
    MonotonicWait wait_;
};

} // namespace platform::linux_backend
