// SPDX-License-Identifier: GPL-3.0-or-later
// A serial port as the keyer uses it: opened exclusively by name, its line
// settings read and written as one block, purged, its modem-control lines
// raised and dropped, closed. No data is ever read or written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

using PortHandleT = std::intptr_t;
// What Open returns when the port did not open.
inline constexpr PortHandleT NoPort = -1;
// A keyer's handle before its first open.
inline constexpr PortHandleT NoPortYet = 0;

// A key line of the port, and a change of one.
enum class Line : std::uint8_t { Dtr, Rts };
enum class LineChange : std::uint8_t { RaiseDtr, DropDtr, RaiseRts, DropRts };

constexpr LineChange ChangeOf(Line line, bool raise) {
    if (line == Line::Dtr) return raise ? LineChange::RaiseDtr : LineChange::DropDtr;
    return raise ? LineChange::RaiseRts : LineChange::DropRts;
}
constexpr Line LineOf(LineChange change) {
    return change == LineChange::RaiseDtr || change == LineChange::DropDtr ? Line::Dtr : Line::Rts;
}
constexpr bool Raises(LineChange change) {
    return change == LineChange::RaiseDtr || change == LineChange::RaiseRts;
}

// A push-to-talk line: up `leadMs` before the first key-down of a
// transmission, down `tailMs` after its last; a pause longer than both
// together ends the transmission.
struct PttLine {
    std::optional<Line> line;
    std::uint16_t leadMs = 0;
    std::uint16_t tailMs = 0;
    bool operator==(const PttLine &) const = default;
};

// The key lines an element keys, and the push-to-talk line around it.
struct LineSet {
    bool dtr = false;
    bool rts = false;
    PttLine ptt{};
    bool empty() const { return !dtr && !rts; }
    bool Has(Line l) const { return l == Line::Dtr ? dtr : rts; }
    bool operator==(const LineSet &) const = default;
};

// What a purge ends and empties; the values combine, and a purge is
// recorded by their sum.
enum class PurgeWhat : std::uint8_t {
    AbortOutput = 0x01,
    AbortInput = 0x02,
    ClearOutput = 0x04,
    ClearInput = 0x08,
};
constexpr PurgeWhat operator|(PurgeWhat a, PurgeWhat b) {
    return PurgeWhat(std::uint8_t(a) | std::uint8_t(b));
}
constexpr bool Has(PurgeWhat set, PurgeWhat what) { return std::uint8_t(set) & std::uint8_t(what); }

enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class StopBits : std::uint8_t { One, OneAndHalf, Two };

// The line settings the keyer sets. Writing them changes only these: the
// port keeps its parity, flow control and the rest as they are.
struct PortSettings {
    std::uint32_t BaudRate = 0;
    std::uint8_t ByteSize = 0;
    platform::Parity Parity = Parity::None;
    platform::StopBits StopBits = StopBits::One;
    bool operator==(const PortSettings &) const = default;
};

class SerialDevice {
  public:
    virtual ~SerialDevice() = default;
    // Opens the named port for exclusive use; NoPort on failure.
    virtual PortHandleT Open(const std::string &name) = 0;
    virtual bool ReadSettings(PortHandleT h, PortSettings &dcb) = 0;
    virtual bool WriteSettings(PortHandleT h, const PortSettings &dcb) = 0;
    virtual bool Purge(PortHandleT h, PurgeWhat what) = 0;
    virtual bool SwitchLine(PortHandleT h, LineChange change) = 0;
    // 1 when the port was closed, 0 on failure.
    virtual int Close(PortHandleT h) = 0;
    // Why the last Open failed, for the operator (UTF-8, Russian,
    // naming the device); empty after a successful open.
    virtual std::string OpenError() const = 0;
    // Why the open port's lines no longer answer (the device went away), in
    // the same words; empty while they do.
    virtual std::string LineFault(PortHandleT) const { return {}; }
    // A device whose lines change later than asked says when they did:
    // `shown` gets, on the window's thread, each change as it reaches the
    // device. False where they change when asked.
    using LineShown = std::function<void(PortHandleT h, LineChange change)>;
    // By value: a backend that shows the lines keeps `shown`.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual bool ShowLinesWith(LineShown) { return false; }
};

} // namespace platform
