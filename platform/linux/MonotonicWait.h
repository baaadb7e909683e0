#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace platform::linux_backend {

// Nanoseconds on the monotonic clock.
using MonoNs = std::int64_t;
inline constexpr MonoNs NsPerMs = 1'000'000;

MonoNs MonotonicNow();

// Blocks until the monotonic clock reaches `deadline`, handling no events.
void WaitUntil(MonoNs deadline);

// Sleeps to an absolute deadline on the monotonic clock.
class MonotonicWait final : public Wait {
  public:
    void Sleep(std::uint32_t ms) override;
};

} // namespace platform::linux_backend
