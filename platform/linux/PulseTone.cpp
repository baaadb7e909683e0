// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/PulseTone.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <span>
#include <vector>

#include <QLoggingCategory>
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include "platform/linux/SinkClock.h"
#include "platform/linux/ToneLead.h"
#include "platform/linux/ToneRenderer.h"

namespace platform::linux_backend {

namespace {
constexpr std::uint32_t Rate = 48000;
constexpr float Amplitude = 0.5f;
constexpr std::size_t FrameBytes = sizeof(float);
constexpr pa_sample_spec Format{PA_SAMPLE_FLOAT32NE, Rate, 1};
// The latency asked for, and how much the server takes at a time: the
// longer, the fewer times it wakes, and the further ahead a tone must be
// handed over, as every frame is written before the card plays it. What
// the server holds is also all that carries the card through a stall of
// the server's own thread that takes our frames in (its card's thread runs
// on): on a busy machine those reach 150 ms, and a run dry cuts the tones
// it passes through. Each time the server still runs dry, the buffer grows
// a step for the rest of the program's run, short of the longest lead.
constexpr pa_usec_t BufferUs = 300'000;
constexpr pa_usec_t BufferStepUs = 50'000;
constexpr pa_usec_t MostBufferUs = 450'000;
constexpr pa_usec_t RequestUs = 20'000;
constexpr pa_usec_t RetryUs = 1'000'000;
// While the output is open its clock is asked for this often; a report,
// or our own timer, that comes this much late reveals a stall.
constexpr MonoNs ReportEveryNs = 40 * NsPerMs;
constexpr MonoNs StallNs = 8 * NsPerMs;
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
// Silence after which the output closes.
constexpr MonoNs IdleNs = 2000 * NsPerMs;
// What the server gets before the card's clock is known.
constexpr MonoNs StartingNs = 30 * NsPerMs;
// A tone that cannot start within this of its moment is not played.
constexpr MonoNs LatestNs = 100 * NsPerMs;
// A withdrawn tone whose rise the card plays within this of the withdrawal
// is heard whole: the frames written again must reach the server, and it
// must rewind its sink, before the card gets there; a tone begun late is a
// click and a short element.
constexpr MonoNs TakeBackNs = 40 * NsPerMs;

// Off unless asked for, as the key lines' own timing notes: a tone heard
// late, or not at all, says where and why.
Q_LOGGING_CATEGORY(toneTiming, "keyer.timing", QtWarningMsg)

struct Requested {
    MonoNs at;
    std::uint32_t ms;
    std::uint32_t hz;
};

MonoNs ClockNs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return MonoNs{ts.tv_sec} * 1000 * NsPerMs + ts.tv_nsec;
}

// The server stamps its reports with the wall clock.
MonoNs WallToMonotonic(const timeval &wall) {
    const MonoNs offset = ClockNs(CLOCK_REALTIME) - ClockNs(CLOCK_MONOTONIC);
    return (MonoNs{wall.tv_sec} * 1'000'000 + wall.tv_usec) * 1000 - offset;
}

// The audio thread runs ahead of ordinary work, so that a busy machine
// does not hold up the tones on their way to the server; behind the line
// thread, whose moments cannot wait for a write.
constexpr int AudioRank = 4;
} // namespace

struct PulseTone::Stream {
    Stream();
    ~Stream();
    void Play(const Requested &tone);
    void Wake();
    void Withdraw(MonoNs from);
    MonoNs Lead() const { return lead_.load(); }

  private:
    // Everything below runs under the loop's lock.
    void Connect();
    void OpenOutput();
    void Probe();
    bool Probed() const;
    void CloseOutput();
    void Release();
    void Drop();
    void AskClock();
    void Learn(MonoNs now);
    void Place();
    void Settle(MonoNs at);
    void Fill(std::size_t bytes);
    std::int64_t Taken() const;
    void Rewrite(ToneRenderer::Frames frames);
    void Tick();
    void Publish();
    pa_buffer_attr BufferAttr() const;

    static void OnRetry(pa_mainloop_api *, pa_time_event *, const timeval *, void *self);
    static void OnTick(pa_mainloop_api *, pa_time_event *, const timeval *, void *self);
    static void OnBurst(pa_mainloop_api *, pa_time_event *, const timeval *, void *self);
    static void OnContextState(pa_context *context, void *self);
    static void OnStreamState(pa_stream *stream, void *self);
    static void OnWritable(pa_stream *, std::size_t bytes, void *self);
    static void OnUnderflow(pa_stream *, void *self);
    static void OnReport(pa_stream *, int success, void *self);

