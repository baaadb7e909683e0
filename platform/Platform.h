// SPDX-License-Identifier: GPL-3.0-or-later
// The operating-system services the keyer and its window rely on, as small
// interfaces. The keyer keys through its part of them (platform/Keying.h);
// the window asks boxes, dialogs and files of the rest. A Linux backend runs
// the real program and a virtual backend (platform/testing) drives the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "platform/Keying.h"
#include "platform/SerialDevice.h"

class QWidget;

namespace platform {

// A box's buttons (its icon is the keyer's: platform/Keying.h) and the
// operator's answer. A box's kind is recorded as its buttons' and icon's
// values together (the test timeline compares them), so they keep the
// numbers the kinds always had.
enum class BoxButtons : std::uint8_t { Ok = 0x00, YesNo = 0x04 };
enum class BoxAnswer : std::uint8_t { Ok = 1, Yes = 6, No = 7 };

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

    // The keyer's part.
    Keying keying() const { return {tone, wait, pump, sound, serial}; }
};

} // namespace platform
