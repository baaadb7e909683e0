// SPDX-License-Identifier: GPL-3.0-or-later
// A sound card whose clock runs off the system clock by a given number of
// parts per million, for a sound server's pipe sink: takes the frames the
// server writes into FIFO at 48000 * (1 + PPM / 1e6) frames per second of
// the monotonic clock, as a card's converter would, and records them with
// the moment each was taken. The server paces its sink by how fast the
// pipe drains, so the card's clock is what the server learns, and the
// recording is what was heard, placed exactly:
//   pipe_card FIFO PPM RECORDING [RATE CHANNELS [PIPE-BYTES]]
// The pipe carries 32-bit float frames of CHANNELS channels at RATE
// (default 48000, 1). PIPE-BYTES sets what the pipe holds (the kernel
// rounds it up to a power of two of pages; default: as the kernel made it,
// 64 KiB): the card's buffer, which the server keeps full and reports as
// the sink's latency. Until SIGTERM or SIGINT; then RECORDING holds the
// first channel as mono 32-bit float frames, RECORDING.start the monotonic
// time in nanoseconds at which the first was taken, RECORDING.rate the
// frames taken per second of the monotonic clock.
//
// A frame not in the pipe when due is a hole the card plays as silence.
// Whose hole it is goes to the standard error, each as it ends, with a
// summary at the end:
//  - the pipe empty for a stretch: the sink wrote nothing (a pipe sink
//    writes only while a stream plays, so an idle server is silent here
//    where a card would play silence; or the server was stopped for longer
//    than the pipe holds);
//  - the pipe short while the sink writes: the server fell behind;
//  - either, while the card itself woke later than the pipe holds: the
//    reader's own, not the server's.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {
// A card's converter takes a few milliseconds' worth at a time, as a DMA
// period would; the server sees its pipe drain in steps this long.
constexpr std::int64_t StepNs = 2'000'000;
// Each kind of hole is told one by one up to this many times; the summary
// counts them all.
constexpr int ToldEach = 20;

std::atomic<bool> ending{false};
void End(int) { ending = true; }

std::int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepUntil(std::int64_t ns) {
    const timespec at{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR && !ending) {
    }
}

// Reads up to `bytes` of what the pipe holds now, without waiting.
std::size_t ReadAvailable(int fd, char *into, std::size_t bytes) {
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = read(fd, into + got, bytes - got);
        if (n > 0) {
            got += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return got;
}

struct Holes {
    const char *what;
    std::int64_t count = 0;
    std::int64_t frames = 0;

    void Add(std::int64_t from, std::int64_t to, std::int64_t missing, double rate) {
        ++count;
        frames += missing;
        if (count <= ToldEach)
            std::fprintf(stderr, "pipe_card: %s: %lld frames (%.1f ms) from %lld ns to %lld ns\n",
                         what, static_cast<long long>(missing), double(missing) * 1e3 / rate,
                         static_cast<long long>(from), static_cast<long long>(to));
    }
    void Summary(double rate) const {
        std::fprintf(stderr, "pipe_card: %s: %lld frames (%.3f s) in %lld\n", what,
                     static_cast<long long>(frames), double(frames) / rate,
                     static_cast<long long>(count));
    }
};
} // namespace

