// SPDX-License-Identifier: GPL-3.0-or-later
// COM1 unmapped is /dev/ttyS0, on many machines their console: no test may
// reach it, whatever its environment says or leaves out.
#pragma once

namespace keyer_test {

// Where a test's COM1 goes unless the test maps it elsewhere: no device.
inline constexpr const char *NoCom1 = "/nonexistent/com1";

// Maps an unmapped COM1 to NoCom1. False, having said why, where any port
// is mapped to a /dev/ttyS device (by name or through a link): the process
// must end before a test runs. Every test process calls it first.
bool KeepPortsOffTheConsole();

} // namespace keyer_test
