// The real system: everything the window needs, on Linux and Qt.
#pragma once

#include "platform/Platform.h"
#include "platform/linux/CanberraSound.h"
#include "platform/linux/MonotonicWait.h"
#include "platform/linux/QtServices.h"
#include "platform/linux/PulseTone.h"
#include "platform/linux/TermiosSerial.h"

namespace platform::linux_backend {

class LinuxPlatform {
public:
    LinuxPlatform() = default;
    LinuxPlatform(const LinuxPlatform &) = delete;
    LinuxPlatform &operator=(const LinuxPlatform &) = delete;

    Platform &platform() { return platform_; }

private:
    PulseTone tone_;
    MonotonicWait wait_;
    QtPump pump_;
    CanberraSound sound_;
    QtMessageBoxes boxes_;
    QtFileDialogs dialogs_;
    TermiosSerial serial_;
    Platform platform_{tone_, wait_, pump_, sound_, boxes_, dialogs_, serial_};
};

} // namespace platform::linux_backend
