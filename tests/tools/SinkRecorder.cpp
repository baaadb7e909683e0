#include "tests/tools/SinkRecorder.h"

#include <algorithm>
#include <ctime>

#include <pulse/simple.h>

namespace audio_tools {

namespace {
constexpr std::size_t ReadFrames = SinkRecorder::Rate / 200; // 5 ms
}

std::int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

SinkRecorder::~SinkRecorder() { Stop(); }

bool SinkRecorder::Start(const char *source) {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, Rate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.fragsize = std::uint32_t(ReadFrames * sizeof(float));
    int error = 0;
    pa_ = pa_simple_new(nullptr, "keying recorder", PA_STREAM_RECORD, source, "recording", &format,
                        nullptr, &attr, &error);
    if (!pa_) return false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SinkRecorder::Stop() {
    if (!pa_) return;
    stop_ = true;
    thread_.join();
    pa_simple_free(pa_);
    pa_ = nullptr;
}

std::int64_t SinkRecorder::FirstFrameNs() const {
    if (starts_.empty()) return 0;
    std::vector<std::int64_t> s = starts_;
    std::nth_element(s.begin(), s.begin() + std::ptrdiff_t(s.size() / 2), s.end());
    return s[s.size() / 2];
}

void SinkRecorder::Run() {
    std::vector<float> chunk(ReadFrames);
    int error = 0;
    while (!stop_) {
        if (pa_simple_read(pa_, chunk.data(), chunk.size() * sizeof(float), &error) < 0) break;
        const std::int64_t now = MonotonicNs();
        const pa_usec_t waiting = pa_simple_get_latency(pa_, &error);
        samples_.insert(samples_.end(), chunk.begin(), chunk.end());
        // The last frame read was heard `waiting` ago.
        starts_.push_back(now - std::int64_t(waiting) * 1000 -
                          std::int64_t(samples_.size()) * 1'000'000'000 / Rate);
    }
}

} // namespace audio_tools
