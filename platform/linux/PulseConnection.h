// SPDX-License-Identifier: GPL-3.0-or-later
// The tone output's connection to the sound server: made on a thread of
// its own (the client library's threaded loop), and made again a while
// after the server goes away or never answers, so that nothing here ever
// waits for the server.
#pragma once

#include <atomic>

#include <sys/time.h>

struct pa_context;
struct pa_mainloop_api;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace platform::linux_backend {

class PulseConnection {
  public:
    // Told on the loop's thread, under the loop's lock.
    class Owner {
      public:
        // The server answered: the context takes streams and timers.
        virtual void Connected(pa_context *context) = 0;
        // The context goes: what was made on it must go first.
        virtual void Losing() = 0;

      protected:
        ~Owner() = default;
    };

    explicit PulseConnection(Owner &owner) : owner_(owner) {}
    // The owner stops the connection in its own destructor, while it is
    // still whole to be told Losing.
    ~PulseConnection() { Stop(); }
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // Starts the loop's thread, which connects at once.
    void Start();
    // Lets the server go (the owner is told Losing) and ends the thread.
    void Stop();

    // Read without the lock.
    bool Connected() const { return connected_.load(); }

    // The loop's lock, for work on the server's objects from another
    // thread. Only while Connected() is the loop there to lock.
    class Lock {
      public:
        explicit Lock(const PulseConnection &connection);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

      private:
        pa_threaded_mainloop *loop_;
    };

    pa_mainloop_api *Api() const { return api_; }
    pa_context *Context() const { return context_; }

    // The server went away or never answered: try again a little later.
    void Drop();

  private:
    void Connect();
    void Release();

    static void OnRetry(pa_mainloop_api *, pa_time_event *, const timeval *, void *self);
    static void OnContextState(pa_context *context, void *self);

    Owner &owner_;
    std::atomic<bool> connected_{false};
    pa_threaded_mainloop *loop_ = nullptr;
    pa_mainloop_api *api_ = nullptr;
    pa_time_event *retry_ = nullptr;
    bool raised_ = false;
    pa_context *context_ = nullptr;
};

} // namespace platform::linux_backend
