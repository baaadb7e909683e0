// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/ComPort.h"

#include <QString>

namespace keyer {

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
constexpr platform::PurgeWhat kPurgeAll =
    platform::PurgeWhat::AbortOutput | platform::PurgeWhat::AbortInput |
    platform::PurgeWhat::ClearOutput | platform::PurgeWhat::ClearInput;
} // namespace

void ComPort::OpenPort() {
    v_.PortHandle = serial_.Open(kDeviceName);
    v_.LineFaultShown = false;
    v_.PortOpen = v_.PortHandle != platform::NoPort ? PortState::Open : PortState::Closed;
    // Kept on purpose: after a failed open the calls below still run, on the
    // invalid handle. They fail harmlessly, and their order is the
    // program's (ui/WindowMap.md).
    serial_.ReadSettings(v_.PortHandle, v_.PortDcb);
    pump_.HandleEvents();
    v_.PortDcb.BaudRate = kBitsPerSecond;
    v_.PortDcb.ByteSize = kDataBits;
    v_.PortDcb.StopBits = platform::StopBits::One;
    serial_.WriteSettings(v_.PortHandle, v_.PortDcb);
    serial_.Purge(v_.PortHandle, kPurgeAll);
}

void ComPort::ReportPortState() {
    if (IsOpen()) view_.ShowPortStatus(QString::fromUtf8(kOpenedText));
    if (v_.PortOpen == PortState::Closed) {
        // The box names one cause for every failure; the status line says
        // which it was, so the operator knows where to look.
        view_.ShowPortStatus(QString::fromUtf8(kFailedPrefix) +
                             QString::fromStdString(serial_.OpenError()));
        view_.Tell(QString::fromUtf8(kBusyText), QString::fromUtf8(kBoxCaption),
                   platform::BoxIcon::None);
    }
}

void ComPort::ReportLineFault() {
    if (v_.LineFaultShown) return;
    const std::string fault = serial_.LineFault(v_.PortHandle);
    if (fault.empty()) return;
    v_.LineFaultShown = true;
    view_.ShowPortStatus(QString::fromUtf8(kFailedPrefix) + QString::fromStdString(fault));
}

void ComPort::CloseCom1() {
    view_.ShowPortClosed();
    // Only an open port's handle goes to the platform: any other value is
    // invalid or was already closed, and its number may since name something
    // else. Nothing held means nothing failed to close.
    const int closed = IsOpen() ? serial_.Close(v_.PortHandle) : 1;
    v_.PortOpen = closed == 1 ? PortState::Closed : PortState::CloseFailed;
    view_.ShowPortStatus(QString::fromUtf8(kClosedText));
}

} // namespace keyer
