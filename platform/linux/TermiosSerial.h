// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <memory>

#include <QSocketNotifier>

#include "platform/Platform.h"
#include "platform/SerialDevice.h"
#include "platform/linux/KeyingSchedule.h"

namespace platform::linux_backend {

// Serial ports through termios. "COMn" is the device named by
// $MORSE_KEYER_COMn, else /dev/ttyS<n-1>. A port is held exclusively: a
// second open, here or in another program, fails while it is held.
// Handles are never reused, so a stale or made-up handle reaches no device.
// A keyed tone goes here too: its lines are this backend's ports.
class TermiosSerial final : public SerialDevice, public Tone {
  public:
    // The lines are switched on the keying schedule.
    explicit TermiosSerial(KeyingSchedule &schedule);
    TermiosSerial(const TermiosSerial &) = delete;
    TermiosSerial &operator=(const TermiosSerial &) = delete;
    ~TermiosSerial() override;

    PortHandleT Open(const std::string &name) override;
    bool ReadSettings(PortHandleT h, PortSettings &dcb) override;
    bool WriteSettings(PortHandleT h, const PortSettings &dcb) override;
    bool Purge(PortHandleT h, PurgeWhat what) override;
    bool SwitchLine(PortHandleT h, LineChange change) override;
    int Close(PortHandleT h) override;
    std::string OpenError() const override { return lastOpenError_; }
    std::string LineFault(PortHandleT h) const override;
    bool ShowLinesWith(LineShown shown) override;
    bool KeyTone(std::uint32_t hz, std::chrono::microseconds length, PortHandleT port,
                 LineSet lines) override;

  private:
    // The descriptor behind an open handle, or -1.
    int fd(PortHandleT h) const;
    // Whether `h`'s device `f` has modem lines now; a device gone away is
    // noted as the port's line fault.
    bool LinesAnswer(PortHandleT h, int f);

    KeyingSchedule &schedule_;
    struct Port {
        int fd;
        std::string path;
        std::string lineFault; // why its lines stopped answering, once they have
    };
    std::map<PortHandleT, Port> ports_;
    PortHandleT nextHandle_ = 1;
    std::string lastOpenError_;
    std::unique_ptr<QSocketNotifier> linesDone_;
};

} // namespace platform::linux_backend
