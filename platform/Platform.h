// The operating-system services the keyer relies on, as small interfaces.
// TForm1 receives one Platform at construction; a Linux backend runs the
// real program and a virtual backend (platform/testing) drives the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "platform/SerialDevice.h"

class QWidget;

namespace platform {

// Message box flags and answers keep the values operators' tools know.
inline constexpr std::uint32_t MB_OK = 0x00;
inline constexpr std::uint32_t MB_YESNO = 0x04;
inline constexpr std::uint32_t MB_ICONHAND = 0x10;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x20;
inline constexpr std::uint32_t MB_ICONWARNING = 0x30;
inline constexpr std::uint32_t MB_ICONASTERISK = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The key lines a tone keys, as a set.
inline constexpr unsigned KEY_DTR = 0x1;
inline constexpr unsigned KEY_RTS = 0x2;

// One keyed element, in one call: the tone and the key lines it keys.
class Tone {
  public:
    virtual ~Tone() = default;
    // Sounds `hz` for `ms` milliseconds and keys `lines` (KEY_DTR, KEY_RTS)
    // of the open port `port` with it: they rise as the tone starts and drop
    // as it ends, DTR before RTS both times; no lines, or a port that is
    // not open, sound the tone alone. Returns when the tone has ended;
    // false when the port's lines did not answer.
    virtual bool KeyTone(std::uint32_t hz, std::uint32_t ms, PortHandleT port, unsigned lines) = 0;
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
};

// One character's elements, keyed as a whole however the keying ends.
class WholeCharacter {
  public:
    explicit WholeCharacter(Pump &pump) : pump_(pump) { pump_.CharacterStarts(); }
    ~WholeCharacter() { pump_.CharacterEnds(); }
    WholeCharacter(const WholeCharacter &) = delete;
    WholeCharacter &operator=(const WholeCharacter &) = delete;

  private:
    Pump &pump_;
};

// A short system sound that plays on its own; returns at once.
class SystemSound {
  public:
    virtual ~SystemSound() = default;
    virtual void Chime(std::uint32_t type) = 0;
};

// Message boxes. Without an owner the box leaves the main window usable
// (events keep being handled while it is open); with an owner it is modal
// to that window. Either way the call returns the operator's answer.
class Boxes {
  public:
    virtual ~Boxes() = default;
    virtual int Show(QWidget *owner, const QString &text, const QString &caption,
                     std::uint32_t flags) = 0;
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

// Everything TForm1 needs from the system, by reference.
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
