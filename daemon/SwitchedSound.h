// SPDX-License-Identifier: GPL-3.0-or-later
// The tone that a logging program may turn off: while it is off the
// schedule keys the lines alone and needs no lead for the sound, so that
// a text is keyed as soon as it comes.
#pragma once

#include "platform/linux/KeyingSchedule.h"

namespace daemon_keyer {

class SwitchedSound final : public platform::linux_backend::SoundOutput {
  public:
    using MonoNs = platform::linux_backend::MonoNs;
    explicit SwitchedSound(platform::linux_backend::SoundOutput &sound) : sound_(sound) {}

    void TurnOn(bool on) { on_ = on; }
    bool On() const { return on_; }

    void Play(MonoNs at, std::chrono::microseconds length, std::uint32_t hz) override {
        if (on_ && hz > 0) sound_.Play(at, length, hz);
    }
    MonoNs Lead() const override { return on_ ? sound_.Lead() : 0; }
    void Wake() override {
        if (on_) sound_.Wake();
    }
    // A tone handed over before the sound was turned off still goes.
    void Withdraw(MonoNs from) override { sound_.Withdraw(from); }
    void SetVolume(int percent) override { sound_.SetVolume(percent); }

  private:
    platform::linux_backend::SoundOutput &sound_;
    bool on_ = true;
};

} // namespace daemon_keyer
