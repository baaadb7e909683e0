// SPDX-License-Identifier: GPL-3.0-or-later
// Records the test sink "keyer" as PipeWire's own graph hands it on, each
// cycle's frames put where the graph's position says they lie, and the
// recording placed on the monotonic clock by the moment the cycle's driver
// started it, less the delay the graph reports to the sink. PipeWire's
// PulseAudio server reports neither for a monitor, so this is the reference
// that the PulseAudio-protocol recorder is checked against there:
//   pw_sink_record RECORDING
// Until SIGTERM or SIGINT; writes what sink_record writes (mono 32-bit float
// frames at 48 kHz and RECORDING.start) and, to the standard error, how far
// the cycles' placements of the first frame spread, how late after its start
// each cycle reached the recorder, and which frames of cycles the recorder
// missed (put back as silence).
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

namespace {
constexpr std::uint32_t Rate = 48000;

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Missed {
    std::size_t from, frames;
};

struct Recording {
    pw_main_loop *loop = nullptr;
    pw_stream *stream = nullptr;
    std::vector<float> samples;
    // Per cycle: where it places frame 0 on the monotonic clock.
    std::vector<std::int64_t> firsts;
    bool started = false;
    std::uint64_t originTicks = 0;
    std::vector<Missed> missed;
    std::size_t jumps = 0;
    // How long after the cycle began it reached the recorder: a cycle the
    // recorder takes up more than a cycle late is one it can lose.
    std::int64_t latestNs = 0;
    std::size_t lateCycles = 0;
};

void OnProcess(void *data) {
    auto *r = static_cast<Recording *>(data);
    const std::int64_t arrived = MonotonicNs();
    pw_buffer *b = pw_stream_dequeue_buffer(r->stream);
    if (!b) return;
    const spa_data &d = b->buffer->datas[0];
    const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
    const std::uint32_t bytes = std::min(d.chunk->size, d.maxsize - offset);
    const std::size_t frames = bytes / sizeof(float);
    pw_time t{};
    if (pw_stream_get_time_n(r->stream, &t, sizeof t) == 0 && t.rate.denom) {
        // The graph's position counts every frame its driver has played, so
        // a cycle the recorder was too late for (its wake-up came after the
        // next cycle's) leaves a gap in the positions, not a cycle less:
        // counting callbacks would pull every later frame a cycle early.
        if (!r->started) {
            r->started = true;
            r->originTicks = t.ticks;
        }
        const auto framesOf = [&](std::uint64_t ticks) {
            return std::size_t(ticks * Rate * std::uint64_t(t.rate.num) / t.rate.denom);
        };
        std::size_t due = framesOf(t.ticks - r->originTicks);
        // A position that went back, or leapt far ahead, is another driver's
        // (the graph changed drivers): the recording goes on where it was.
        if (t.ticks < r->originTicks || due < r->samples.size() ||
            due > r->samples.size() + 10 * Rate) {
            ++r->jumps;
            r->originTicks = t.ticks - std::uint64_t(r->samples.size()) * t.rate.denom /
                                           (std::uint64_t(Rate) * t.rate.num);
            due = framesOf(t.ticks - r->originTicks);
        }
        if (due > r->samples.size()) {
            r->missed.push_back({r->samples.size(), due - r->samples.size()});
            r->samples.resize(due, 0.0f);
        }
        const std::int64_t delayNs =
            t.delay * std::int64_t(t.rate.num) * 1'000'000'000 / std::int64_t(t.rate.denom);
        r->firsts.push_back(t.now - delayNs - std::int64_t(due) * 1'000'000'000 / Rate);
        const std::int64_t lateNs = arrived - t.now;
        r->latestNs = std::max(r->latestNs, lateNs);
        if (frames && lateNs > std::int64_t(frames) * 1'000'000'000 / Rate) ++r->lateCycles;
    }
    if (d.data) {
        const auto *from = static_cast<const float *>(SPA_PTROFF(d.data, offset, void));
        r->samples.insert(r->samples.end(), from, from + frames);
    } else {
        r->samples.insert(r->samples.end(), frames, 0.0f);
    }
    pw_stream_queue_buffer(r->stream, b);
}

void OnSignal(void *data, int) { pw_main_loop_quit(static_cast<Recording *>(data)->loop); }
} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pw_sink_record RECORDING\n");
        return 2;
    }
    pw_init(&argc, &argv);
    Recording r;
    // Ten minutes, so that the graph's thread does not copy it as it grows.
    r.samples.reserve(std::size_t(Rate) * 600);
    r.firsts.reserve(std::size_t(Rate) * 600 / 256);
    r.loop = pw_main_loop_new(nullptr);
    pw_loop_add_signal(pw_main_loop_get_loop(r.loop), SIGINT, OnSignal, &r);
    pw_loop_add_signal(pw_main_loop_get_loop(r.loop), SIGTERM, OnSignal, &r);

    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = OnProcess;
        return e;
    }();
    r.stream = pw_stream_new_simple(
        pw_main_loop_get_loop(r.loop), "keying recorder",
        // Named as the other recorder is, so that the server's log of a
        // cycle it was too slow for names it as a recorder (tone_analyse).
        pw_properties_new(PW_KEY_NODE_NAME, "keying recorder", PW_KEY_MEDIA_TYPE, "Audio",
                          PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Production",
                          PW_KEY_TARGET_OBJECT, "keyer", PW_KEY_STREAM_CAPTURE_SINK, "true",
                          nullptr),
        &events, &r);
    std::uint8_t pod[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod, sizeof pod);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = Rate;
    info.channels = 1;
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    const spa_pod *params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    if (pw_stream_connect(r.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                          PW_STREAM_FLAG_RT_PROCESS),
                          params, 1) < 0) {
        std::fprintf(stderr, "no PipeWire graph with a sink \"keyer\"\n");
        return 1;
    }
    pw_main_loop_run(r.loop);
    pw_stream_destroy(r.stream);
    pw_main_loop_destroy(r.loop);
    pw_deinit();

    // The graph's clock places every cycle alike; the median leaves out a
    // cycle whose driver reported a moment off its own (a card's driver that
    // woke late).
    std::int64_t first = 0;
    if (!r.firsts.empty()) {
        std::vector<std::int64_t> s = r.firsts;
        std::sort(s.begin(), s.end());
        first = s[s.size() / 2];
        std::size_t missedFrames = 0;
        for (const Missed &m : r.missed)
            missedFrames += m.frames;
        std::fprintf(stderr,
                     "pw_sink_record: %zu cycles; frame 0 placed from %+.3f to %+.3f ms of the "
                     "median; cycles reached it up to %.3f ms after they began, %zu more than a "
                     "cycle late; %zu frames of cycles missed put back as silence\n",
                     s.size(), double(s.front() - first) / 1e6, double(s.back() - first) / 1e6,
                     double(r.latestNs) / 1e6, r.lateCycles, missedFrames);
        if (r.jumps)
            std::fprintf(stderr, "pw_sink_record: the graph's position jumped %zu times\n",
                         r.jumps);
        for (const Missed &m : r.missed)
            std::fprintf(stderr, "pw_sink_record: missed %.3f ms of sound from %.3f ms\n",
                         double(m.frames) * 1e3 / Rate, double(m.from) * 1e3 / Rate);
    }
    const std::string path = argv[1];
    std::ofstream sound(path, std::ios::binary);
    sound.write(reinterpret_cast<const char *>(r.samples.data()),
                std::streamsize(r.samples.size() * sizeof(float)));
    std::ofstream start(path + ".start");
    start << first << '\n';
    return sound && start ? 0 : 1;
}
