// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal standing in for a serial port: while it lives COM1 maps
// to its device, and `watcher`, a second descriptor on that device, shows
// what was done to it.
#pragma once

#include <optional>
#include <string>

namespace keyer_test {

class PseudoTerminal {
  public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Closes the far end: the device hangs up, as a pulled USB adapter does.
    void HangUp();

    int master = -1;
    int watcher = -1;
    std::string path;

  private:
    std::optional<std::string> previousMapping_;
};

} // namespace keyer_test