int main(int argc, char *argv[]) {
    if (argc != 4 && argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: pipe_card FIFO PPM RECORDING [RATE CHANNELS [PIPE-BYTES]]\n");
        return 2;
    }
    const double nominal = argc >= 6 ? std::atof(argv[4]) : 48000;
    const std::size_t channels = argc >= 6 ? std::size_t(std::max(1, std::atoi(argv[5]))) : 1;
    const int pipeBytes = argc == 7 ? std::atoi(argv[6]) : 0;
    const double rate = nominal * (1 + std::atof(argv[2]) / 1e6);
    const std::size_t frameBytes = sizeof(float) * channels;
    const std::string path = argv[3];
    struct sigaction action {};
    action.sa_handler = End;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    // The server holds the pipe open for writing already: this open does
    // not wait, and a server gone leaves the pipe empty rather than closed.
    const int fd = open(argv[1], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::ofstream sound(path, std::ios::binary);
    if (!sound) {
        std::perror(path.c_str());
        return 1;
    }
    // What the server wrote before the card started is a buffer's worth of
    // its silence; a card plays from where it is opened. A pipe holding
    // more than the size asked for cannot shrink: emptied first, while the
    // server may write again at once.
    std::vector<char> block(1 << 20);
    for (int attempt = 0;; ++attempt) {
        while (ReadAvailable(fd, block.data(), block.size()) == block.size()) {
        }
        if (pipeBytes <= 0 || fcntl(fd, F_SETPIPE_SZ, pipeBytes) >= 0) break;
        if (errno != EBUSY || attempt == 100) {
            std::perror("pipe_card: F_SETPIPE_SZ");
            return 1;
        }
    }
    const int holds = fcntl(fd, F_GETPIPE_SZ);
    const double holdsNs = double(holds) / double(frameBytes) / rate * 1e9;
    std::fprintf(stderr, "pipe_card: the pipe holds %d bytes, %.1f ms of sound\n", holds,
                 holdsNs / 1e6);

    const std::int64_t startNs = MonotonicNs();
    std::int64_t taken = 0;
    Holes silent{"the sink wrote nothing"}, behind{"the sink fell behind"},
        late{"the card woke later than the pipe holds"};
    std::int64_t latestWakeNs = 0;
    // An empty pipe step after step is one stretch of silence, and the
    // partly filled steps on either side of it are its edges (the pipe
    // running out, the sink writing again), not the server falling behind.
    struct Hole {
        std::int64_t from = -1, to = 0, frames = 0;
    } stretch, edge;
    const auto flushEdge = [&] {
        if (edge.from >= 0) behind.Add(edge.from, edge.to, edge.frames, rate);
        edge = {};
    };
    const auto closeStretch = [&] {
        if (stretch.from >= 0) silent.Add(stretch.from, stretch.to, stretch.frames, rate);
        stretch = {};
    };
    std::vector<float> frames, first;
    for (std::int64_t wake = startNs + StepNs; !ending; wake += StepNs) {
        SleepUntil(wake);
        const std::int64_t now = MonotonicNs();
        latestWakeNs = std::max(latestWakeNs, now - wake);
        // Due by the card's own clock: the frames its converter has reached.
        const auto due = std::int64_t(double(now - startNs) * rate / 1e9);
        if (due <= taken) continue;
        frames.assign(std::size_t(due - taken) * channels, 0.0f);
        const std::size_t bytes = frames.size() * sizeof(float);
        char *into = reinterpret_cast<char *>(frames.data());
        std::size_t got = ReadAvailable(fd, into, bytes);
        // A frame cut in two would shift every later sample.
        while (got % frameBytes && !ending)
            got += ReadAvailable(fd, into + got, frameBytes - got % frameBytes);
        const Hole hole{now - std::int64_t(double(bytes - got) / double(frameBytes) / rate * 1e9),
                        now, std::int64_t((bytes - got) / frameBytes)};
        if (hole.frames == 0) {
            flushEdge();
            closeStretch();
        } else if (double(now - wake) > holdsNs) {
            // Late by more than the pipe holds, the card itself asked for
            // frames the server had no room to write.
            late.Add(hole.from, hole.to, hole.frames, rate);
        } else if (got == 0) {
            if (stretch.from < 0) {
                stretch = edge.from >= 0 ? edge : Hole{hole.from, now, 0};
                edge = {};
            }
            stretch.to = now;
            stretch.frames += hole.frames;
        } else if (stretch.from >= 0) {
            stretch.to = now;
            stretch.frames += hole.frames;
            closeStretch();
        } else {
            flushEdge();
            edge = hole;
        }
        first.resize(frames.size() / channels);
        for (std::size_t k = 0; k < first.size(); ++k)
            first[k] = frames[k * channels];
        sound.write(reinterpret_cast<const char *>(first.data()),
                    std::streamsize(first.size() * sizeof(float)));
        taken = due;
    }
    flushEdge();
    closeStretch();
    close(fd);
    std::ofstream(path + ".start") << startNs << '\n';
    std::ofstream out(path + ".rate");
    out.precision(12);
    out << rate << '\n';
    std::fprintf(stderr,
                 "pipe_card: %lld frames taken at %.3f per second; woke at most %.3f ms late\n",
                 static_cast<long long>(taken), rate, double(latestWakeNs) / 1e6);
    for (const Holes *h : {&silent, &behind, &late})
        h->Summary(rate);
    return sound && out ? 0 : 1;
}
