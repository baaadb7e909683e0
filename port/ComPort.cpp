// SPDX-License-Identifier: GPL-3.0-or-later
#include <QString>

#include "core/Keyer.h"
#include "platform/Keying.h"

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

void Keyer::OpenPort() {
    PortHandle = keying_.serial.Open(kDeviceName);
    LineFaultShown = false;
    PortOpen = PortHandle != platform::NoPort ? PortState::Open : PortState::Closed;
    // Kept on purpose: after a failed open the calls below still run, on the
    // invalid handle. They fail harmlessly, and their order is the
    // program's (ui/WindowMap.md).
    keying_.serial.ReadSettings(PortHandle, PortDcb);
    keying_.pump.HandleEvents();
    PortDcb.BaudRate = kBitsPerSecond;
    PortDcb.ByteSize = kDataBits;
    PortDcb.StopBits = platform::StopBits::One;
    keying_.serial.WriteSettings(PortHandle, PortDcb);
    keying_.serial.Purge(PortHandle, kPurgeAll);
}

void Keyer::ReportPortState() {
    if (PortOpen == PortState::Open) view_.ShowPortStatus(QString::fromUtf8(kOpenedText));
    if (PortOpen == PortState::Closed) {
        // The box names one cause for every failure; the status line says
        // which it was, so the operator knows where to look.
        view_.ShowPortStatus(QString::fromUtf8(kFailedPrefix) +
                             QString::fromStdString(keying_.serial.OpenError()));
        view_.Tell(QString::fromUtf8(kBusyText), QString::fromUtf8(kBoxCaption),
                   platform::BoxIcon::None);
    }
}

void Keyer::ReportLineFault() {
    if (LineFaultShown) return;
    const std::string fault = keying_.serial.LineFault(PortHandle);
    if (fault.empty()) return;
    LineFaultShown = true;
    view_.ShowPortStatus(QString::fromUtf8(kFailedPrefix) + QString::fromStdString(fault));
}

void Keyer::OpenCom1() {
    // An open port is kept: a second open of the device would fail against
    // our own hold on it and lose the handle of the open port.
    if (PortOpen != PortState::Open) OpenPort();
    ReportPortState();
    LineDtrOff();
    LineRtsOff();
}

void Keyer::CloseCom1() {
    view_.ShowPortClosed();
    // Only an open port's handle goes to the platform: any other value is
    // invalid or was already closed, and its number may since name something
    // else. Nothing held means nothing failed to close.
    const int closed = PortOpen == PortState::Open ? keying_.serial.Close(PortHandle) : 1;
    PortOpen = closed == 1 ? PortState::Closed : PortState::CloseFailed;
    view_.ShowPortStatus(QString::fromUtf8(kClosedText));
}

} // namespace keyer
