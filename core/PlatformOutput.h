// SPDX-License-Identifier: GPL-3.0-or-later
// The keying on the system's services: the tone, the wait, the pump, the
// system sound and the serial device.
#pragma once

#include "core/Output.h"
#include "platform/Platform.h"

namespace keyer {

// Turns each keying call into one call on a part of the Platform it was given, passing arguments
// and results through unchanged. It keeps no port handle, timing or send state of its own, so the
// order of calls, such as opening a port before switching its lines, is the caller's to keep.
class PlatformOutput final : public Output {
  public:
    explicit PlatformOutput(platform::Platform &platform) : p_(platform) {}

    // A false from the tone goes straight back: nothing is retried or reported here, so the caller
    // must check it.
    bool KeyTone(std::uint32_t hz, std::uint32_t ms, platform::PortHandleT port,
                 platform::LineSet lines) override {
        return p_.tone.KeyTone(hz, ms, port, lines);
    }
    void Pause(std::uint32_t ms) override { p_.wait.Pause(ms); }
    void Pump() override { p_.pump.HandleEvents(); }
    // The pump, not the tone, hears where a character starts and ends, so a WholeCharacter on this
    // output brackets the pump's work.
    void CharacterStarts() override { p_.pump.CharacterStarts(); }
    void CharacterEnds() override { p_.pump.CharacterEnds(); }
    void StopOnAir() override { p_.pump.StopOnAir(); }
    void SendEnds() override { p_.pump.SendEnds(); }
    void StepBegins() override { p_.pump.StepBegins(); }
    void Chime(platform::BoxIcon icon) override { p_.sound.Chime(icon); }

    platform::PortHandleT OpenPort(const std::string &name) override {
        return p_.serial.Open(name);
    }
    bool ReadPortSettings(platform::PortHandleT h, platform::PortSettings &dcb) override {
        return p_.serial.ReadSettings(h, dcb);
    }
    bool WritePortSettings(platform::PortHandleT h, const platform::PortSettings &dcb) override {
        return p_.serial.WriteSettings(h, dcb);
    }
    bool PurgePort(platform::PortHandleT h, platform::PurgeWhat what) override {
        return p_.serial.Purge(h, what);
    }
    bool SwitchLine(platform::PortHandleT h, platform::LineChange change) override {
        return p_.serial.SwitchLine(h, change);
    }
    int ClosePort(platform::PortHandleT h) override { return p_.serial.Close(h); }
    std::string OpenError() const override { return p_.serial.OpenError(); }
    std::string LineFault(platform::PortHandleT h) const override { return p_.serial.LineFault(h); }

  private:
    // Borrowed, not owned: the Platform must outlive this object.
    platform::Platform &p_;
};

} // namespace keyer
