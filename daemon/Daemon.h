// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a network keyer: no window, the requests of logging
// programs on UDP, keyed on COM1's lines and the tone.
#pragma once

#include <vector>

#include <QString>

#include "daemon/DaemonKeyer.h"
#include "net/Listening.h"

namespace daemon_keyer {

struct DaemonRun {
    StartValues start;
    std::vector<net::Endpoint> listen;
};

// Runs until it is told to end (the exit request); the exit status.
int RunDaemon(const DaemonRun &run);

} // namespace daemon_keyer
