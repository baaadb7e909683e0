// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Keyer.h"
#include "platform/Keying.h"

namespace keyer {

using platform::LineChange;

void Keyer::LineDtrOn() { KeyLine(LineChange::RaiseDtr); }
void Keyer::LineDtrOff() { KeyLine(LineChange::DropDtr); }
void Keyer::LineRtsOn() { KeyLine(LineChange::RaiseRts); }
void Keyer::LineRtsOff() { KeyLine(LineChange::DropRts); }

void Keyer::KeyLine(LineChange change) {
    // Only Open acts: a failed close leaves CloseFailed behind.
    if (PortOpen != PortState::Open) return;
    // A device that went away is said in the status line; the keying goes
    // on with the tone, and the indicators show what was asked.
    if (!keying_.serial.SwitchLine(PortHandle, change)) ReportLineFault();
    if (!LinesShownByDevice) ShowLine(change);
    keying_.pump.HandleEvents();
}

void Keyer::ElementLine(LineChange change) {
    if (PortOpen != PortState::Open) return;
    // A line the station does not key stays as it is; the step still pumps.
    const bool keys = LineRoles.Has(platform::LineOf(change));
    if (keys && change == LineChange::RaiseDtr) ElementLines.dtr = true;
    if (keys && change == LineChange::RaiseRts) ElementLines.rts = true;
    if (keys && !LinesShownByDevice) ShowLine(change);
    keying_.pump.HandleEvents();
}

void Keyer::ShowLine(LineChange change) {
    view_.ShowLine(platform::LineOf(change), platform::Raises(change));
}

void Keyer::ShowLineOf(platform::PortHandleT h, LineChange change) {
    // A closed port's indicators stay as its close left them.
    if (PortOpen == PortState::Open && h == PortHandle) ShowLine(change);
}

} // namespace keyer
