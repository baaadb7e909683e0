// SPDX-License-Identifier: GPL-3.0-or-later
// COM1's key lines, DTR (pin 4) and RTS (pin 7): the pin buttons, the
// lines an element keys with its tone, and the indicators that follow them.
#pragma once

#include "core/View.h"
#include "platform/Keying.h"
#include "platform/SerialDevice.h"
#include "port/ComPort.h"

namespace keyer {

class KeyLines {
  public:
    struct Values {
        // The lines the element being keyed raises with its tone.
        platform::LineSet ElementLines;
        // How the station is wired: the lines an element keys, and the
        // push-to-talk line around a transmission, if any.
        platform::LineSet LineRoles{true, true, {}};
        // The indicators follow the lines as the device saw them change,
        // not as they were asked for: a keyed line changes a lead later.
        bool LinesShownByDevice = false;
        bool operator==(const Values &) const = default;
    };

    KeyLines(ComPort &port, platform::SerialDevice &serial, platform::Pump &pump, View &view)
        : port_(port), serial_(serial), pump_(pump), view_(view) {}

    // The pin buttons.
    void LineDtrOn();
    void LineDtrOff();
    void LineRtsOn();
    void LineRtsOff();
    // A change of the open port's lines has reached the device.
    void ShowLineOf(platform::PortHandleT h, platform::LineChange change);

    // An element's key-line steps: the lines it raises are noted for its
    // tone (ElementLines), the indicators shown, and each step pumps.
    void BeginElement();
    void ElementLine(platform::LineChange change);
    const platform::LineSet &ElementLines() const { return v_.ElementLines; }

    const platform::LineSet &LineRoles() const { return v_.LineRoles; }
    void SetLineRoles(const platform::LineSet &roles) { v_.LineRoles = roles; }
    bool LinesShownByDevice() const { return v_.LinesShownByDevice; }
    void SetLinesShownByDevice(bool byDevice) { v_.LinesShownByDevice = byDevice; }

    const Values &values() const { return v_; }
    void Restore(const Values &values) { v_ = values; }

  private:
    void KeyLine(platform::LineChange change);
    void ShowLine(platform::LineChange change);

    ComPort &port_;
    platform::SerialDevice &serial_;
    platform::Pump &pump_;
    View &view_;
    Values v_;
};

} // namespace keyer
