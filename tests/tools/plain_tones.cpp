// SPDX-License-Identifier: GPL-3.0-or-later
// A second, plain player to set the sink's recorder against: plays COUNT
// tone bursts (800 Hz, 50 ms, one every 300 ms) through an ordinary
// playback stream on the default sink, and writes, one a line, the
// monotonic moment in ms at which each is heard by that stream's own
// timing reports (the frame the server has taken from the stream, less
// those still in the sink), which come by a path of the server's other than
// its monitor's:
//   plain_tones COUNT MOMENTS-FILE
// Nothing of the keyer's own tone output is used: where the two disagree
// with the recorder, this one tells which is astray.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

namespace {
constexpr std::uint32_t Rate = 48000;
constexpr std::int64_t FirstFrame = Rate / 2;
constexpr std::int64_t PeriodFrames = Rate * 3 / 10;
constexpr std::int64_t ToneFrames = Rate / 20;
constexpr std::int64_t RampFrames = Rate / 200;
constexpr double Hz = 800;
constexpr pa_usec_t AskEveryUs = 10'000;

std::int64_t ClockNs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The server stamps its reports with the wall clock.
std::int64_t WallToMonotonic(const timeval &wall) {
    return (std::int64_t(wall.tv_sec) * 1'000'000 + wall.tv_usec) * 1000 -
           (ClockNs(CLOCK_REALTIME) - ClockNs(CLOCK_MONOTONIC));
}

struct Player {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    std::int64_t count = 0;
    std::int64_t written = 0;
    bool asking = false;
    // Per report: the frame heard at its moment, less the frames the
    // monotonic clock counts to that moment.
    std::vector<double> offsets;
    std::atomic<bool> done{false};

    void Fill(std::size_t bytes) {
        std::vector<float> out(bytes / sizeof(float), 0.0f);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Each burst passes half amplitude at its frame, rising and
            // falling, as the analyser measures a tone.
            const std::int64_t f = written + std::int64_t(i) - FirstFrame + RampFrames;
            const std::int64_t k = f / PeriodFrames, x = f % PeriodFrames - RampFrames;
            if (f < 0 || k >= count) continue;
            const double edge = double(std::min(x, ToneFrames - x)) + RampFrames / 2.0;
            if (edge <= 0) continue;
            const double envelope =
                edge >= RampFrames ? 1 : 0.5 - 0.5 * std::cos(M_PI * edge / RampFrames);
            out[i] = float(0.5 * envelope * std::sin(2 * M_PI * Hz * double(x) / Rate));
        }
        pa_stream_write(stream, out.data(), out.size() * sizeof(float), nullptr, 0,
                        PA_SEEK_RELATIVE);
        written += std::int64_t(out.size());
        if (written > FirstFrame + count * PeriodFrames + Rate / 2) done.store(true);
    }

    void Learn() {
        const pa_timing_info *info = pa_stream_get_timing_info(stream);
        if (!info || info->read_index_corrupt || !info->playing) return;
        const std::int64_t taken = info->read_index / std::int64_t(sizeof(float)); // whole frames
        const double heard = double(taken) - double(info->sink_usec) * Rate / 1e6;
        offsets.push_back(heard - double(WallToMonotonic(info->timestamp)) * Rate / 1e9);
    }
};

void Wake(pa_threaded_mainloop *loop) { pa_threaded_mainloop_signal(loop, 0); }

void OnTimer(pa_mainloop_api *, pa_time_event *e, const timeval *, void *self) {
    auto *p = static_cast<Player *>(self);
    if (!p->asking && pa_stream_get_state(p->stream) == PA_STREAM_READY) {
        if (pa_operation *op = pa_stream_update_timing_info(
                p->stream,
                [](pa_stream *, int ok, void *self) {
                    auto *q = static_cast<Player *>(self);
                    q->asking = false;
                    if (ok) q->Learn();
                },
                p)) {
            pa_operation_unref(op);
            p->asking = true;
        }
    }
    pa_context_rttime_restart(p->context, e, pa_rtclock_now() + AskEveryUs);
}
} // namespace

int main(int argc, char *argv[]) {
    if (argc != 3 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: plain_tones COUNT MOMENTS-FILE\n");
        return 2;
    }
    Player p;
    p.count = std::atoi(argv[1]);
    p.loop = pa_threaded_mainloop_new();
    p.context = pa_context_new(pa_threaded_mainloop_get_api(p.loop), "plain tones");
    pa_context_set_state_callback(
        p.context,
        [](pa_context *, void *loop) { Wake(static_cast<pa_threaded_mainloop *>(loop)); }, p.loop);
    pa_threaded_mainloop_lock(p.loop);
    bool ready = pa_threaded_mainloop_start(p.loop) == 0 &&
                 pa_context_connect(p.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0;
    while (ready && pa_context_get_state(p.context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(p.context)))
            ready = false;
        else
            pa_threaded_mainloop_wait(p.loop);
    }
    if (ready) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, Rate, 1};
        p.stream = pa_stream_new(p.context, "plain tones", &format, nullptr);
        pa_stream_set_write_callback(
            p.stream,
            [](pa_stream *, std::size_t bytes, void *self) {
                static_cast<Player *>(self)->Fill(bytes);
            },
            &p);
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(Rate / 5 * sizeof(float));
        attr.prebuf = 0;
        attr.minreq = std::uint32_t(Rate / 50 * sizeof(float));
        attr.fragsize = std::uint32_t(-1);
        ready = pa_stream_connect_playback(p.stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY,
                                           nullptr, nullptr) == 0;
        if (ready) pa_context_rttime_new(p.context, pa_rtclock_now() + AskEveryUs, OnTimer, &p);
    }
    pa_threaded_mainloop_unlock(p.loop);
    if (!ready) {
        std::fprintf(stderr, "plain_tones: no sound server\n");
        return 1;
    }
    while (!p.done.load()) {
        const timespec tick{0, 20'000'000};
        nanosleep(&tick, nullptr);
    }
    pa_threaded_mainloop_lock(p.loop);
    pa_stream_set_write_callback(p.stream, nullptr, nullptr);
    std::vector<double> offsets = p.offsets;
    pa_threaded_mainloop_unlock(p.loop);
    pa_threaded_mainloop_stop(p.loop);
    if (offsets.empty()) {
        std::fprintf(stderr, "plain_tones: the server never said where the stream was\n");
        return 1;
    }
    // A report is stamped a little after it was taken, and now and then
    // much after (a busy server): it can only put the sound behind where it
    // is. The furthest ahead, short of a stray few, is where it is.
    std::sort(offsets.begin(), offsets.end());
    const double offset = offsets[offsets.size() * 9 / 10];
    FILE *out = std::fopen(argv[2], "w");
    if (!out) return 1;
    for (std::int64_t k = 0; k < p.count; ++k)
        std::fprintf(out, "%.3f\n", (double(FirstFrame + k * PeriodFrames) - offset) * 1000 / Rate);
    return std::fclose(out) == 0 ? 0 : 1;
}
