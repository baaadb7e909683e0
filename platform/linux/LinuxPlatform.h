// SPDX-License-Identifier: GPL-3.0-or-later
// The real system: everything the window needs, on Linux and Qt.
#pragma once

#include "platform/Platform.h"
#include "platform/linux/CanberraSound.h"
#include "platform/linux/DiskFiles.h"
#include "platform/linux/KeyingSchedule.h"
#include "platform/linux/PulseTone.h"
#include "platform/linux/QtProgress.h"
#include "platform/linux/QtServices.h"
#include "platform/linux/SndfileSoundFiles.h"
#include "platform/linux/TermiosSerial.h"

namespace platform::linux_backend {

class LinuxPlatform {
  public:
    // Built on the window's thread, which feeds the keying schedule.
    LinuxPlatform() { GoBeforeOrdinaryWork(); }
    LinuxPlatform(const LinuxPlatform &) = delete;
    LinuxPlatform &operator=(const LinuxPlatform &) = delete;
    // What was keyed is heard and keyed to its end; the ports go with
    // their lines down.
    ~LinuxPlatform() { schedule_.Drain(); }

    Platform &platform() { return platform_; }

  private:
    // The order matters: the ports are let go before the schedule that
    // switches their lines, and that before the sound it feeds.
    PulseTone sound_;
    KeyingSchedule schedule_{sound_};
    QtPump pump_{schedule_};
    QtOnAir onAir_{schedule_};
    CanberraSound systemSound_{schedule_};
    QtMessageBoxes boxes_{schedule_, pump_};
    QtFileDialogs dialogs_{schedule_};
    TermiosSerial serial_{schedule_};
    SndfileSoundFiles soundFiles_;
    QtProgress progress_;
    DiskFiles files_;
    Platform platform_{serial_,  schedule_, pump_,       systemSound_, boxes_,
                       dialogs_, serial_,   soundFiles_, progress_,    files_};
};

} // namespace platform::linux_backend
