#include "ui/TForm1.h"
#include "ui/VclLook.h"

void TForm1::LineDtrOn() { KeyLine(platform::SETDTR, true, Panel20, nullptr); }
void TForm1::LineDtrOff() { KeyLine(platform::CLRDTR, false, Panel20, nullptr); }
// The relay hangs on pin 7, so its indicator follows RTS.
void TForm1::LineRtsOn() { KeyLine(platform::SETRTS, true, Panel23, Panel26); }
void TForm1::LineRtsOff() { KeyLine(platform::CLRRTS, false, Panel23, Panel26); }

void TForm1::KeyLine(std::uint32_t code, bool raised, TPanel *first, TPanel *second) {
    // Only exactly 1 means open: a failed close leaves another value behind.
    if (PortOpen != 1) return;
    // A device that went away is said in the status line; the keying goes
    // on with the tone, and the indicators show what was asked.
    if (!Platform.serial.EscapeCommFunction(PortHandle, code)) ReportLineFault();
    const QColor &colour = raised ? vcl::clRed : vcl::clYellow;
    first->SetColor(colour);
    if (second) second->SetColor(colour);
    Platform.pump.ProcessMessages();
}
