#pragma once

#include "platform/SerialDevice.h"

namespace platform::linux_backend {

// Serial ports through termios. "COM1" maps to $MORSE_KEYER_COM1, else /dev/ttyS0.
class TermiosSerial final : public SerialDevice {
public:
    PortHandleT CreateFileA(const std::string &name) override;
    bool GetCommState(PortHandleT h, Dcb &dcb) override;
    bool SetCommState(PortHandleT h, const Dcb &dcb) override;
    bool PurgeComm(PortHandleT h, std::uint32_t flags) override;
    bool EscapeCommFunction(PortHandleT h, std::uint32_t code) override;
    int CloseHandle(PortHandleT h) override;
};

} // namespace platform::linux_backend
