// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PortMapping.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// Checks the port mappings in the environment before a test can open a port: one that leads to a
// console device gives false, and a missing or empty COM1 mapping is replaced.
extern char **environ;

namespace keyer_test {

namespace {

bool OnTheConsole(const char *device) {
    constexpr std::string_view Console = "/dev/ttyS";
    if (std::string_view(device).starts_with(Console)) return true;
    // Resolving a link opens nothing.
    char real[PATH_MAX];
    // realpath gives null for a path that does not resolve, which counts as not the console.
    return ::realpath(device, real) && std::string_view(real).starts_with(Console);
}

} // namespace

bool KeepPortsOffTheConsole() {
    constexpr std::string_view Mapping = "MORSE_KEYER_COM";
    for (char **entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        const auto equals = variable.find('=');
        if (!variable.starts_with(Mapping) || equals == std::string_view::npos) continue;
        if (OnTheConsole(*entry + equals + 1)) {
            std::fprintf(stderr, "refused: %s maps a port to the machine's console\n", *entry);
            return false;
        }
    }
    const char *com1 = std::getenv("MORSE_KEYER_COM1");
    // setenv may move the environ array, so it waits until the walk above is over.
    if (!com1 || !*com1) ::setenv("MORSE_KEYER_COM1", NoCom1, 1);
    return true;
}

} // namespace keyer_test
