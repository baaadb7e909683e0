// A sound card whose clock runs off the system clock by a given number of
// parts per million, for a sound server's pipe sink: takes the frames the
// server writes into FIFO at 48000 * (1 + PPM / 1e6) frames per second of
// the monotonic clock, as a card's converter would, and records them with
// the moment each was taken. The server paces its sink by how fast the
// pipe drains, so the card's clock is what the server learns, and the
// recording is what was heard, placed exactly:
//   pipe_card FIFO PPM RECORDING [RATE CHANNELS]
// The pipe carries 32-bit float frames of CHANNELS channels at RATE
// (default 48000, 1). Until SIGTERM or SIGINT; then RECORDING holds the
// first channel as mono 32-bit float frames, RECORDING.start the monotonic time in nanoseconds at
// which the first was taken, RECORDING.rate the frames taken per second of the monotonic clock. A
// frame not in the pipe when due is a hole the card plays as silence; their count goes to the
// standard error at the end.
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
} // namespace

int main(int argc, char *argv[]) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: pipe_card FIFO PPM RECORDING [RATE CHANNELS]\n");
        return 2;
    }
    const double nominal = argc == 6 ? std::atof(argv[4]) : 48000;
    const std::size_t channels = argc == 6 ? std::size_t(std::max(1, std::atoi(argv[5]))) : 1;
    const double rate = nominal * (1 + std::atof(argv[2]) / 1e6);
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
    // its silence; a card plays from where it is opened.
    std::vector<char> block(1 << 20);
    while (ReadAvailable(fd, block.data(), block.size()) == block.size()) {
    }

    const std::int64_t startNs = MonotonicNs();
    std::int64_t taken = 0, missing = 0, holes = 0;
    std::vector<float> frames, first;
    for (std::int64_t wake = startNs + StepNs; !ending; wake += StepNs) {
        SleepUntil(wake);
        // Due by the card's own clock: the frames its converter has reached.
        const auto due = std::int64_t(double(MonotonicNs() - startNs) * rate / 1e9);
        if (due <= taken) continue;
        frames.assign(std::size_t(due - taken) * channels, 0.0f);
        const std::size_t bytes = frames.size() * sizeof(float);
        char *into = reinterpret_cast<char *>(frames.data());
        std::size_t got = ReadAvailable(fd, into, bytes);
        // A frame cut in two would shift every later sample.
        const std::size_t frameBytes = sizeof(float) * channels;
        while (got % frameBytes && !ending)
            got += ReadAvailable(fd, into + got, frameBytes - got % frameBytes);
        if (got < bytes) {
            missing += std::int64_t((bytes - got) / sizeof(float) / channels);
            ++holes;
        }
        first.resize(frames.size() / channels);
        for (std::size_t k = 0; k < first.size(); ++k)
            first[k] = frames[k * channels];
        sound.write(reinterpret_cast<const char *>(first.data()),
                    std::streamsize(first.size() * sizeof(float)));
        taken = due;
    }
    close(fd);
    std::ofstream(path + ".start") << startNs << '\n';
    std::ofstream out(path + ".rate");
    out.precision(12);
    out << rate << '\n';
    std::fprintf(stderr,
                 "pipe_card: %lld frames taken at %.3f per second, %lld missing in %lld holes\n",
                 static_cast<long long>(taken), rate, static_cast<long long>(missing),
                 static_cast<long long>(holes));
    return sound && out ? 0 : 1;
}
