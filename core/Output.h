// SPDX-License-Identifier: GPL-3.0-or-later
// Where the keyer's keying goes: the tone, the waits between, the key lines
// of the port they belong to, and the points where the window handles its
// events. The program keys on the platform (PlatformOutput); the sound
// export keys into a file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace keyer {

class Output {
  public:
    virtual ~Output() = default;

    // One keyed element: `ms` milliseconds of `hz`, with `lines` of the
    // port `port` raised as it starts and dropped as it ends. Returns when
    // it has sounded; false when the port's lines did not answer.
    virtual bool KeyTone(std::uint32_t hz, std::uint32_t ms, platform::PortHandleT port,
                         platform::LineSet lines) = 0;
    // Returns after `ms` milliseconds, handling no events.
    virtual void Pause(std::uint32_t ms) = 0;
    // Handles every event waiting for the window, then returns.
    virtual void Pump() = 0;
    // Between these one character's elements are keyed.
    virtual void CharacterStarts() = 0;
    virtual void CharacterEnds() = 0;
    // The operator stopped a continuous send: what lies beyond the
    // character on the air is not keyed.
    virtual void StopOnAir() = 0;
    virtual void SendEnds() = 0;
    // The step for the next character begins (what is shown from here on
    // describes that character).
    virtual void StepBegins() = 0;
    // The short system sound of a box with `icon`; returns at once.
    virtual void Chime(platform::BoxIcon icon) = 0;

    // The port whose lines are keyed, as SerialDevice has it.
    virtual platform::PortHandleT OpenPort(const std::string &name) = 0;
    virtual bool ReadPortSettings(platform::PortHandleT h, platform::PortSettings &dcb) = 0;
    virtual bool WritePortSettings(platform::PortHandleT h, const platform::PortSettings &dcb) = 0;
    virtual bool PurgePort(platform::PortHandleT h, platform::PurgeWhat what) = 0;
    virtual bool SwitchLine(platform::PortHandleT h, platform::LineChange change) = 0;
    virtual int ClosePort(platform::PortHandleT h) = 0;
    virtual std::string OpenError() const = 0;
    virtual std::string LineFault(platform::PortHandleT h) const = 0;
};

// One character's elements, bracketed however the keying ends.
class WholeCharacter {
  public:
    explicit WholeCharacter(Output &output) : output_(output) { output_.CharacterStarts(); }
    ~WholeCharacter() { output_.CharacterEnds(); }
    WholeCharacter(const WholeCharacter &) = delete;
    WholeCharacter &operator=(const WholeCharacter &) = delete;

  private:
    Output &output_;
};

} // namespace keyer
