#include "platform/linux/ImmediateTone.h"

#include <algorithm>

namespace platform::linux_backend {

namespace {
// A call this long after the last one ended starts afresh.
constexpr MonoNs FreshNs = 1000 * NsPerMs;
// Room for the backend's lead to grow in a run of calls without moving
// their tones against the calls.
constexpr MonoNs RoomNs = 50 * NsPerMs;
} // namespace

void ImmediateTone::Beep(std::uint32_t hz, std::uint32_t ms) {
    const MonoNs now = MonotonicNow();
    if (now - freeAt_ > FreshNs) {
        output_.Wake();
        lead_ = output_.Lead() + RoomNs;
    } else {
        lead_ = std::max(lead_, output_.Lead());
    }
    output_.Play(now + lead_, ms, hz);
    freeAt_ = now + MonoNs{ms} * NsPerMs;
    WaitUntil(freeAt_);
}

} // namespace platform::linux_backend
