#include "platform/linux/PulseTone.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <span>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include <pulse/pulseaudio.h>

#include "platform/linux/MonotonicWait.h"
#include "platform/linux/SinkDrift.h"
#include "platform/linux/ToneRenderer.h"

namespace platform::linux_backend {

namespace {
constexpr std::uint32_t Rate = 48000;
constexpr float Amplitude = 0.5f;
constexpr std::size_t FrameBytes = sizeof(float);
// The whole delay from our writing to the sound, which the server splits
// between its own buffer and ours: the longer, the longer the server may
// stall before ours runs dry; the onset delay grows with it.
constexpr pa_usec_t BufferUs = 40'000;
// How much the server asks for at a time.
constexpr pa_usec_t RequestUs = 5'000;
constexpr pa_usec_t RetryUs = 1'000'000;

struct Requested {
    MonoNs at;
    std::uint32_t hz;
    std::uint32_t ms;
};

std::int64_t NsToFrames(MonoNs ns) {
    constexpr MonoNs second = 1000 * NsPerMs;
    return ns / second * Rate + (ns % second * Rate + second / 2) / second;
}

// Where the system allows it, the audio thread runs ahead of ordinary
// work, so that a busy machine does not let the server's short buffer run
// dry; elsewhere it simply keeps its priority.
void RaisePriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 4;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}
} // namespace

struct PulseTone::Stream {
    Stream();
    ~Stream();
    void Note(const Requested &tone);

  private:
    // Everything below runs on the audio thread, under the loop's lock.
    void Connect();
    void OpenStream();
    void Release();
    void Drop();
    void Fill(std::size_t bytes);
    void Write(std::size_t bytes);
    void PlaceRequested();

    static void OnRetry(pa_mainloop_api *, pa_time_event *, const timeval *, void *self);
    static void OnContextState(pa_context *context, void *self);
    static void OnStreamState(pa_stream *stream, void *self);
    static void OnWrite(pa_stream *, std::size_t bytes, void *self);

    // Shared with Beep's thread.
    std::mutex mutex_;
    std::vector<Requested> requested_;
    std::atomic<bool> live_{false};

    pa_threaded_mainloop *loop_ = nullptr;
    pa_mainloop_api *api_ = nullptr;
    pa_time_event *retry_ = nullptr;
    bool raised_ = false;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    ToneRenderer renderer_{Rate, Amplitude};
    SinkDrift drift_{Rate};
    std::int64_t written_ = 0;
    bool anchored_ = false;
    MonoNs anchorNs_ = 0; // the moment that maps to frame 0
    // A tone goes to the frame its moment maps to plus `offset_`. Until the
    // server has settled that is beyond the furthest write so far, with
    // room to spare; then the settled lead of what is written (`settled_`,
    // following the card's clock) and how far a write reaches beyond it,
    // with room to spare. Both add `margin_` for the tone's rise.
    std::int64_t offset_ = 0;
    std::int64_t furthest_ = 0;
    std::int64_t buffer_ = 0; // frames the server keeps buffered for us
    std::int64_t margin_ = 0;
    std::int64_t settled_ = 0;
    // The reach covered, with room to spare so that a server that now and
    // then writes a little further does not move the tones each time.
    std::int64_t covered_ = 0;
    std::int64_t spare_ = 0;
};

PulseTone::Stream::Stream() {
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

PulseTone::Stream::~Stream() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    Release();
    api_->time_free(retry_);
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void PulseTone::Stream::Note(const Requested &tone) {
    if (!live_.load()) return;
    const std::lock_guard lock(mutex_);
    requested_.push_back(tone);
}

void PulseTone::Stream::OnRetry(pa_mainloop_api *, pa_time_event *, const timeval *, void *self) {
    auto *s = static_cast<Stream *>(self);
    if (!s->raised_) {
        s->raised_ = true;
        RaisePriority();
    }
    s->Connect();
}

void PulseTone::Stream::Connect() {
    context_ = pa_context_new(api_, "Morse Keyer");
    if (!context_) return Drop();
    pa_context_set_state_callback(context_, OnContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) Drop();
}

void PulseTone::Stream::OnContextState(pa_context *context, void *self) {
    auto *s = static_cast<Stream *>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: s->OpenStream(); break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: s->Drop(); break;
    default: break;
    }
}

