#pragma once

#include "platform/Platform.h"

namespace platform::linux_backend {

// Sleeps to an absolute deadline on the monotonic clock.
class MonotonicWait final : public Wait {
public:
    void Sleep(std::uint32_t ms) override;
};

} // namespace platform::linux_backend
