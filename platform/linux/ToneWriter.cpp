// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ToneWriter.h"

#include <algorithm>
#include <span>

#include <pulse/pulseaudio.h>

#include "platform/linux/ToneStream.h"

namespace platform::linux_backend {

namespace {
using tone_stream::FrameBytes;
using tone_stream::Rate;
using tone_stream::toneTiming;

constexpr float Amplitude = 0.5f;
// What the server gets before the card's clock is known.
constexpr MonoNs StartingNs = 30 * NsPerMs;
// A tone that cannot start within this of its moment is not played.
constexpr MonoNs LatestNs = 100 * NsPerMs;
// A withdrawn tone whose rise the card plays within this of the withdrawal
// is heard whole: the frames written again must reach the server, and it
// must rewind its sink, before the card gets there; a tone begun late is a
// click and a short element.
constexpr MonoNs TakeBackNs = 40 * NsPerMs;
} // namespace

ToneWriter::ToneWriter(SinkClock &clock) : clock_(clock), renderer_(Rate, Amplitude) {}

// Frames first .. last - 1, rendered into the server's buffer, the first
// of them `seek` frames from where the stream goes on; how many it took.
std::int64_t ToneWriter::Write(pa_stream *stream, std::int64_t first, std::int64_t last,
                               std::int64_t seek) {
    std::int64_t at = first;
    while (at < last) {
        void *data = nullptr;
        std::size_t size = std::size_t(last - at) * FrameBytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || size < FrameBytes) break;
        const std::span<float> out(static_cast<float *>(data), size / FrameBytes);
        renderer_.Render(at, out);
        if (pa_stream_write(stream, data, out.size() * FrameBytes, nullptr,
                            seek * std::int64_t{FrameBytes}, PA_SEEK_RELATIVE) < 0)
            break;
        seek = 0;
        at += std::int64_t(out.size());
    }
    return at - first;
}

// What the server asks for, whole: the tones placed so far, silence
// around them. A frame written is never written again.
bool ToneWriter::Fill(pa_stream *stream, std::size_t bytes) {
    std::int64_t frames = std::int64_t(bytes / FrameBytes);
    // Until the card's clock is known, only a little at each request, enough
    // to keep the server going: what goes before it is silence that every
    // tone must wait out.
    if (!clock_.Known()) frames = std::min(frames, NsToFrames(StartingNs, Rate));
    const std::int64_t wrote = Write(stream, written_, written_ + frames, 0);
    written_ += wrote;
    if (wrote < frames) return false;
    renderer_.Forget(written_);
    if (clock_.Known()) renderer_.Played(clock_.FrameAt(MonotonicNow()));
    return true;
}

void ToneWriter::Withdraw(pa_stream *stream, MonoNs from) {
    std::erase_if(pending_, [from](const Requested &t) { return t.at > from; });
    if (!stream || !clock_.Known()) return;
    const std::int64_t taken = Taken(stream);
    const auto again = renderer_.Withdraw(clock_.FrameAt(from),
                                          clock_.FrameAt(MonotonicNow() + TakeBackNs), taken);
    if (again.first < taken)
        qCInfo(toneTiming,
               "withdrawn tones from %lld ns to %lld ns were with the sink already: heard "
               "unless it rewinds",
               static_cast<long long>(clock_.MomentOf(again.first)),
               static_cast<long long>(clock_.MomentOf(taken)));
    // Frames the server has but the card has not played yet, written again
    // over what they held; the stream then goes on from where it was, so the
    // server still gets every frame after these once, in order. A server that
    // rewinds its sink takes them even where the sink has them already.
    Write(stream, again.first, again.last, again.first - written_);
}

// The frames the sink has taken from the stream by now (all written, when
// the server has not said): a sink that never rewinds plays them as they
// were written.
std::int64_t ToneWriter::Taken(pa_stream *stream) const {
    const pa_timing_info *info = pa_stream_get_timing_info(stream);
    if (!info || info->read_index_corrupt) return written_;
    const std::int64_t since =
        NsToFrames(MonotonicNow() - tone_stream::WallToMonotonic(info->timestamp), Rate);
    return std::min(written_, info->read_index / std::int64_t{FrameBytes} + since);
}

// A mapping that jumps once known says the card is not where the tones
// written so far were placed for: those still to come sound that much off.
void ToneWriter::Settle(MonoNs at) {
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
MonoNs ToneWriter::Place() {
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
        const auto span = renderer_.AddAfter(asked, NsToFrames(NsOf(tone.length), Rate), tone.hz,
                                             NsToFrames(tone.at - askedEnd_, Rate));
        askedEnd_ = tone.at + NsOf(tone.length);
        lastEnd_ = std::max(askedEnd_, clock_.MomentOf(span.last - half));
    }
    pending_.clear();
    return latest;
}

void ToneWriter::Restart() {
    renderer_.Restart();
    pending_.clear();
    lastEnd_ = 0;
    askedEnd_ = 0;
    written_ = 0;
}

} // namespace platform::linux_backend
