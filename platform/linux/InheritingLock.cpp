// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/InheritingLock.h"

#include <ctime>

namespace platform::linux_backend {

InheritingMutex::InheritingMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // The protocol has to be in the attributes before the mutex is initialised from them; they can
    // be destroyed right after.
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

InheritingMutex::~InheritingMutex() { pthread_mutex_destroy(&mutex_); }

MonotonicCondition::MonotonicCondition() {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Without this the timed wait would measure its deadline on the wall clock, which can be set.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&condition_, &attributes);
    pthread_condattr_destroy(&attributes);
}

MonotonicCondition::~MonotonicCondition() { pthread_cond_destroy(&condition_); }

void MonotonicCondition::Wait(std::unique_lock<InheritingMutex> &lock) {
    // The caller must hold the lock; it is released while waiting and held again on return. Wakes
    // can be spurious, so the caller rechecks its condition.
    pthread_cond_wait(&condition_, &lock.mutex()->mutex_);
}

void MonotonicCondition::WaitUntil(std::unique_lock<InheritingMutex> &lock, MonoNs deadline) {
    // 2'500'000'000 ns becomes 2 s and 500'000'000 ns.
    const timespec at{static_cast<std::time_t>(deadline / 1'000'000'000),
                      static_cast<long>(deadline % 1'000'000'000)};
    // The result is dropped: a timeout and a wake look alike to the caller.
    pthread_cond_timedwait(&condition_, &lock.mutex()->mutex_, &at);
}

} // namespace platform::linux_backend
