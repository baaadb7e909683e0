// SPDX-License-Identifier: GPL-3.0-or-later
// Records the test sink's monitor until it is told to stop (SIGTERM or
// SIGINT), then writes the sound and when it was heard:
//   sink_record [--card-clock] RECORDING
// RECORDING gets mono 32-bit float samples at 48 kHz; RECORDING.start the
// monotonic time in nanoseconds at which its first frame was heard;
// RECORDING.rate its frames per second of the monotonic clock: 48000, or
// with --card-clock the rate of a card whose clock runs off the system's,
// fitted to the server's latency reports.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/tools/SinkRecorder.h"

int main(int argc, char *argv[]) {
    const bool cardClock = argc == 3 && std::string(argv[1]) == "--card-clock";
    if (argc != 2 && !cardClock) {
        std::fprintf(stderr, "usage: sink_record [--card-clock] RECORDING\n");
        return 2;
    }
    // Blocked before the recording thread starts, so that only sigwait
    // takes them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    audio_tools::SinkRecorder recorder;
    if (!recorder.Start("keyer.monitor", cardClock)) {
        std::fprintf(stderr, "no sound server with a sink \"keyer\"\n");
        return 1;
    }
    int signal = 0;
    sigwait(&stops, &signal);
    recorder.Stop();

    const std::string path = argv[argc - 1];
    std::ofstream sound(path, std::ios::binary);
    sound.write(reinterpret_cast<const char *>(recorder.Samples().data()),
                std::streamsize(recorder.Samples().size() * sizeof(float)));
    if (recorder.DroppedFrames())
        std::fprintf(stderr, "sink_record: %zu frames the server failed to hand on, put back\n",
                     recorder.DroppedFrames());
    std::ofstream start(path + ".start");
    start << recorder.FirstFrameNs() << '\n';
    std::ofstream rate(path + ".rate");
    rate.precision(12);
    rate << recorder.FramesPerSecond() << '\n';
    return sound && start && rate ? 0 : 1;
}
