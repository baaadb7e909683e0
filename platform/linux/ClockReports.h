// SPDX-License-Identifier: GPL-3.0-or-later
// The card's clock (SinkClock) from the sound server's timing reports of
// the tone's stream: asked for steadily while the output is open, and in
// bursts once a window of the card's clock, where only a report right
// after a move of the server's count says where the card is.
#pragma once

#include <sys/time.h>

#include "platform/linux/SinkClock.h"

struct pa_context;
struct pa_mainloop_api;
struct pa_stream;
struct pa_time_event;

namespace platform::linux_backend {

class ClockReports {
  public:
    // While the output is open its clock is asked for this often; a report,
    // or our own timer, that comes this much late reveals a stall.
    static constexpr MonoNs ReportEveryNs = 40 * NsPerMs;
    static constexpr MonoNs StallNs = 8 * NsPerMs;

    // Told of each report that comes while the stream plays, on the loop's
    // thread: it calls Learn, then AskNext.
    class Owner {
      public:
        virtual void Reported(MonoNs now) = 0;

      protected:
        ~Owner() = default;
    };

    explicit ClockReports(Owner &owner);
    ClockReports(const ClockReports &) = delete;
    ClockReports &operator=(const ClockReports &) = delete;

    SinkClock &Clock() { return clock_; }
    const SinkClock &Clock() const { return clock_; }

    // The server's context is ready, and its timer of bursts with it; and
    // gone (nothing is asked for any more).
    void Attach(pa_mainloop_api *api, pa_context *context);
    void Detach();

    // The stream plays: reports may be asked for.
    void Ready(pa_stream *stream);
    // Asks for a report, unless one is on its way or the stream does not
    // play.
    void Ask();
    // The stream's frames no longer fall where they did (the server ran
    // dry): the card's place is learned again.
    void Shifted();

    // What the report that came at `now` said.
    struct Learned {
        // It said where the card is.
        bool taken = false;
        // It came this much later than asked for (a stall; 0 for none).
        MonoNs stalled = 0;
        // The card's clock is known from it on: the tones that waited for
        // it can be placed.
        bool settled = false;
    };
    Learned Learn(MonoNs now);
    // After a report taken: the next one, back to back while bursting.
    void AskNext(MonoNs now);

    // The output closed: the next one's clock is learned afresh.
    void Restart();

    // An output kept open while nothing is keyed: its clock is followed
    // from a burst every IdleBurstEveryNs alone, which keeps the line
    // through the windows' best reports while the server and the program
    // rest; a send wakes it to a burst at once and the steady reports.
    static constexpr MonoNs IdleBurstEveryNs = 5000 * NsPerMs;
    void Rest(bool resting);
    // While resting: a burst is due (Ask begins it).
    bool BurstDue(MonoNs now) const { return now >= nextBurst_; }

  private:
    static void OnReport(pa_stream *, int success, void *self);
    static void OnBurst(pa_mainloop_api *, pa_time_event *, const timeval *, void *self);

    Owner &owner_;
    SinkClock clock_;
    pa_mainloop_api *api_ = nullptr;
    pa_context *context_ = nullptr;
    pa_time_event *burst_ = nullptr;
    pa_stream *stream_ = nullptr; // while it plays
    bool asking_ = false;
    MonoNs askedAt_ = 0;
    bool bursting_ = false;
    bool resting_ = false;
    MonoNs burstFrom_ = 0;
    MonoNs nextBurst_ = 0;
    int burstReports_ = 0;
};

} // namespace platform::linux_backend
