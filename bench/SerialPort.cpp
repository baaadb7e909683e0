// SPDX-License-Identifier: GPL-3.0-or-later
// What the serial port costs the keying, on a pseudo-terminal standing in
// for COM1: one line change (the call the keyer makes four times around
// every tone), one settings read, and a whole open with its settings and
// close, side by side. Prints microseconds per call.
#include <chrono>
#include <cstdio>

#include "bench/BenchSupport.h"
#include "platform/linux/TermiosSerial.h"
#include "tests/support/PseudoTerminal.h"

namespace {

using bench::MicrosPerCall;

} // namespace

int main() {
    using namespace platform;
    keyer_test::PseudoTerminal pty;
    linux_backend::KeyingSchedule schedule;
    linux_backend::TermiosSerial serial{schedule};

    const double open = MicrosPerCall(2000, [&](int) {
        const PortHandleT h = serial.Open("COM1");
        PortSettings dcb;
        serial.ReadSettings(h, dcb);
        dcb.BaudRate = 100;
        dcb.ByteSize = 6;
        dcb.StopBits = StopBits::One;
        serial.WriteSettings(h, dcb);
        serial.Purge(h, PurgeWhat::AbortOutput | PurgeWhat::AbortInput | PurgeWhat::ClearOutput |
                            PurgeWhat::ClearInput);
        serial.Close(h);
    });
    const PortHandleT h = serial.Open("COM1");
    if (h == NoPort) {
        std::fprintf(stderr, "no port at %s\n", pty.path.c_str());
        return 1;
    }
    PortSettings dcb;
    const double read = MicrosPerCall(200000, [&](int) { serial.ReadSettings(h, dcb); });
    // A pseudo-terminal refuses the call in the driver, after the same
    // descriptor look-up and system call a serial port takes.
    const double line =
        MicrosPerCall(200000, [&](int) { serial.SwitchLine(h, LineChange::RaiseDtr); });
    serial.Close(h);

    std::printf("%-34s %10s\n", "call", "us");
    std::printf("%-34s %10.3f\n", "line change (SwitchLine)", line);
    std::printf("%-34s %10.3f\n", "settings read (ReadSettings)", read);
    std::printf("%-34s %10.3f\n", "open, settings, purge, close", open);
    std::printf("four line changes per element: %.4f%% of a 60 ms dot\n", 4 * line / 600.0);
    return 0;
}
