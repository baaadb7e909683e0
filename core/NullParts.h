// SPDX-License-Identifier: GPL-3.0-or-later
// The parts a keyer with nothing but a file behind it keys through: no
// events to pump, no system sound, no port (so no key line can rise), no
// progress to show. The sound export keys through these and its file.
#pragma once

#include "platform/Keying.h"
#include "platform/SoundFiles.h"

namespace keyer {

class NoPump final : public platform::Pump {
  public:
    void HandleEvents() override {}
};

class NoSystemSound final : public platform::SystemSound {
  public:
    void Chime(platform::BoxIcon) override {}
};

// Every open fails, and so every call on its handle.
class NoSerialDevice final : public platform::SerialDevice {
  public:
    platform::PortHandleT Open(const std::string &) override { return platform::NoPort; }
    bool ReadSettings(platform::PortHandleT, platform::PortSettings &) override { return false; }
    bool WriteSettings(platform::PortHandleT, const platform::PortSettings &) override {
        return false;
    }
    bool Purge(platform::PortHandleT, platform::PurgeWhat) override { return false; }
    bool SwitchLine(platform::PortHandleT, platform::LineChange) override { return false; }
    int Close(platform::PortHandleT) override { return 0; }
    std::string OpenError() const override { return {}; }
};

// Progress that is never shown, for an export with no window.
class NoProgress final : public platform::Progress {
  public:
    void Begin(QWidget *, const QString &, std::uint64_t) override {}
    bool Advance(std::uint64_t) override { return true; }
    void End() override {}
};

} // namespace keyer
