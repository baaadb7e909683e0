// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/PulseTone.h"

#include <algorithm>
#include <atomic>

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include "platform/linux/ClockReports.h"
#include "platform/linux/LatencyProbe.h"
#include "platform/linux/PulseConnection.h"
#include "platform/linux/ToneLead.h"
#include "platform/linux/ToneStream.h"
#include "platform/linux/ToneWriter.h"

namespace platform::linux_backend {

namespace {
// Silence after which the output closes.
constexpr MonoNs IdleNs = 2000 * NsPerMs;
} // namespace

// The output stream: opened for a send (or the probe) and closed once
// idle, on the connection, from its parts: the latency it needs, the
// card's clock from the server's reports, and the writer of the tones.
struct PulseTone::Stream final : PulseConnection::Owner, ClockReports::Owner {
    Stream() { connection_.Start(); }
    ~Stream() { connection_.Stop(); }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    void Play(const Requested &tone);
    void Wake();
    void Withdraw(MonoNs from);
    void SetVolume(int percent);
    MonoNs Lead() const { return lead_.load(); }

  private:
    // Everything below runs under the loop's lock.
    void Connected(pa_context *context) override;
    void Losing() override;
    void Reported(MonoNs now) override;
    void OpenOutput();
    void Probe();
    void CloseOutput();
    void Fill(std::size_t bytes);
    void Place();
    void Tick();
    void Publish();
    const SinkClock &Clock() const { return reports_.Clock(); }

    static void OnTick(pa_mainloop_api *, pa_time_event *, const timeval *, void *self);
    static void OnStreamState(pa_stream *stream, void *self);
    static void OnWritable(pa_stream *, std::size_t bytes, void *self);
    static void OnUnderflow(pa_stream *, void *self);

    // Read without the lock.
    std::atomic<MonoNs> lead_{ToneLead::Silent};
    // The stream's own level, of the tone as written; the server's and
    // the sink's come on top.
    std::atomic<int> volume_{100};
    pa_cvolume Volume() const;

    PulseConnection connection_{*this};
    pa_stream *stream_ = nullptr;
    pa_time_event *tick_ = nullptr;
    MonoNs openedAt_ = 0;
    MonoNs tickDue_ = 0;
    // Until the send has been silent this long, the output stays open.
    MonoNs busyUntil_ = 0;

    ToneLead leadPolicy_;
    LatencyProbe probe_;
    ClockReports reports_{*this};
    ToneWriter writer_{reports_.Clock()};
};

void PulseTone::Stream::Play(const Requested &tone) {
    if (tone.length <= tone.length.zero() || !connection_.Connected()) return;
    const PulseConnection::Lock lock(connection_);
    if (!connection_.Connected()) return;
    if (!stream_) OpenOutput();
    probe_.Sending();
    leadPolicy_.Handed(tone.at - MonotonicNow());
    // An output that could not open drops the tone, as a missing server
    // does: the parts start afresh with the next output.
    if (stream_) writer_.Hand(tone);
    busyUntil_ = std::max(busyUntil_, tone.at + NsOf(tone.length));
    if (Clock().Known()) Place();
}

void PulseTone::Stream::Wake() {
    if (!connection_.Connected()) return;
    const PulseConnection::Lock lock(connection_);
    if (!connection_.Connected()) return;
    if (!stream_) OpenOutput();
    probe_.Sending();
    busyUntil_ = std::max(busyUntil_, MonotonicNow());
}

void PulseTone::Stream::Withdraw(MonoNs from) {
    if (!connection_.Connected()) return;
    const PulseConnection::Lock lock(connection_);
    writer_.Withdraw(stream_, from);
}

pa_cvolume PulseTone::Stream::Volume() const {
    pa_cvolume volume;
    pa_cvolume_set(&volume, tone_stream::Format.channels,
                   pa_sw_volume_from_linear(volume_.load() / 100.0));
    return volume;
}

void PulseTone::Stream::SetVolume(int percent) {
    volume_.store(percent);
    if (!connection_.Connected()) return;
    const PulseConnection::Lock lock(connection_);
    // An output not open yet takes it as it opens.
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    const pa_cvolume volume = Volume();
    if (pa_operation *o = pa_context_set_sink_input_volume(
            connection_.Context(), pa_stream_get_index(stream_), &volume, nullptr, nullptr))
        pa_operation_unref(o);
}

void PulseTone::Stream::Connected(pa_context *context) {
    tick_ = pa_context_rttime_new(context, PA_USEC_INVALID, OnTick, this);
    reports_.Attach(connection_.Api(), context);
    Probe();
    Publish();
}

void PulseTone::Stream::Losing() {
    CloseOutput();
    if (tick_) connection_.Api()->time_free(tick_);
    tick_ = nullptr;
    reports_.Detach();
    Publish();
}

void PulseTone::Stream::OpenOutput() {
    stream_ = pa_stream_new(connection_.Context(), "Morse tone", &tone_stream::Format, nullptr);
    if (!stream_) return connection_.Drop();
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_write_callback(stream_, OnWritable, this);
    pa_stream_set_underflow_callback(stream_, OnUnderflow, this);
    const pa_buffer_attr attr = probe_.BufferAttr();
    openedAt_ = MonotonicNow();
    leadPolicy_.Opened(probe_.Opened());
    const pa_cvolume volume = Volume();
    if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, &volume,
                                   nullptr) < 0)
        return connection_.Drop();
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
    if (stream_) probe_.Probe();
}

