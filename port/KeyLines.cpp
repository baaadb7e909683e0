// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/KeyLines.h"

namespace keyer {

using platform::LineChange;

void KeyLines::LineDtrOn() { KeyLine(LineChange::RaiseDtr); }
void KeyLines::LineDtrOff() { KeyLine(LineChange::DropDtr); }
void KeyLines::LineRtsOn() { KeyLine(LineChange::RaiseRts); }
void KeyLines::LineRtsOff() { KeyLine(LineChange::DropRts); }

void KeyLines::KeyLine(LineChange change) {
    if (!port_.IsOpen()) return;
    // A device that went away is said in the status line; the keying goes
    // on with the tone, and the indicators show what was asked.
    if (!serial_.SwitchLine(port_.PortHandle(), change)) port_.ReportLineFault();
    if (!v_.LinesShownByDevice) ShowLine(change);
    pump_.HandleEvents();
}

void KeyLines::BeginElement() { v_.ElementLines = {false, false, v_.LineRoles.ptt}; }

void KeyLines::ElementLine(LineChange change) {
    if (!port_.IsOpen()) return;
    // A line the station does not key stays as it is; the step still pumps.
    const bool keys = v_.LineRoles.Has(platform::LineOf(change));
    if (keys && change == LineChange::RaiseDtr) v_.ElementLines.dtr = true;
    if (keys && change == LineChange::RaiseRts) v_.ElementLines.rts = true;
    if (keys && !v_.LinesShownByDevice) ShowLine(change);
    pump_.HandleEvents();
}

void KeyLines::ShowLine(LineChange change) {
    view_.ShowLine(platform::LineOf(change), platform::Raises(change));
}

void KeyLines::ShowLineOf(platform::PortHandleT h, LineChange change) {
    // A closed port's indicators stay as its close left them.
    if (port_.IsOpen() && h == port_.PortHandle()) ShowLine(change);
}

} // namespace keyer