void PulseTone::Stream::OpenStream() {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, Rate, 1};
    stream_ = pa_stream_new(context_, "Morse tone", &format, nullptr);
    if (!stream_) return Drop();
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_write_callback(stream_, OnWrite, this);
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(pa_usec_to_bytes(BufferUs, &format));
    // No prebuffering: should the buffer ever run dry, the server plays
    // silence and keeps counting, so every frame keeps its moment.
    attr.prebuf = 0;
    attr.minreq = std::uint32_t(pa_usec_to_bytes(RequestUs, &format));
    attr.fragsize = std::uint32_t(-1);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0)
        Drop();
}

void PulseTone::Stream::OnStreamState(pa_stream *stream, void *self) {
    auto *s = static_cast<Stream *>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY: {
        const pa_buffer_attr *granted = pa_stream_get_buffer_attr(stream);
        s->buffer_ = std::int64_t(granted->tlength / FrameBytes);
        s->margin_ = s->renderer_.RampFrames() / 2 + NsToFrames(NsPerMs);
        s->spare_ = NsToFrames(12 * NsPerMs);
        s->anchored_ = false;
        s->live_.store(true);
        break;
    }
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: s->Drop(); break;
    default: break;
    }
}

void PulseTone::Stream::OnWrite(pa_stream *, std::size_t bytes, void *self) {
    static_cast<Stream *>(self)->Fill(bytes);
}

void PulseTone::Stream::Fill(std::size_t bytes) {
    if (!anchored_) {
        anchored_ = true;
        anchorNs_ = MonotonicNow();
        written_ = 0;
        furthest_ = buffer_; // the first request fills the buffer
        offset_ = furthest_ + spare_ + margin_;
        settled_ = 0;
        covered_ = 0;
        renderer_.Restart();
        drift_.Restart();
        // Tones asked for before the output ran are not played late.
        const std::lock_guard lock(mutex_);
        requested_.clear();
    }
    const MonoNs now = MonotonicNow();
    const std::int64_t before = written_ - NsToFrames(now - anchorNs_);
    PlaceRequested();
    // Moving the tones between two of them changes one gap (a little, but
    // for the first time, when the server has settled); moving them while
    // one sounds would change its length.
    if (renderer_.Idle()) {
        settled_ += drift_.TakeCorrection();
        if (drift_.Reach() > covered_) covered_ = drift_.Reach() + spare_;
        offset_ = (drift_.Settled() ? settled_ + covered_ : furthest_ + spare_) + margin_;
    }
    Write(bytes);
    const std::int64_t after = written_ - NsToFrames(now - anchorNs_);
    furthest_ = std::max(furthest_, after);
    drift_.Observe(now, before, after);
}

void PulseTone::Stream::Write(std::size_t bytes) {
    while (bytes >= FrameBytes) {
        void *data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data) return;
        size = std::min(size, bytes) / FrameBytes * FrameBytes;
        renderer_.Render(written_, std::span(static_cast<float *>(data), size / FrameBytes));
        if (pa_stream_write(stream_, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        written_ += std::int64_t(size / FrameBytes);
        bytes -= size;
    }
}

void PulseTone::Stream::PlaceRequested() {
    std::vector<Requested> placing;
    {
        const std::lock_guard lock(mutex_);
        placing.swap(requested_);
    }
    for (const Requested &r : placing) {
        renderer_.Add(NsToFrames(r.at - anchorNs_) + offset_, NsToFrames(MonoNs{r.ms} * NsPerMs),
                      r.hz);
    }
}

void PulseTone::Stream::Release() {
    live_.store(false);
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
}

// The server went away or never answered: try again a little later.
void PulseTone::Stream::Drop() {
    Release();
    timeval at{};
    pa_gettimeofday(&at);
    pa_timeval_add(&at, RetryUs);
    api_->time_restart(retry_, &at);
}

PulseTone::PulseTone() : stream_(std::make_unique<Stream>()) {}
PulseTone::~PulseTone() = default;

// The output's whole delay, about: the buffer, the room kept beyond what
// the server reads ahead, and the rise of the tone.
constexpr MonoNs OutputDelayNs = 55 * NsPerMs;

void PulseTone::Play(MonoNs at, std::uint32_t ms, std::uint32_t hz) {
    if (ms == 0) return;
    stream_->Note({at - OutputDelayNs, hz, ms});
}

MonoNs PulseTone::Lead() const { return OutputDelayNs + 5 * NsPerMs; }

} // namespace platform::linux_backend