void PulseTone::Stream::OnStreamState(pa_stream *stream, void *self) {
    auto *s = static_cast<Stream *>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        s->reports_.Ready(s->stream_);
        s->tickDue_ = MonotonicNow() + ClockReports::ReportEveryNs;
        pa_context_rttime_restart(s->connection_.Context(), s->tick_,
                                  pa_rtclock_now() + ClockReports::ReportEveryNs / 1000);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: s->connection_.Drop(); break;
    default: break;
    }
}

void PulseTone::Stream::OnWritable(pa_stream *, std::size_t bytes, void *self) {
    static_cast<Stream *>(self)->Fill(bytes);
}

void PulseTone::Stream::Fill(std::size_t bytes) {
    if (!writer_.Fill(stream_, bytes)) return;
    if (!Clock().Known()) {
        // The server asks for more once it plays: the moment to learn its
        // clock, before the tones waiting for it are overtaken.
        reports_.Ask();
        return;
    }
    leadPolicy_.Opened(probe_.Wrote(Clock().MomentOf(writer_.Written()) - MonotonicNow()));
    Publish();
}

void PulseTone::Stream::OnUnderflow(pa_stream *, void *self) {
    auto *s = static_cast<Stream *>(self);
    // While it starts, the server gets only a little at a time.
    if (!s->Clock().Known()) return;
    // Some servers go on counting frames through the silence, others
    // resume where they stopped, later: learn the card's place again.
    qCInfo(tone_stream::toneTiming,
           "the sound server ran out of sound at %lld ns: tones written may sound late",
           static_cast<long long>(MonotonicNow()));
    s->reports_.Shifted();
    if (s->probe_.Grow()) {
        const pa_buffer_attr attr = s->probe_.BufferAttr();
        if (pa_operation *op = pa_stream_set_buffer_attr(s->stream_, &attr, nullptr, nullptr))
            pa_operation_unref(op);
    }
}

void PulseTone::Stream::Reported(MonoNs now) {
    const ClockReports::Learned learned = reports_.Learn(now);
    if (!learned.taken) return;
    if (learned.stalled > 0) leadPolicy_.Stalled(learned.stalled);
    if (learned.settled) {
        // Until the frames written before it, a tone could not be heard.
        leadPolicy_.OpeningTook(Clock().MomentOf(writer_.Written()) - openedAt_);
        Place();
        // What the server asked for meanwhile, with the tones in it.
        Fill(pa_stream_writable_size(stream_));
    }
    reports_.AskNext(now);
    Publish();
}

void PulseTone::Stream::Place() {
    if (const MonoNs late = writer_.Place(); late > 0) leadPolicy_.Missed(late);
    Publish();
}

void PulseTone::Stream::OnTick(pa_mainloop_api *, pa_time_event *, const timeval *, void *self) {
    static_cast<Stream *>(self)->Tick();
}

void PulseTone::Stream::Tick() {
    const MonoNs now = MonotonicNow();
    if (!stream_) return;
    if (Clock().Known() && now - tickDue_ > ClockReports::StallNs)
        leadPolicy_.Stalled(now - tickDue_);
    reports_.Ask();
    // A probe that learns nothing gives up as an idle output does.
    const bool done =
        probe_.Probing() && (probe_.Probed(Clock().Known()) || now > openedAt_ + IdleNs);
    if (writer_.Idle() && (done || (!probe_.Probing() && now > busyUntil_ + IdleNs))) {
        CloseOutput();
    } else {
        tickDue_ = now + ClockReports::ReportEveryNs;
        pa_context_rttime_restart(connection_.Context(), tick_,
                                  pa_rtclock_now() + ClockReports::ReportEveryNs / 1000);
    }
    Publish();
}

// After a send: the server and the card may rest. Every part starts afresh
// with the next output; what the lead learned of this one half stays.
void PulseTone::Stream::CloseOutput() {
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    probe_.Restart();
    reports_.Restart();
    writer_.Restart();
    leadPolicy_.Rest();
    if (tick_) connection_.Api()->time_restart(tick_, nullptr);
}

void PulseTone::Stream::Publish() {
    if (!connection_.Connected())
        lead_.store(ToneLead::Silent);
    else
        lead_.store(stream_ && Clock().Known() ? leadPolicy_.Open() : leadPolicy_.Waking());
}

PulseTone::PulseTone() : stream_(std::make_unique<Stream>()) {}
PulseTone::~PulseTone() = default;

void PulseTone::Play(MonoNs at, std::chrono::microseconds length, std::uint32_t hz) {
    stream_->Play({at, length, hz});
}

void PulseTone::SetVolume(int percent) { stream_->SetVolume(percent); }

MonoNs PulseTone::Lead() const { return stream_->Lead(); }

void PulseTone::Wake() { stream_->Wake(); }

void PulseTone::Withdraw(MonoNs from) { stream_->Withdraw(from); }

} // namespace platform::linux_backend
