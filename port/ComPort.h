// SPDX-License-Identifier: GPL-3.0-or-later
// COM1: opening and configuring it, what became of it, closing it, and the
// status line and box that say so. The key lines act on it through
// port/KeyLines.h.
#pragma once

#include <cstdint>

#include "core/View.h"
#include "platform/Keying.h"
#include "platform/SerialDevice.h"

namespace keyer {

// What became of COM1's last open or close. The lines act on the port only
// while it is Open; a close the device refused leaves it CloseFailed, which
// counts as not open, as Closed does.
enum class PortState : std::uint8_t {
    Closed = 0, // at start, after a failed open, after a close that went
    Open = 1,
    CloseFailed = 4,
};

class ComPort {
  public:
    struct Values {
        platform::PortHandleT PortHandle = platform::NoPortYet;
        PortState PortOpen = PortState::Closed;
        platform::PortSettings PortDcb{};
        // Said once per open: the keying goes on with the tone.
        bool LineFaultShown = false;
        bool operator==(const Values &) const = default;
    };

    ComPort(platform::SerialDevice &serial, platform::Pump &pump, View &view)
        : serial_(serial), pump_(pump), view_(view) {}

    void OpenPort();
    void ReportPortState();
    // A key line's change the device refused, said once per open.
    void ReportLineFault();
    void CloseCom1();

    platform::PortHandleT PortHandle() const { return v_.PortHandle; }
    PortState PortOpen() const { return v_.PortOpen; }
    // Only Open acts: a failed close leaves CloseFailed behind.
    bool IsOpen() const { return v_.PortOpen == PortState::Open; }
    const platform::PortSettings &PortDcb() const { return v_.PortDcb; }

    const Values &values() const { return v_; }
    void Restore(const Values &values) { v_ = values; }

  private:
    platform::SerialDevice &serial_;
    platform::Pump &pump_;
    View &view_;
    Values v_;
};

} // namespace keyer
