// SPDX-License-Identifier: GPL-3.0-or-later
// The tone's frames as the sound server asks for them: each tone placed at
// the frames the card plays at its moment, and written again where a tone
// withdrawn was written already.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/linux/SinkClock.h"
#include "platform/linux/ToneRenderer.h"

struct pa_stream;

namespace platform::linux_backend {

// A tone as it was handed over: its moment, its length and its pitch.
struct Requested {
    MonoNs at;
    std::chrono::microseconds length;
    std::uint32_t hz;
};

// Every frame of the stream goes to the server once, in order, as it asks
// for it: the tones known by then and silence between them; only a
// withdrawn tone's frames go again. Places the tones on `clock`, which it
// settles between them.
class ToneWriter {
  public:
    explicit ToneWriter(SinkClock &clock);

    // A tone to place once the card's clock is known.
    void Hand(const Requested &tone) { pending_.push_back(tone); }
    // Places the tones handed over; returns how late the latest of them
    // came for its frames (0 if none was late).
    MonoNs Place();
    // Writes `bytes` of what the server asks for. False if the server took
    // less.
    bool Fill(pa_stream *stream, std::size_t bytes);
    // Tones that start after `from` go (see PulseTone::Withdraw); what
    // `stream` holds of them is written over. `stream` may be none.
    void Withdraw(pa_stream *stream, MonoNs from);

    // Nothing sounding and nothing to come.
    bool Idle() const { return pending_.empty() && renderer_.Idle(); }
    // The frames of the stream written so far.
    std::int64_t Written() const { return written_; }

    // The output closed: the next one starts at frame 0, with no tone.
    void Restart();

  private:
    void Settle(MonoNs at);
    std::int64_t Taken(pa_stream *stream) const;
    std::int64_t Write(pa_stream *stream, std::int64_t first, std::int64_t last, std::int64_t seek);

    SinkClock &clock_;
    ToneRenderer renderer_;
    std::vector<Requested> pending_; // handed over before the clock was known
    MonoNs lastEnd_ = 0;             // the moment the last tone placed ends
    MonoNs askedEnd_ = 0;            // the moment it was asked to end
    // The server's write index is this count, so a report's read index
    // counts the same frames.
    std::int64_t written_ = 0;
};

} // namespace platform::linux_backend
