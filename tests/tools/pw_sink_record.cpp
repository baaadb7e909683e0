// Records the test sink "keyer" as PipeWire's own graph hands it on, each
// cycle's frames placed by the graph's clock: the moment the cycle's driver
// started it, less the delay the graph reports to the sink. PipeWire's
// PulseAudio server reports neither for a monitor, so this is the reference
// that the PulseAudio-protocol recorder is checked against there:
//   pw_sink_record RECORDING
// Until SIGTERM or SIGINT; writes what sink_record writes (mono 32-bit float
// frames at 48 kHz and RECORDING.start) and, to the standard error, how far
// the cycles' placements of the first frame spread and how many frames of
// cycles it missed were put back as silence.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

namespace {
constexpr std::uint32_t Rate = 48000;

struct Recording {
    pw_main_loop *loop = nullptr;
    pw_stream *stream = nullptr;
    std::vector<float> samples;
    // Per cycle: where it places frame 0 on the monotonic clock.
    std::vector<std::int64_t> firsts;
    std::int64_t originNs = 0;
    std::size_t missing = 0;
};

void OnProcess(void *data) {
    auto *r = static_cast<Recording *>(data);
    pw_buffer *b = pw_stream_dequeue_buffer(r->stream);
    if (!b) return;
    const spa_data &d = b->buffer->datas[0];
    const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
    const std::uint32_t bytes = std::min(d.chunk->size, d.maxsize - offset);
    const std::size_t frames = bytes / sizeof(float);
    pw_time t{};
    if (pw_stream_get_time_n(r->stream, &t, sizeof t) == 0 && t.rate.denom) {
        const std::int64_t delayNs =
            t.delay * std::int64_t(t.rate.num) * 1'000'000'000 / std::int64_t(t.rate.denom);
        const std::int64_t atNs = t.now - delayNs;
        if (r->firsts.empty()) r->originNs = atNs;
        // A cycle the graph ran without this stream (an xrun) is silence on
        // the timeline, not a cycle less.
        const auto due = std::size_t(
            std::max<std::int64_t>(0, ((atNs - r->originNs) * Rate + 500'000'000) / 1'000'000'000));
        if (due > r->samples.size()) {
            r->missing += due - r->samples.size();
            r->samples.resize(due, 0.0f);
        }
        r->firsts.push_back(atNs - std::int64_t(r->samples.size()) * 1'000'000'000 / Rate);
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
    r.samples.reserve(std::size_t(Rate) * 600);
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
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                          PW_KEY_MEDIA_ROLE, "Production", PW_KEY_TARGET_OBJECT, "keyer",
                          PW_KEY_STREAM_CAPTURE_SINK, "true", nullptr),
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
    // cycle the graph itself ran late or short (an xrun).
    std::int64_t first = 0;
    if (!r.firsts.empty()) {
        std::vector<std::int64_t> s = r.firsts;
        std::sort(s.begin(), s.end());
        first = s[s.size() / 2];
        std::fprintf(stderr,
                     "pw_sink_record: %zu cycles; frame 0 placed from %+.3f to %+.3f ms of the "
                     "median; %zu frames of cycles missed put back as silence\n",
                     s.size(), double(s.front() - first) / 1e6, double(s.back() - first) / 1e6,
                     r.missing);
    }
    const std::string path = argv[1];
    std::ofstream sound(path, std::ios::binary);
    sound.write(reinterpret_cast<const char *>(r.samples.data()),
                std::streamsize(r.samples.size() * sizeof(float)));
    std::ofstream start(path + ".start");
    start << first << '\n';
    return sound && start ? 0 : 1;
}
