// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/tools/SinkRecorder.h"
#include "tests/tools/RecordingTimeline.h"

#include <algorithm>
#include <ctime>
#include <string>

#include <pulse/pulseaudio.h>

namespace audio_tools {

namespace {
// Large reads: a monitor asking for small ones sets the sink's own latency
// to match, which costs the sound server a few percent of a core and sets
// the sink to what no user's sink runs at. The reads are placed on the
// clock by the server's figures of a moment, so their size does not blur
// the timing.
constexpr std::size_t ReadFrames = SinkRecorder::Rate / 20; // 50 ms
// Shorter than any cycle PipeWire's graph runs (256 frames and up).
constexpr std::size_t ArrivalReadFrames = 128;
// Reads closer together than this are of one cycle: far less than a cycle
// (5.3 ms at 256 frames), far more than the server takes to send one.
constexpr std::int64_t BurstNs = 1'000'000;

void Wake(pa_threaded_mainloop *loop) { pa_threaded_mainloop_signal(loop, 0); }

bool WaitForContext(pa_threaded_mainloop *loop, pa_context *context) {
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) return true;
        if (!PA_CONTEXT_IS_GOOD(state)) return false;
        pa_threaded_mainloop_wait(loop);
    }
}

// The server's name, once it has answered.
std::string ServerName(pa_threaded_mainloop *loop, pa_context *context) {
    struct Asked {
        pa_threaded_mainloop *loop;
        std::string name;
        bool answered = false;
    } asked{loop, {}};
    pa_operation *op = pa_context_get_server_info(
        context,
        [](pa_context *, const pa_server_info *info, void *self) {
            auto *a = static_cast<Asked *>(self);
            if (info && info->server_name) a->name = info->server_name;
            a->answered = true;
            Wake(a->loop);
        },
        &asked);
    if (!op) return {};
    while (!asked.answered)
        pa_threaded_mainloop_wait(loop);
    pa_operation_unref(op);
    return asked.name;
}

bool WaitForStream(pa_threaded_mainloop *loop, pa_stream *stream) {
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) return true;
        if (!PA_STREAM_IS_GOOD(state)) return false;
        pa_threaded_mainloop_wait(loop);
    }
}
} // namespace

std::int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

namespace {
// The server stamps its reports with the wall clock. Converted here, not by
// the tone backend's own conversion: a fault there would move the keyer's
// tones and this recording of them alike, and hide itself.
std::int64_t WallToMonotonic(const timeval &wall) {
    timespec real;
    clock_gettime(CLOCK_REALTIME, &real);
    const std::int64_t offset =
        std::int64_t(real.tv_sec) * 1'000'000'000 + real.tv_nsec - MonotonicNs();
    return (std::int64_t(wall.tv_sec) * 1'000'000 + wall.tv_usec) * 1000 - offset;
}
} // namespace

SinkRecorder::~SinkRecorder() { Stop(); }

bool SinkRecorder::Start(const char *source, bool cardClock) {
    cardClock_ = cardClock;
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "keying recorder");
    pa_context_set_state_callback(
        context_, [](pa_context *, void *loop) { Wake(static_cast<pa_threaded_mainloop *>(loop)); },
        loop_);
    pa_threaded_mainloop_lock(loop_);
    bool ready = pa_threaded_mainloop_start(loop_) == 0 &&
                 pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0 &&
                 WaitForContext(loop_, context_);
    if (ready) {
        byArrival_ = ServerName(loop_, context_).find("PipeWire") != std::string::npos;
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, Rate, 1};
        stream_ = pa_stream_new(context_, "recording", &format, nullptr);
        pa_stream_set_state_callback(
            stream_,
            [](pa_stream *, void *loop) { Wake(static_cast<pa_threaded_mainloop *>(loop)); },
            loop_);
        pa_stream_set_read_callback(stream_, OnRead, this);
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        // PipeWire's server hands on each of the graph's cycles as a read of
        // its own when asked for reads shorter than a cycle: the moment a
        // read arrives is then its cycle's, whose first frame the sink
        // played as the cycle began.
        attr.fragsize =
            std::uint32_t((byArrival_ ? ArrivalReadFrames : ReadFrames) * sizeof(float));
        ready = pa_stream_connect_record(stream_, source, &attr, PA_STREAM_ADJUST_LATENCY) == 0 &&
                WaitForStream(loop_, stream_);
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!ready) Stop();
    return ready;
}

void SinkRecorder::Stop() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pa_context_disconnect(context_);
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_context_unref(context_);
    context_ = nullptr;
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    if (byArrival_) {
        droppedFrames_ = PutBackDroppedCycles(samples_, bursts_, Rate);
        for (const ArrivedCycle &b : bursts_)
            starts_.push_back(b.firstNs);
    } else {
        DropUnanswered();
        if (cardClock_)
            if (const auto fit = FitClock(heard_, Rate)) {
                rate_ = fit->rate;
                firstNs_ = fit->firstNs;
                fitted_ = true;
            }
    }
}

