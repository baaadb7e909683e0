// Records the null sink's monitor for the benchmarks, noting when each read
// was heard, so that the recording can be set against the monotonic clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

struct pa_simple;

namespace audio_tools {

class SinkRecorder {
  public:
    static constexpr std::uint32_t Rate = 48000;

    // Starts recording "keyer.monitor"; false when there is no such sink.
    bool Start();
    void Stop();
    const std::vector<float> &Samples() const { return samples_; }
    // Monotonic time of frame 0 in milliseconds: the median of the reads.
    double FirstFrameMs();

  private:
    void Run();

    pa_simple *pa_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<float> samples_;
    std::vector<double> starts_;
};

} // namespace audio_tools
