// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal port whose modem lines the preloaded line-watch library
// answers and logs, opened as the keyer opens a port, with both lines down
// and the changes made so far set aside: Changes() is what the device saw
// since. Tests that include this link the Linux backends.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/linux/MonotonicWait.h"
#include "tests/support/PseudoTerminal.h"

namespace keyer_test {

struct LineChange {
    platform::linux_backend::MonoNs at;
    bool dtr;
    bool rts;
};

class WatchedPort : public ::testing::Test {
  protected:
    static constexpr int Dtr = TIOCM_DTR;
    static constexpr int Rts = TIOCM_RTS;

    void SetUp() override {
        const char *log = std::getenv("MK_LINES_LOG");
        if (!log) GTEST_SKIP() << "run with the line-watch library preloaded (CTest does)";
        logPath_ = log;
        fd = ::open(pty_.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int lines = 0;
        ASSERT_EQ(::ioctl(fd, TIOCMGET, &lines), 0) << "the line-watch library is not loaded";
        // The open raised both, as a serial port's does.
        int both = Dtr | Rts;
        ::ioctl(fd, TIOCMBIC, &both);
        skip_ = Changes().size();
    }
    void TearDown() override {
        if (fd >= 0) ::close(fd);
    }

    std::vector<LineChange> Changes() const {
        std::vector<LineChange> all;
        std::ifstream in(logPath_);
        LineChange c{};
        int dtr = 0;
        int rts = 0;
        while (in >> c.at >> dtr >> rts)
            all.push_back({c.at, dtr != 0, rts != 0});
        all.erase(all.begin(), all.begin() + std::ptrdiff_t(std::min(skip_, all.size())));
        return all;
    }

    // What the device saw once it has seen `count` changes. A line thread
    // held up by a busy machine is waited for: only one that never comes
    // ends the wait, after seconds, with what was seen by then.
    std::vector<LineChange> ChangesOnceThereAre(std::size_t count) const {
        const platform::linux_backend::MonoNs hang = In(HangMs);
        auto seen = Changes();
        while (seen.size() < count && platform::linux_backend::MonotonicNow() < hang) {
            Pause(1);
            seen = Changes();
        }
        return seen;
    }
    static constexpr int HangMs = 5000;

    static platform::linux_backend::MonoNs In(int ms) {
        return platform::linux_backend::MonotonicNow() + ms * platform::linux_backend::NsPerMs;
    }
    static void Pause(int ms) { platform::linux_backend::WaitUntil(In(ms)); }

    PseudoTerminal pty_;
    int fd = -1;

  private:
    std::string logPath_;
    std::size_t skip_ = 0;
};

} // namespace keyer_test
