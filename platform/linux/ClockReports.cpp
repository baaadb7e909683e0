// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ClockReports.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include "platform/linux/ToneStream.h"

namespace platform::linux_backend {

namespace {
using tone_stream::FrameBytes;

// Where the server counts only whole cycles of its graph, a report says
// where the card is only if it comes right after the cycle moved: once a
// window of the card's clock, reports are asked for until one shows the
// move: back to back for about a desktop's cycle, then a few milliseconds
// apart, so that the long cycles of a sink of large latency (a Bluetooth
// headset's 170 ms) are caught too without asking thousands of times; for
// no longer than the longest of those cycles.
constexpr MonoNs BackToBackNs = 25 * NsPerMs;
constexpr pa_usec_t BurstStepUs = 1'000;
constexpr MonoNs BurstNs = 200 * NsPerMs;
} // namespace

ClockReports::ClockReports(Owner &owner) : owner_(owner), clock_(tone_stream::Rate) {}

void ClockReports::Attach(pa_mainloop_api *api, pa_context *context) {
    api_ = api;
    context_ = context;
    burst_ = pa_context_rttime_new(context, PA_USEC_INVALID, OnBurst, this);
}

void ClockReports::Detach() {
    if (burst_) api_->time_free(burst_);
    burst_ = nullptr;
    context_ = nullptr;
}

void ClockReports::Ready(pa_stream *stream) {
    stream_ = stream;
    Ask();
}

void ClockReports::Ask() {
    if (asking_ || !stream_) return;
    if (pa_operation *op = pa_stream_update_timing_info(stream_, OnReport, this)) {
        pa_operation_unref(op);
        asking_ = true;
        askedAt_ = MonotonicNow();
    }
}

void ClockReports::OnReport(pa_stream *, int success, void *self) {
    auto *r = static_cast<ClockReports *>(self);
    r->asking_ = false;
    if (success && r->stream_) r->owner_.Reported(MonotonicNow());
}

void ClockReports::OnBurst(pa_mainloop_api *, pa_time_event *, const timeval *, void *self) {
    auto *r = static_cast<ClockReports *>(self);
    if (r->stream_ && r->bursting_) r->Ask();
}

void ClockReports::Shifted() {
    clock_.Shifted();
    bursting_ = false;
    nextBurst_ = 0;
    Ask();
}

ClockReports::Learned ClockReports::Learn(MonoNs now) {
    const pa_timing_info *info = pa_stream_get_timing_info(stream_);
    if (!info || info->read_index_corrupt) {
        Ask();
        return {};
    }
    // The card plays, at the moment stamped, what was taken from our buffer
    // its own latency ago.
    const MonoNs sinkNs = MonoNs(info->sink_usec) * 1000;
    if (!clock_.Report({tone_stream::WallToMonotonic(info->timestamp),
                        info->read_index / std::int64_t{FrameBytes}, sinkNs, info->playing != 0}))
        return {}; // not playing yet: the server asks for frames once it does
    if (bursting_) {
        ++burstReports_;
        if ((clock_.Moved() && burstReports_ > 1) || now - burstFrom_ > BurstNs) bursting_ = false;
    } else if (now >= nextBurst_) {
        bursting_ = true;
        burstFrom_ = now;
        burstReports_ = 1;
        nextBurst_ = now + (resting_ ? IdleBurstEveryNs : SinkClock::WindowNs);
    }
    Learned learned;
    learned.taken = true;
    if (clock_.Known()) {
        if (now - askedAt_ > StallNs) learned.stalled = now - askedAt_;
        // Enough reports again after a shift: the next gap takes it up.
    } else if (clock_.Ready() && !bursting_) {
        clock_.Settle();
        learned.settled = true;
    }
    return learned;
}

void ClockReports::AskNext(MonoNs now) {
    // The first few back to back, to learn the clock at once.
    if (bursting_ && now - burstFrom_ > BackToBackNs)
        pa_context_rttime_restart(context_, burst_, pa_rtclock_now() + BurstStepUs);
    else if (bursting_ || !clock_.Ready())
        Ask();
}

void ClockReports::Rest(bool resting) {
    if (resting_ && !resting) nextBurst_ = 0;
    resting_ = resting;
}

void ClockReports::Restart() {
    stream_ = nullptr;
    asking_ = false;
    bursting_ = false;
    resting_ = false;
    nextBurst_ = 0;
    clock_.Restart();
    if (burst_) api_->time_restart(burst_, nullptr);
}

} // namespace platform::linux_backend
