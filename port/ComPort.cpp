#include <QString>

#include "ui/TForm1.h"
#include "ui/VclLook.h"

namespace {
// The operator reads "СОМ" in Cyrillic; the system's device name is Latin.
const char *const kDeviceName = "COM1";
const char *const kOpenedText = "Порт СОМ1 открыт  ";
const char *const kClosedText = "Порт СОМ1 закрыт  ";
const char *const kBusyText = "  СОМ1 порт занят другой программой ";
const char *const kBoxCaption = " Сообщение о СОМ1 порте ";
const char *const kFailedPrefix = "СОМ1: ";
constexpr std::uint32_t kBitsPerSecond = 100;
constexpr std::uint8_t kDataBits = 6;
constexpr std::uint32_t kPurgeAll = platform::PURGE_TXABORT | platform::PURGE_RXABORT |
                                    platform::PURGE_TXCLEAR | platform::PURGE_RXCLEAR;
// The status line is narrow: its text is shown from the start, and whole in
// its tip.
void ShowStatus(QLineEdit *edit, const QString &text) {
    edit->setText(text);
    edit->setCursorPosition(0);
    edit->setToolTip(text.trimmed());
}

} // namespace

void TForm1::OpenPort() {
    auto &serial = Platform.serial;
    PortHandle = serial.CreateFileA(kDeviceName);
    LineFaultShown = false;
    PortOpen = PortHandle != platform::INVALID_HANDLE_VALUE ? 1 : 0;
    // Kept on purpose: after a failed open the calls below still run, on the
    // invalid handle. They fail harmlessly, and their order is the
    // program's (ui/WindowMap.md).
    serial.GetCommState(PortHandle, PortDcb);
    Platform.pump.ProcessMessages();
    PortDcb.BaudRate = kBitsPerSecond;
    PortDcb.ByteSize = kDataBits;
    PortDcb.StopBits = platform::ONESTOPBIT;
    serial.SetCommState(PortHandle, PortDcb);
    serial.PurgeComm(PortHandle, kPurgeAll);
}

void TForm1::ReportPortState() {
    if (PortOpen == 1) ShowStatus(Edit29, QString::fromUtf8(kOpenedText));
    if (PortOpen == 0) {
        // The box names one cause for every failure; the status line says
        // which it was, so the operator knows where to look.
        ShowStatus(Edit29, QString::fromUtf8(kFailedPrefix) +
                               QString::fromStdString(Platform.serial.LastOpenError()));
        Platform.boxes.MessageBoxA(nullptr, QString::fromUtf8(kBusyText),
                                   QString::fromUtf8(kBoxCaption), platform::MB_OK);
    }
}

void TForm1::ReportLineFault() {
    if (LineFaultShown) return;
    const std::string fault = Platform.serial.LineFault(PortHandle);
    if (fault.empty()) return;
    LineFaultShown = true;
    ShowStatus(Edit29, QString::fromUtf8(kFailedPrefix) + QString::fromStdString(fault));
}

void TForm1::Button23Click() {
    // An open port is kept: a second open of the device would fail against
    // our own hold on it and lose the handle of the open port.
    if (PortOpen != 1) OpenPort();
    ReportPortState();
    LineDtrOff();
    LineRtsOff();
}

void TForm1::Button28Click() {
    Panel23->SetColor(vcl::clPurple);
    Panel20->SetColor(vcl::clPurple);
    Panel26->SetColor(vcl::clPurple);
    // Only an open port's handle goes to the platform: any other value is
    // invalid or was already closed, and its number may since name something
    // else. Nothing held means nothing failed to close.
    const int closed = PortOpen == 1 ? Platform.serial.CloseHandle(PortHandle) : 1;
    PortOpen = closed == 1 ? 0 : 4;
    ShowStatus(Edit29, QString::fromUtf8(kClosedText));
}

void TForm1::Button24Click() { LineRtsOn(); }
void TForm1::Button25Click() { LineRtsOff(); }
void TForm1::Button26Click() { LineDtrOn(); }
void TForm1::Button27Click() { LineDtrOff(); }
