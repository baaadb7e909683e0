// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/CanberraSound.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <canberra.h>

namespace platform::linux_backend {

namespace {

// Sounds asked for faster than they can be handed on are dropped beyond
// this many: a burst of refused clicks does not queue up minutes of sound.
constexpr std::size_t kMostWaiting = 8;
// How long the end of the program waits for the player to let go of the
// sound server; a frozen server is left behind with the thread.
constexpr auto kFarewell = std::chrono::seconds(1);

// One event sound on `ctx`, made afresh when there is none. A theme without
// the sound plays the bell instead. A context that fails is given up: its
// server may have gone, and one made afresh finds the current server (or,
// failing too, says there is none to be had for now).
void Play(ca_context *&ctx, const char *id) {
    for (;;) {
        const bool fresh = !ctx;
        if (fresh) {
            if (ca_context_create(&ctx) != CA_SUCCESS) {
                ctx = nullptr;
                return;
            }
            ca_context_change_props(ctx, CA_PROP_APPLICATION_NAME, "Morse Keyer",
                                    CA_PROP_APPLICATION_ID, "morse-keyer", nullptr);
        }
        const int r = ca_context_play(ctx, 0, CA_PROP_EVENT_ID, id, nullptr);
        if (r == CA_SUCCESS) return;
        if (r == CA_ERROR_NOTFOUND) {
            if (std::strcmp(id, "bell") == 0) return;
            id = "bell";
            continue;
        }
        ca_context_destroy(ctx);
        ctx = nullptr;
        if (fresh) return;
    }
}

} // namespace

struct CanberraSound::Player {
    std::mutex m;
    std::condition_variable cv;
    struct Asked {
        const char *id;
        std::chrono::steady_clock::time_point at;
    };
    std::deque<Asked> waiting;
    bool stop = false;
    bool finished = false;
    std::thread thread;

    void Run() {
        ca_context *ctx = nullptr;
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [this] { return stop || !waiting.empty(); });
            if (stop) break;
            // The first in line sounds at its moment; the stop does not wait.
            if (cv.wait_until(lock, waiting.front().at, [this] { return stop; })) break;
            const char *id = waiting.front().id;
            waiting.pop_front();
            lock.unlock();
            Play(ctx, id);
            lock.lock();
        }
        lock.unlock();
        if (ctx) ca_context_destroy(ctx);
        lock.lock();
        finished = true;
        cv.notify_all();
    }
};

CanberraSound::CanberraSound(const KeyingSchedule &schedule)
    : schedule_(schedule), player_(std::make_shared<Player>()) {
    player_->thread = std::thread([p = player_] { p->Run(); });
}

CanberraSound::~CanberraSound() {
    bool finished = false;
    {
        std::unique_lock lock(player_->m);
        player_->stop = true;
        player_->cv.notify_all();
        finished = player_->cv.wait_for(lock, kFarewell, [this] { return player_->finished; });
    }
    if (finished) {
        player_->thread.join();
    } else {
        // The thread keeps the player alive for as long as it runs.
        player_->thread.detach();
    }
}

const char *CanberraSound::EventId(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Error: return "dialog-error";
    case BoxIcon::Information: return "dialog-information";
    case BoxIcon::Question: return "dialog-question";
    case BoxIcon::Warning: return "dialog-warning";
    case BoxIcon::None: break;
    }
    return "bell";
}

void CanberraSound::Chime(BoxIcon icon) {
    std::lock_guard lock(player_->m);
    if (player_->waiting.size() >= kMostWaiting) return;
    const auto at = std::chrono::steady_clock::now() + std::chrono::nanoseconds(schedule_.Behind());
    player_->waiting.push_back({EventId(icon), at});
    player_->cv.notify_all();
}

} // namespace platform::linux_backend