    // Read without the lock.
    std::atomic<bool> connected_{false};
    std::atomic<MonoNs> lead_{ToneLead::Silent};

    pa_threaded_mainloop *loop_ = nullptr;
    pa_mainloop_api *api_ = nullptr;
    pa_time_event *retry_ = nullptr;
    pa_time_event *tick_ = nullptr;
    pa_time_event *burst_ = nullptr;
    bool raised_ = false;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    bool ready_ = false;
    // Open only to learn how far ahead the server takes frames, before a
    // send needs to know.
    bool probing_ = false;
    bool measured_ = false;
    MonoNs openedAt_ = 0;
    MonoNs tickDue_ = 0;
    bool asking_ = false;
    MonoNs askedAt_ = 0;
    bool bursting_ = false;
    MonoNs burstFrom_ = 0;
    MonoNs nextBurst_ = 0;
    int burstReports_ = 0;
    // Until the send has been silent this long, the output stays open.
    MonoNs busyUntil_ = 0;
    // The furthest ahead of the card that frames have been written, over
    // every output opened.
    MonoNs latency_ = 0;
    pa_usec_t bufferUs_ = BufferUs;

    SinkClock clock_{Rate};
    ToneLead leadPolicy_;
    ToneRenderer renderer_{Rate, Amplitude};
    std::vector<Requested> pending_; // handed over before the clock was known
    MonoNs lastEnd_ = 0;             // the moment the last tone placed ends
    MonoNs askedEnd_ = 0;            // the moment it was asked to end
    // Every frame of the stream goes to the server once, in order, as it
    // asks for it: the tones known by then and silence between them. The
    // server's write index is this count, so a report's read index counts
    // the same frames.
    std::int64_t written_ = 0;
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

void PulseTone::Stream::Play(const Requested &tone) {
    if (tone.ms == 0 || !connected_.load()) return;
    pa_threaded_mainloop_lock(loop_);
    if (connected_.load()) {
        if (!stream_) OpenOutput();
        probing_ = false;
        leadPolicy_.Handed(tone.at - MonotonicNow());
        pending_.push_back(tone);
        busyUntil_ = std::max(busyUntil_, tone.at + MonoNs{tone.ms} * NsPerMs);
        if (clock_.Known()) Place();
    }
    pa_threaded_mainloop_unlock(loop_);
}

void PulseTone::Stream::Wake() {
    if (!connected_.load()) return;
    pa_threaded_mainloop_lock(loop_);
    if (connected_.load()) {
        if (!stream_) OpenOutput();
        probing_ = false;
        busyUntil_ = std::max(busyUntil_, MonotonicNow());
    }
    pa_threaded_mainloop_unlock(loop_);
}

void PulseTone::Stream::Withdraw(MonoNs from) {
    if (!connected_.load()) return;
    pa_threaded_mainloop_lock(loop_);
    std::erase_if(pending_, [from](const Requested &t) { return t.at > from; });
    if (stream_ && clock_.Known()) {
        const std::int64_t taken = Taken();
        const auto again = renderer_.Withdraw(clock_.FrameAt(from),
                                              clock_.FrameAt(MonotonicNow() + TakeBackNs), taken);
        if (again.first < taken)
            qCInfo(toneTiming,
                   "withdrawn tones from %lld ns to %lld ns were with the sink already: heard "
                   "unless it rewinds",
                   static_cast<long long>(clock_.MomentOf(again.first)),
                   static_cast<long long>(clock_.MomentOf(taken)));
        Rewrite(again);
    }
    pa_threaded_mainloop_unlock(loop_);
}

// The frames the sink has taken from the stream by now (all written, when
// the server has not said): a sink that never rewinds plays them as they
// were written.
std::int64_t PulseTone::Stream::Taken() const {
    const pa_timing_info *info = pa_stream_get_timing_info(stream_);
    if (!info || info->read_index_corrupt) return written_;
    const std::int64_t since = NsToFrames(MonotonicNow() - WallToMonotonic(info->timestamp), Rate);
    return std::min(written_, info->read_index / std::int64_t{FrameBytes} + since);
}

// Frames the server has but the card has not played yet, written again
// over what they held; the stream then goes on from where it was, so the
// server still gets every frame after these once, in order. A server that
// rewinds its sink takes them even where the sink has them already.
void PulseTone::Stream::Rewrite(ToneRenderer::Frames frames) {
    std::int64_t seek = frames.first - written_;
    for (std::int64_t at = frames.first; at < frames.last;) {
        void *data = nullptr;
        std::size_t size = std::size_t(frames.last - at) * FrameBytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || size < FrameBytes) return;
        const std::span<float> out(static_cast<float *>(data), size / FrameBytes);
        renderer_.Render(at, out);
        if (pa_stream_write(stream_, data, out.size() * FrameBytes, nullptr,
                            seek * std::int64_t{FrameBytes}, PA_SEEK_RELATIVE) < 0)
            return;
        seek = 0;
        at += std::int64_t(out.size());
    }
}

