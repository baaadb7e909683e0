// SPDX-License-Identifier: GPL-3.0-or-later
// A mutex whose holder runs at the priority of the highest thread waiting
// for it, and a condition on the monotonic clock to wait with it. The line
// runners share their queue with the window's thread: preempted by ordinary
// work while it holds the queue, that thread would otherwise hold a runner
// back with it.
#pragma once

#include <mutex>

#include <pthread.h>

#include "platform/linux/MonotonicWait.h"

namespace platform::linux_backend {

class InheritingMutex {
  public:
    InheritingMutex();
    ~InheritingMutex();
    InheritingMutex(const InheritingMutex &) = delete;
    InheritingMutex &operator=(const InheritingMutex &) = delete;
    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }

  private:
    friend class MonotonicCondition;
    pthread_mutex_t mutex_;
};

class MonotonicCondition {
  public:
    MonotonicCondition();
    ~MonotonicCondition();
    MonotonicCondition(const MonotonicCondition &) = delete;
    MonotonicCondition &operator=(const MonotonicCondition &) = delete;
    void Wait(std::unique_lock<InheritingMutex> &lock);
    // Returns at `deadline` at the latest, or when woken.
    void WaitUntil(std::unique_lock<InheritingMutex> &lock, MonoNs deadline);
    void NotifyAll() { pthread_cond_broadcast(&condition_); }

  private:
    pthread_cond_t condition_;
};

} // namespace platform::linux_backend