std::int64_t SinkRecorder::FirstFrameNs() const {
    if (fitted_) return firstNs_;
    if (starts_.empty()) return 0;
    if (byArrival_) return *std::min_element(starts_.begin(), starts_.end());
    std::vector<std::int64_t> s = starts_;
    std::nth_element(s.begin(), s.begin() + std::ptrdiff_t(s.size() / 2), s.end());
    return s[s.size() / 2];
}

void SinkRecorder::OnRead(pa_stream *, std::size_t, void *self) {
    static_cast<SinkRecorder *>(self)->Take();
}

void SinkRecorder::Take() {
    const std::size_t before = samples_.size();
    while (pa_stream_readable_size(stream_) > 0) {
        const void *data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream_, &data, &bytes) < 0) return;
        const std::size_t frames = bytes / sizeof(float);
        // A hole in what the source had is silence on the timeline.
        if (data)
            samples_.insert(samples_.end(), static_cast<const float *>(data),
                            static_cast<const float *>(data) + frames);
        else
            samples_.insert(samples_.end(), frames, 0.0f);
        pa_stream_drop(stream_);
    }
    const std::int64_t now = MonotonicNs();
    if (byArrival_) {
        // A cycle comes as a burst of reads: its first frame is the first
        // of the burst's first read, which came a little after the cycle
        // began.
        if (now - lastArrivalNs_ > BurstNs)
            bursts_.push_back({before, now - std::int64_t(before) * 1'000'000'000 / Rate});
        lastArrivalNs_ = now;
        return;
    }
    if (asking_) return;
    if (pa_operation *op = pa_stream_update_timing_info(stream_, OnTiming, this)) {
        pa_operation_unref(op);
        asking_ = true;
    }
}

// The server's own figures of one moment place the frames recorded by then,
// where libpulse's interpolation between them strays by milliseconds on a
// rewinding sink's monitor. At the moment stamped the server had recorded
// `write_index`, held `source_usec` more on their way to it, and the sink
// had `sink_usec` of sound rendered but not yet heard: a sink's monitor
// hands on each frame as the sink renders it, so the last frame recorded
// is yet to be heard (placing it when it was read would put the sound
// early).
void SinkRecorder::OnTiming(pa_stream *stream, int success, void *self) {
    auto *r = static_cast<SinkRecorder *>(self);
    r->asking_ = false;
    const pa_timing_info *info = success ? pa_stream_get_timing_info(stream) : nullptr;
    if (!info || info->write_index_corrupt || info->write_index < 0) return;
    const std::size_t recorded = std::size_t(info->write_index) / sizeof(float);
    const std::int64_t at =
        WallToMonotonic(info->timestamp) +
        (std::int64_t(info->sink_usec) - std::int64_t(info->source_usec)) * 1000;
    r->heard_.push_back({recorded, at});
    r->starts_.push_back(at - std::int64_t(recorded) * 1'000'000'000 / Rate);
    r->answered_.push_back(false);
    r->AskHeldBack();
}

// A monitor of a sink that rewinds keeps back, for each reader, what the
// sink may still render again: the frames up to the one it plays, as long
// as the sink's latency when it last rendered. The latency a read reports
// counts the whole sink's latency as yet to be heard, as if nothing were
// kept back, and so places every frame that much late: by 20 ms for a sink
// that renders 50 ms ahead. The server tells each reader how much it keeps
// back for it (a sink that never rewinds keeps nothing), together with what
// waits to be sent, which is nothing for a reader that keeps up; the median
// of the reads leaves out the few a busy moment held up.
void SinkRecorder::AskHeldBack() {
    pa_operation *op =
        pa_context_get_source_output_info(context_, pa_stream_get_index(stream_), OnHeldBack, this);
    if (!op) return;
    pa_operation_unref(op);
    awaiting_.push_back(heard_.size() - 1);
}

void SinkRecorder::OnHeldBack(pa_context *, const pa_source_output_info *info, int eol,
                              void *self) {
    auto *r = static_cast<SinkRecorder *>(self);
    if (r->awaiting_.empty()) return;
    const std::size_t read = r->awaiting_.front();
    if (info) {
        const std::int64_t heldNs = std::int64_t(info->buffer_usec) * 1000;
        r->heard_[read].atNs -= heldNs;
        r->starts_[read] -= heldNs;
        r->answered_[read] = true;
    }
    if (eol) r->awaiting_.pop_front();
}

// Reads the server did not answer for before the end say nothing sure.
void SinkRecorder::DropUnanswered() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < heard_.size(); ++i)
        if (answered_[i]) {
            heard_[kept] = heard_[i];
            starts_[kept] = starts_[i];
            ++kept;
        }
    if (kept == 0) return;
    heard_.resize(kept);
    starts_.resize(kept);
}

} // namespace audio_tools
