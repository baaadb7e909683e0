// SPDX-License-Identifier: GPL-3.0-or-later
// The operating-system services the keyer relies on, as small interfaces.
// The keyer keys through one Platform (core/PlatformOutput.h); a Linux
// backend runs the real program and a virtual backend (platform/testing)
// drives the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "platform/SerialDevice.h"

class QWidget;

namespace platform {

// A box's buttons, its icon and the operator's answer. A box's kind is
// recorded as its buttons' and icon's values together (the test timeline
// compares them), so they keep the numbers the kinds always had.
enum class BoxButtons : std::uint8_t { Ok = 0x00, YesNo = 0x04 };
enum class BoxIcon : std::uint8_t {
    None = 0x00,
    Error = 0x10,
    Question = 0x20,
    Warning = 0x30,
    Information = 0x40,
};
enum class BoxAnswer : std::uint8_t { Ok = 1, Yes = 6, No = 7 };

// One keyed element, in one call: the tone and the key lines it keys.
class Tone {
  public:
    virtual ~Tone() = default;
    // Sounds `hz` for `ms` milliseconds and keys `lines` of the open port
    // `port` with it: they rise as the tone starts and drop as it ends, in
    // one change of the device where it can; no lines, or a port that is
    // not open, sound the tone alone. Returns when the tone has ended;
    // false when the port's lines did not answer.
    virtual bool KeyTone(std::uint32_t hz, std::uint32_t ms, PortHandleT port, LineSet lines) = 0;
};

// A blocking wait that handles no events.
class Wait {
  public:
    virtual ~Wait() = default;
    virtual void Pause(std::uint32_t ms) = 0;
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

// Message boxes. Without an owner the box leaves the main window usable
// (events keep being handled while it is open); with an owner it is modal
// to that window. Either way the call returns the operator's answer.
class Boxes {
  public:
    virtual ~Boxes() = default;
    virtual BoxAnswer Show(QWidget *owner, const QString &text, const QString &caption,
                           BoxButtons buttons, BoxIcon icon) = 0;
    // The toolkit's standard error box for an error that ended a handler.
    virtual void ShowError(QWidget *owner, const QString &message) = 0;
};

// File name dialogs; nullopt when the operator cancels.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    virtual std::optional<QString> ChooseFileToOpen(QWidget *owner, const QString &filter,
                                                    const QString &lastName) = 0;
    virtual std::optional<QString> ChooseFileToSave(QWidget *owner, const QString &filter,
                                                    const QString &lastName) = 0;
};

class SerialDevice;
class SoundFiles;
class Progress;
class Files;

// Everything the keyer and its window need from the system, by reference.
struct Platform {
    Tone &tone;
    Wait &wait;
    Pump &pump;
    SystemSound &sound;
    Boxes &boxes;
    FileDialogs &dialogs;
    SerialDevice &serial;
    SoundFiles &soundFiles;
    Progress &progress;
    Files &files;
};

} // namespace platform
