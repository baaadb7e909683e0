// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PseudoTerminal.h"

#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace keyer_test {

namespace {
// Opens a pseudo-terminal and maps COM1 to its device until destruction, which puts the earlier
// mapping back or removes the variable.
constexpr const char *kMapping = "MORSE_KEYER_COM1";
}

PseudoTerminal::PseudoTerminal() {
    // Copied, since the later setenv may invalidate the pointer.
    if (const char *old = std::getenv(kMapping)) previousMapping_ = old;
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The device can be opened only after grantpt and unlockpt.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    path = ::ptsname(master);
    watcher = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (watcher < 0) throw std::runtime_error("cannot open " + path);
    ::setenv(kMapping, path.c_str(), 1);
}

PseudoTerminal::~PseudoTerminal() {
    if (previousMapping_)
        ::setenv(kMapping, previousMapping_->c_str(), 1);
    else
        ::unsetenv(kMapping);
    ::close(watcher);
    HangUp();
}

void PseudoTerminal::HangUp() {
    if (master >= 0) ::close(master);
    // Marks it closed, so the destructor does not close the number again.
    master = -1;
}

} // namespace keyer_test
