// A serial port as the keyer uses it: opened exclusively by name, its line
// settings read and written as one block, purged, its modem-control lines
// raised and dropped, closed. No data is ever read or written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

using PortHandleT = std::intptr_t;
inline constexpr PortHandleT NULL_HANDLE = 0;
inline constexpr PortHandleT INVALID_HANDLE_VALUE = -1;

inline constexpr std::uint8_t ONESTOPBIT = 0;
inline constexpr std::uint32_t PURGE_TXABORT = 0x01;
inline constexpr std::uint32_t PURGE_RXABORT = 0x02;
inline constexpr std::uint32_t PURGE_TXCLEAR = 0x04;
inline constexpr std::uint32_t PURGE_RXCLEAR = 0x08;

// Modem-control line actions.
inline constexpr std::uint32_t SETRTS = 3;
inline constexpr std::uint32_t CLRRTS = 4;
inline constexpr std::uint32_t SETDTR = 5;
inline constexpr std::uint32_t CLRDTR = 6;

// The line settings the keyer sets. Writing them changes only these: the
// port keeps its parity, flow control and the rest as they are.
struct PortSettings {
    std::uint32_t BaudRate = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;
    std::uint8_t StopBits = 0;
    bool operator==(const PortSettings &) const = default;
};

class SerialDevice {
  public:
    virtual ~SerialDevice() = default;
    // Opens the named port for exclusive use; INVALID_HANDLE_VALUE on failure.
    virtual PortHandleT Open(const std::string &name) = 0;
    virtual bool ReadSettings(PortHandleT h, PortSettings &dcb) = 0;
    virtual bool WriteSettings(PortHandleT h, const PortSettings &dcb) = 0;
    virtual bool Purge(PortHandleT h, std::uint32_t flags) = 0;
    virtual bool SwitchLine(PortHandleT h, std::uint32_t code) = 0;
    // 1 when the port was closed, 0 on failure.
    virtual int Close(PortHandleT h) = 0;
    // Why the last Open failed, for the operator (UTF-8, Russian,
    // naming the device); empty after a successful open.
    virtual std::string OpenError() const = 0;
    // Why the open port's lines no longer answer (the device went away), in
    // the same words; empty while they do.
    virtual std::string LineFault(PortHandleT) const { return {}; }
    // A device whose lines change later than asked says when they did:
    // `shown` gets, on the window's thread, the escape code of each change
    // as it reaches the device. False where they change when asked.
    using LineShown = std::function<void(PortHandleT h, std::uint32_t code)>;
    virtual bool ShowLinesWith(LineShown) { return false; }
};

} // namespace platform
