// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/LatencyProbe.h"

#include <algorithm>

#include <pulse/pulseaudio.h>

#include "platform/linux/ToneStream.h"

namespace platform::linux_backend {

pa_buffer_attr LatencyProbe::BufferAttr() const {
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(pa_usec_to_bytes(bufferUs_, &tone_stream::Format));
    // No prebuffering: the stream plays from the first frame written.
    attr.prebuf = 0;
    attr.minreq = std::uint32_t(pa_usec_to_bytes(RequestUs, &tone_stream::Format));
    attr.fragsize = std::uint32_t(-1);
    return attr;
}

bool LatencyProbe::Grow() {
    if (bufferUs_ >= MostBufferUs) return false;
    bufferUs_ = std::min(MostBufferUs, bufferUs_ + BufferStepUs);
    return true;
}

MonoNs LatencyProbe::Opened() {
    // Before the first report, the buffer asked for is the best guess of
    // how far ahead the frames will go; a lead that grew only once tones
    // flow would stretch the pauses of the first send.
    latency_ = std::max(latency_, MonoNs(bufferUs_) * 1000);
    return latency_;
}

MonoNs LatencyProbe::Wrote(MonoNs ahead) {
    latency_ = std::max(latency_, ahead);
    measured_ = true;
    return latency_;
}

void LatencyProbe::Restart() {
    probing_ = false;
    measured_ = false;
}

} // namespace platform::linux_backend
