#include "ui/TForm1.h"
#include "ui/VclLook.h"

void TForm1::LineDtrOn() { KeyLine(platform::SETDTR); }
void TForm1::LineDtrOff() { KeyLine(platform::CLRDTR); }
void TForm1::LineRtsOn() { KeyLine(platform::SETRTS); }
void TForm1::LineRtsOff() { KeyLine(platform::CLRRTS); }

void TForm1::KeyLine(std::uint32_t code) {
    // Only exactly 1 means open: a failed close leaves another value behind.
    if (PortOpen != 1) return;
    // A device that went away is said in the status line; the keying goes
    // on with the tone, and the indicators show what was asked.
    if (!Platform.serial.EscapeCommFunction(PortHandle, code)) ReportLineFault();
    if (!LinesShownByDevice) ShowLine(code);
    Platform.pump.ProcessMessages();
}

void TForm1::ShowLine(std::uint32_t code) {
    const bool raised = code == platform::SETDTR || code == platform::SETRTS;
    const QColor &colour = raised ? vcl::clRed : vcl::clYellow;
    // The relay hangs on pin 7, so its indicator follows RTS.
    const bool dtr = code == platform::SETDTR || code == platform::CLRDTR;
    for (TPanel *panel : {dtr ? Panel20 : Panel23, dtr ? nullptr : Panel26}) {
        if (!panel) continue;
        panel->SetColor(colour);
        // Shown now, not when the window's thread next handles events: it
        // may be waiting out a tone.
        if (LinesShownByDevice) panel->repaint();
    }
}

void TForm1::ShowLineOf(platform::PortHandleT h, std::uint32_t code) {
    // A closed port's indicators stay as its close left them.
    if (PortOpen == 1 && h == PortHandle) ShowLine(code);
}
