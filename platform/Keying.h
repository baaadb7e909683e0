// SPDX-License-Identifier: GPL-3.0-or-later
// What the keyer keys through: the tone, the waits between, the pumps of
// the window's events, the system sound and the serial device. The window
// and the command line hand a keyer the platform's own (Platform::keying);
// the sound export its file in their place (transmit/SoundFileOutput.h).
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/SerialDevice.h"

namespace platform {

// A box's icon, which picks its system sound too. Its value, with its
// buttons', records the box's kind (platform/Platform.h).
enum class BoxIcon : std::uint8_t {
    None = 0x00,
    Error = 0x10,
    Question = 0x20,
    Warning = 0x30,
    Information = 0x40,
};

// One keyed element, in one call: the tone and the key lines it keys.
class Tone {
  public:
    virtual ~Tone() = default;
    // Sounds `hz` for `length` and keys `lines` of the open port
    // `port` with it: they rise as the tone starts and drop as it ends, in
    // one change of the device where it can; no lines, or a port that is
    // not open, sound the tone alone. Returns when the tone has ended;
    // false when the port's lines did not answer.
    virtual bool KeyTone(std::uint32_t hz, std::chrono::microseconds length, PortHandleT port,
                         LineSet lines) = 0;
};

// A blocking wait that handles no events.
class Wait {
  public:
    virtual ~Wait() = default;
    virtual void Pause(std::chrono::microseconds length) = 0;
};

// Handles every event waiting for the window, then returns.
class Pump {
  public:
    virtual ~Pump() = default;
    virtual void HandleEvents() = 0;
    // Between these a character is being keyed. A platform may keep the
    // operator's input back until its end: a box opened between two of its
    // elements would split it, and the far end would read two characters.
    virtual void CharacterStarts() {}
    virtual void CharacterEnds() {}
    // The operator stopped the send: a platform that keys ahead of the air
    // withdraws what it holds beyond the character on the air now, and
    // keys nothing more until the send's command returns.
    virtual void StopOnAir() {}
    virtual void SendEnds() {}
    // A send's step for the next character begins: what the window shows
    // from here on describes that character, not the one keyed before.
    virtual void StepBegins() {}
};

// A short system sound that plays on its own; returns at once.
class SystemSound {
  public:
    virtual ~SystemSound() = default;
    // The sound that goes with a box of that icon; with none, the bell.
    virtual void Chime(BoxIcon icon) = 0;
};

// The keyer's parts of the platform, by reference.
struct Keying {
    Tone &tone;
    Wait &wait;
    Pump &pump;
    SystemSound &sound;
    SerialDevice &serial;
};

} // namespace platform
