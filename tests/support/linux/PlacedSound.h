// SPDX-License-Identifier: GPL-3.0-or-later
// A sound output for the keying schedule's tests: it plays nothing and
// notes where each tone was placed, with a lead a test may change under
// the schedule, and where the schedule withdrew the tones from.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/linux/KeyingSchedule.h"

namespace keyer_test {

class PlacedSound final : public platform::linux_backend::SoundOutput {
  public:
    using MonoNs = platform::linux_backend::MonoNs;
    struct Placed {
        MonoNs at;
        std::chrono::microseconds length;
    };
    std::vector<Placed> placed;
    MonoNs lead = 20 * platform::linux_backend::NsPerMs;
    MonoNs withdrawnFrom = -1;

    void Play(MonoNs at, std::chrono::microseconds length, std::uint32_t) override {
        placed.push_back({at, length});
    }
    MonoNs Lead() const override { return lead; }
    void Wake() override {}
    void Withdraw(MonoNs from) override { withdrawnFrom = from; }
};

} // namespace keyer_test
