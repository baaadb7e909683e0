#include "tests/tools/SinkRecorder.h"

#include <algorithm>

#include <pulse/simple.h>

#include "platform/linux/MonotonicWait.h"

namespace audio_tools {

namespace {
constexpr std::size_t ReadFrames = SinkRecorder::Rate / 200; // 5 ms
} // namespace

bool SinkRecorder::Start() {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, Rate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.fragsize = std::uint32_t(ReadFrames * sizeof(float));
    int error = 0;
    pa_ = pa_simple_new(nullptr, "keying fidelity", PA_STREAM_RECORD, "keyer.monitor", "recording",
                        &format, nullptr, &attr, &error);
    if (!pa_) return false;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SinkRecorder::Stop() {
    stop_ = true;
    thread_.join();
    pa_simple_free(pa_);
    pa_ = nullptr;
}

double SinkRecorder::FirstFrameMs() {
    std::nth_element(starts_.begin(), starts_.begin() + starts_.size() / 2, starts_.end());
    return starts_[starts_.size() / 2];
}

void SinkRecorder::Run() {
    std::vector<float> chunk(ReadFrames);
    int error = 0;
    while (!stop_) {
        if (pa_simple_read(pa_, chunk.data(), chunk.size() * sizeof(float), &error) < 0) break;
        const auto now = platform::linux_backend::MonotonicNow();
        const pa_usec_t waiting = pa_simple_get_latency(pa_, &error);
        samples_.insert(samples_.end(), chunk.begin(), chunk.end());
        // The last frame read was heard `waiting` ago.
        starts_.push_back(double(now) / 1e6 - double(waiting) / 1e3 -
                          double(samples_.size()) * 1000.0 / Rate);
    }
}

} // namespace audio_tools
