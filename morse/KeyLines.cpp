#include "core/Keyer.h"
#include "platform/Platform.h"

namespace keyer {

void Keyer::LineDtrOn() { KeyLine(platform::SETDTR); }
void Keyer::LineDtrOff() { KeyLine(platform::CLRDTR); }
void Keyer::LineRtsOn() { KeyLine(platform::SETRTS); }
void Keyer::LineRtsOff() { KeyLine(platform::CLRRTS); }

void Keyer::KeyLine(std::uint32_t code) {
    // Only exactly 1 means open: a failed close leaves another value behind.
    if (PortOpen != 1) return;
    // A device that went away is said in the status line; the keying goes
    // on with the tone, and the indicators show what was asked.
    if (!out_.SwitchLine(PortHandle, code)) ReportLineFault();
    if (!LinesShownByDevice) ShowLine(code);
    out_.Pump();
}

void Keyer::ElementLine(std::uint32_t code) {
    if (PortOpen != 1) return;
    if (code == platform::SETDTR) ElementLines |= platform::KEY_DTR;
    if (code == platform::SETRTS) ElementLines |= platform::KEY_RTS;
    if (!LinesShownByDevice) ShowLine(code);
    out_.Pump();
}

void Keyer::ShowLine(std::uint32_t code) {
    const bool raised = code == platform::SETDTR || code == platform::SETRTS;
    const bool dtr = code == platform::SETDTR || code == platform::CLRDTR;
    view_.ShowLine(dtr ? Line::Dtr : Line::Rts, raised);
}

void Keyer::ShowLineOf(platform::PortHandleT h, std::uint32_t code) {
    // A closed port's indicators stay as its close left them.
    if (PortOpen == 1 && h == PortHandle) ShowLine(code);
}

} // namespace keyer