void PulseTone::Stream::OnRetry(pa_mainloop_api *, pa_time_event *, const timeval *, void *self) {
    auto *s = static_cast<Stream *>(self);
    if (!s->raised_) {
        s->raised_ = true;
        RunAheadOfOrdinaryWork(AudioRank);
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
    case PA_CONTEXT_READY:
        s->tick_ = pa_context_rttime_new(context, PA_USEC_INVALID, OnTick, s);
        s->burst_ = pa_context_rttime_new(context, PA_USEC_INVALID, OnBurst, s);
        s->connected_.store(true);
        s->Probe();
        s->Publish();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: s->Drop(); break;
    default: break;
    }
}

void PulseTone::Stream::OpenOutput() {
    stream_ = pa_stream_new(context_, "Morse tone", &Format, nullptr);
    if (!stream_) return Drop();
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_write_callback(stream_, OnWritable, this);
    pa_stream_set_underflow_callback(stream_, OnUnderflow, this);
    const pa_buffer_attr attr = BufferAttr();
    openedAt_ = MonotonicNow();
    ready_ = false;
    measured_ = false;
    bursting_ = false;
    nextBurst_ = 0;
    clock_.Restart();
    renderer_.Restart();
    pending_.clear();
    written_ = 0;
    // Before the first report, the buffer asked for is the best guess of
    // how far ahead the frames will go; a lead that grew only once tones
    // flow would stretch the pauses of the first send.
    latency_ = std::max(latency_, MonoNs(bufferUs_) * 1000);
    leadPolicy_.Opened(latency_);
    lastEnd_ = 0;
    askedEnd_ = 0;
    if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0)
        return Drop();
    Publish();
}

pa_buffer_attr PulseTone::Stream::BufferAttr() const {
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(pa_usec_to_bytes(bufferUs_, &Format));
    // No prebuffering: the stream plays from the first frame written.
    attr.prebuf = 0;
    attr.minreq = std::uint32_t(pa_usec_to_bytes(RequestUs, &Format));
    attr.fragsize = std::uint32_t(-1);
    return attr;
}

void PulseTone::Stream::OnStreamState(pa_stream *stream, void *self) {
    auto *s = static_cast<Stream *>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        s->ready_ = true;
        s->AskClock();
        s->tickDue_ = MonotonicNow() + ReportEveryNs;
        pa_context_rttime_restart(s->context_, s->tick_, pa_rtclock_now() + ReportEveryNs / 1000);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: s->Drop(); break;
    default: break;
    }
}

void PulseTone::Stream::OnWritable(pa_stream *, std::size_t bytes, void *self) {
    static_cast<Stream *>(self)->Fill(bytes);
}

// What the server asks for, whole: the tones placed so far, silence
// around them. A frame written is never written again.
void PulseTone::Stream::Fill(std::size_t bytes) {
    std::int64_t frames = std::int64_t(bytes / FrameBytes);
    // Until the card's clock is known, only a little at each request, enough
    // to keep the server going: what goes before it is silence that every
    // tone must wait out.
    if (!clock_.Known()) frames = std::min(frames, NsToFrames(StartingNs, Rate));
    while (frames > 0) {
        void *data = nullptr;
        std::size_t size = std::size_t(frames) * FrameBytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || size < FrameBytes) return;
        const std::span<float> out(static_cast<float *>(data), size / FrameBytes);
        renderer_.Render(written_, out);
        if (pa_stream_write(stream_, data, out.size() * FrameBytes, nullptr, 0, PA_SEEK_RELATIVE) <
            0)
            return;
        written_ += std::int64_t(out.size());
        frames -= std::int64_t(out.size());
    }
    renderer_.Forget(written_);
    if (clock_.Known()) renderer_.Played(clock_.FrameAt(MonotonicNow()));
    if (!clock_.Known()) {
        // The server asks for more once it plays: the moment to learn its
        // clock, before the tones waiting for it are overtaken.
        AskClock();
        return;
    }
    latency_ = std::max(latency_, clock_.MomentOf(written_) - MonotonicNow());
    measured_ = true;
    leadPolicy_.Opened(latency_);
    Publish();
}

