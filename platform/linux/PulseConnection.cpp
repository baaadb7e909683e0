// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include "platform/linux/MonotonicWait.h"

namespace platform::linux_backend {

namespace {
constexpr pa_usec_t RetryUs = 1'000'000;

// The audio thread runs ahead of ordinary work, so that a busy machine
// does not hold up the tones on their way to the server; behind the line
// thread, whose moments cannot wait for a write.
constexpr int AudioRank = 4;
} // namespace

void PulseConnection::Start() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return;
    api_ = pa_threaded_mainloop_get_api(loop_);
    // The first connection is made on the audio thread too, so that a slow
    // or missing server never holds up the window.
    timeval now{};
    pa_gettimeofday(&now);
    retry_ = api_->time_new(api_, &now, OnRetry, this);
    if (pa_threaded_mainloop_start(loop_) < 0) {
        api_->time_free(retry_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

void PulseConnection::Stop() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    Release();
    api_->time_free(retry_);
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

PulseConnection::Lock::Lock(const PulseConnection &connection) : loop_(connection.loop_) {
    pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock() { pa_threaded_mainloop_unlock(loop_); }

void PulseConnection::OnRetry(pa_mainloop_api *, pa_time_event *, const timeval *, void *self) {
    auto *c = static_cast<PulseConnection *>(self);
    if (!c->raised_) {
        c->raised_ = true;
        RunAheadOfOrdinaryWork(AudioRank);
    }
    c->Connect();
}

void PulseConnection::Connect() {
    context_ = pa_context_new(api_, "Morse Keyer");
    if (!context_) return Drop();
    pa_context_set_state_callback(context_, OnContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) Drop();
}

void PulseConnection::OnContextState(pa_context *context, void *self) {
    auto *c = static_cast<PulseConnection *>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        c->connected_.store(true);
        c->owner_.Connected(context);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: c->Drop(); break;
    default: break;
    }
}

void PulseConnection::Release() {
    connected_.store(false);
    owner_.Losing();
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
}

void PulseConnection::Drop() {
    Release();
    timeval at{};
    pa_gettimeofday(&at);
    pa_timeval_add(&at, RetryUs);
    api_->time_restart(retry_, &at);
}

} // namespace platform::linux_backend
