// SPDX-License-Identifier: GPL-3.0-or-later
// Records what a PulseAudio source hears (by default the monitor of the
// test sink "keyer") and places the recording on the monotonic clock, so
// that its sound can be set against anything else timed on that clock.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "tests/tools/RecordingTimeline.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_source_output_info;

namespace audio_tools {

class SinkRecorder {
  public:
    static constexpr std::uint32_t Rate = 48000;

    SinkRecorder() = default;
    SinkRecorder(const SinkRecorder &) = delete;
    SinkRecorder &operator=(const SinkRecorder &) = delete;
    ~SinkRecorder();

    // False when there is no sound server with that source. With
    // `cardClock`, a PulseAudio sink's frames are taken to run at a card's
    // own rate, fitted to the reads' placements (see FramesPerSecond): a
    // null sink runs on the system clock, where the fit would only add the
    // noise of the latency reports.
    bool Start(const char *source = "keyer.monitor", bool cardClock = false);
    void Stop();

    // Mono float samples at `Rate`, as recorded so far (only after Stop).
    const std::vector<float> &Samples() const { return samples_; }
    // The monotonic time in nanoseconds at which frame 0 was heard: over
    // every read, when its last frame was heard, less the frames before it.
    // A PulseAudio server says by its figures of the moment after each read,
    // less what its monitor of a rewinding sink kept back, when that was:
    // the median of them, so that a read delayed by a busy machine does not
    // move it (with a card's clock, the line through them, less the reads a
    // busy machine delayed). PipeWire's says nothing useful: there the sink plays a
    // cycle's frames from the moment the cycle begins, and hands them on
    // to the recorder as one read a fraction of a millisecond later; the
    // earliest of the reads' arrivals, less the frames before each, is the
    // read that came soonest after its cycle began.
    std::int64_t FirstFrameNs() const;
    // The frames recorded per second of the monotonic clock: with a card's
    // clock, its own rate as fitted to the reads' placements; else `Rate`.
    double FramesPerSecond() const { return rate_; }
    // Frames the source failed to hand on, put back as silence (PipeWire).
    std::size_t DroppedFrames() const { return droppedFrames_; }

  private:
    static void OnRead(pa_stream *stream, std::size_t bytes, void *self);
    void Take();
    static void OnTiming(pa_stream *stream, int success, void *self);
    void AskHeldBack();
    static void OnHeldBack(pa_context *, const pa_source_output_info *info, int eol, void *self);
    void DropUnanswered();

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    std::vector<float> samples_;
    std::vector<std::int64_t> starts_;
    bool byArrival_ = false;
    // PipeWire: each cycle's first read, and where it places frame 0.
    std::vector<ArrivedCycle> bursts_;
    std::int64_t lastArrivalNs_ = 0;
    std::size_t droppedFrames_ = 0;
    // PulseAudio: how many frames had been recorded when the last was heard,
    // by the server's figures of one moment, asked for once a read has come.
    std::vector<HeardAt> heard_;
    bool asking_ = false;
    // The reads whose held-back frames the server has yet to report, in the
    // order asked, and which reads it has reported for.
    std::deque<std::size_t> awaiting_;
    std::vector<bool> answered_;
    bool cardClock_ = false;
    bool fitted_ = false;
    double rate_ = Rate;
    std::int64_t firstNs_ = 0;
};

// Nanoseconds on the monotonic clock, the clock the line log uses.
std::int64_t MonotonicNs();

} // namespace audio_tools