// A sink may hold far more than its server asks of a stream (a pipe, a
// wireless headset), and every frame the server has is written before a
// tone can be placed in it: the first send's tones would come late, or its
// pauses stretch as the lead grows to match. So the output opens once as
// soon as the server answers, silent, for as long as it takes to learn
// that; the first send then starts with the lead its sink needs.
void PulseTone::Stream::Probe() {
    if (stream_) return;
    OpenOutput();
    probing_ = stream_ != nullptr;
}

// The probe has what it opened for: the card's clock and how far ahead of
// it the server took the frames it asked for.
bool PulseTone::Stream::Probed() const { return clock_.Known() && measured_; }

void PulseTone::Stream::OnUnderflow(pa_stream *, void *self) {
    auto *s = static_cast<Stream *>(self);
    // While it starts, the server gets only a little at a time.
    if (!s->clock_.Known()) return;
    // Some servers go on counting frames through the silence, others
    // resume where they stopped, later: learn the card's place again.
    qCInfo(toneTiming, "the sound server ran out of sound at %lld ns: tones written may sound late",
           static_cast<long long>(MonotonicNow()));
    s->clock_.Shifted();
    s->bursting_ = false;
    s->nextBurst_ = 0;
    s->AskClock();
    if (s->bufferUs_ < MostBufferUs) {
        s->bufferUs_ = std::min(MostBufferUs, s->bufferUs_ + BufferStepUs);
        const pa_buffer_attr attr = s->BufferAttr();
        if (pa_operation *op = pa_stream_set_buffer_attr(s->stream_, &attr, nullptr, nullptr))
            pa_operation_unref(op);
    }
}

void PulseTone::Stream::AskClock() {
    if (asking_ || !ready_) return;
    if (pa_operation *op = pa_stream_update_timing_info(stream_, OnReport, this)) {
        pa_operation_unref(op);
        asking_ = true;
        askedAt_ = MonotonicNow();
    }
}

void PulseTone::Stream::OnReport(pa_stream *, int success, void *self) {
    auto *s = static_cast<Stream *>(self);
    s->asking_ = false;
    if (success && s->stream_) s->Learn(MonotonicNow());
}

void PulseTone::Stream::Learn(MonoNs now) {
    const pa_timing_info *info = pa_stream_get_timing_info(stream_);
    if (!info || info->read_index_corrupt) return AskClock();
    // The card plays, at the moment stamped, what was taken from our buffer
    // its own latency ago.
    const MonoNs sinkNs = MonoNs(info->sink_usec) * 1000;
    if (!clock_.Report({WallToMonotonic(info->timestamp),
                        info->read_index / std::int64_t{FrameBytes}, sinkNs, info->playing != 0}))
        return; // not playing yet: the server asks for frames once it does
    if (bursting_) {
        ++burstReports_;
        if ((clock_.Moved() && burstReports_ > 1) || now - burstFrom_ > BurstNs) bursting_ = false;
    } else if (now >= nextBurst_) {
        bursting_ = true;
        burstFrom_ = now;
        burstReports_ = 1;
        nextBurst_ = now + SinkClock::WindowNs;
    }
    if (clock_.Known()) {
        if (now - askedAt_ > StallNs) leadPolicy_.Stalled(now - askedAt_);
        // Enough reports again after a shift: the next gap takes it up.
    } else if (clock_.Ready() && !bursting_) {
        clock_.Settle();
        // Until the frames written before it, a tone could not be heard.
        leadPolicy_.OpeningTook(clock_.MomentOf(written_) - openedAt_);
        Place();
        // What the server asked for meanwhile, with the tones in it.
        Fill(pa_stream_writable_size(stream_));
    }
    // The first few back to back, to learn the clock at once.
    if (bursting_ && now - burstFrom_ > BackToBackNs)
        pa_context_rttime_restart(context_, burst_, pa_rtclock_now() + BurstStepUs);
    else if (bursting_ || !clock_.Ready())
        AskClock();
    Publish();
}

// A mapping that jumps once known says the card is not where the tones
// written so far were placed for: those still to come sound that much off.
void PulseTone::Stream::Settle(MonoNs at) {
    const std::int64_t before = clock_.FrameAt(at);
    if (!clock_.Settle(at)) return;
    const double ms = double(clock_.FrameAt(at) - before) * 1000.0 / Rate;
    qCInfo(toneTiming,
           "the sound card's clock moved by %.3f ms before the tone at %lld ns: tones written "
           "before may sound that much %s",
           ms, static_cast<long long>(at), ms > 0 ? "early" : "late");
}

// Tones go in the order handed over, each at its frames, unless those have
// gone to the server already: then as soon after as it can, whole.
void PulseTone::Stream::Place() {
    const std::int64_t half = renderer_.RampFrames() / 2;
    MonoNs latest = 0;
    for (const Requested &tone : pending_) {
        // The mapping moves only in a gap: a tone that touches the one
        // before keeps its frames with it.
        if (tone.at > lastEnd_) Settle(tone.at);
        const std::int64_t asked = clock_.FrameAt(tone.at);
        const MonoNs late = clock_.MomentOf(written_ + half) - tone.at;
        latest = std::max(latest, late);
        if (late > LatestNs) {
            qCInfo(toneTiming,
                   "a tone not played at %lld ns: it came %.3f ms too late for the sound",
                   static_cast<long long>(tone.at), double(late) / NsPerMs);
            continue;
        }
        if (late > 0)
            qCInfo(toneTiming, "a tone late by %.3f ms at %lld ns: it came too late for the sound",
                   double(late) / NsPerMs, static_cast<long long>(tone.at));
        const auto span = renderer_.AddAfter(asked, NsToFrames(MonoNs{tone.ms} * NsPerMs, Rate),
                                             tone.hz, NsToFrames(tone.at - askedEnd_, Rate));
        askedEnd_ = tone.at + MonoNs{tone.ms} * NsPerMs;
        lastEnd_ = std::max(askedEnd_, clock_.MomentOf(span.last - half));
    }
    pending_.clear();
    if (latest > 0) leadPolicy_.Missed(latest);
    Publish();
}

void PulseTone::Stream::OnTick(pa_mainloop_api *, pa_time_event *, const timeval *, void *self) {
    static_cast<Stream *>(self)->Tick();
}

void PulseTone::Stream::OnBurst(pa_mainloop_api *, pa_time_event *, const timeval *, void *self) {
    auto *s = static_cast<Stream *>(self);
    if (s->stream_ && s->bursting_) s->AskClock();
}

void PulseTone::Stream::Tick() {
    const MonoNs now = MonotonicNow();
    if (!stream_) return;
    if (clock_.Known() && now - tickDue_ > StallNs) leadPolicy_.Stalled(now - tickDue_);
    AskClock();
    const bool idle = pending_.empty() && renderer_.Idle();
    // A probe that learns nothing gives up as an idle output does.
    const bool done = probing_ && (Probed() || now > openedAt_ + IdleNs);
    if (idle && (done || (!probing_ && now > busyUntil_ + IdleNs))) {
        CloseOutput();
    } else {
        tickDue_ = now + ReportEveryNs;
        pa_context_rttime_restart(context_, tick_, pa_rtclock_now() + ReportEveryNs / 1000);
    }
    Publish();
}

// After a send: the server and the card may rest.
void PulseTone::Stream::CloseOutput() {
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    ready_ = false;
    probing_ = false;
    asking_ = false;
    bursting_ = false;
    nextBurst_ = 0;
    clock_.Restart();
    renderer_.Restart();
    pending_.clear();
    written_ = 0;
    leadPolicy_.Rest();
    if (tick_) api_->time_restart(tick_, nullptr);
    if (burst_) api_->time_restart(burst_, nullptr);
}

void PulseTone::Stream::Publish() {
    if (!connected_.load())
        lead_.store(ToneLead::Silent);
    else
        lead_.store(stream_ && clock_.Known() ? leadPolicy_.Open() : leadPolicy_.Waking());
}

void PulseTone::Stream::Release() {
    connected_.store(false);
    CloseOutput();
    for (pa_time_event **timer : {&tick_, &burst_}) {
        if (*timer) api_->time_free(*timer);
        *timer = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    Publish();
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

void PulseTone::Play(MonoNs at, std::uint32_t ms, std::uint32_t hz) { stream_->Play({at, ms, hz}); }

MonoNs PulseTone::Lead() const { return stream_->Lead(); }

void PulseTone::Wake() { stream_->Wake(); }

void PulseTone::Withdraw(MonoNs from) { stream_->Withdraw(from); }

} // namespace platform::linux_backend
