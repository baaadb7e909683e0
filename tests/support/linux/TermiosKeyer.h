// SPDX-License-Identifier: GPL-3.0-or-later
// A keyer program whose serial device is the real termios backend, with
// everything else on the virtual platform: what a second program on the
// same port, or a port that hangs up, does to the window. Tests that
// include this link the Linux backends (support headers that need them
// live in this folder).
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstdint>

#include "platform/linux/TermiosSerial.h"
#include "platform/testing/VirtualPlatform.h"
#include "ui/TForm1.h"

namespace keyer_test {

// The tone on the virtual clock, its lines through the termios backend as
// the device is asked, one change at a time.
class PtyTone final : public platform::Tone {
  public:
    PtyTone(platform::testing::VirtualPlatform &vp, platform::SerialDevice &serial)
        : vp_(vp), serial_(serial) {}
    bool KeyTone(std::uint32_t hz, std::chrono::microseconds length, platform::PortHandleT port,
                 platform::LineSet lines) override {
        using platform::Line;
        bool answered = true;
        const auto key = [&](bool raise) {
            if (lines.dtr)
                answered = serial_.SwitchLine(port, ChangeOf(Line::Dtr, raise)) && answered;
            if (lines.rts)
                answered = serial_.SwitchLine(port, ChangeOf(Line::Rts, raise)) && answered;
        };
        key(true);
        vp_.KeyTone(hz, length, platform::NoPort, {});
        key(false);
        return answered;
    }

  private:
    platform::testing::VirtualPlatform &vp_;
    platform::SerialDevice &serial_;
};

struct TermiosKeyer {
    platform::testing::VirtualPlatform vp;
    platform::linux_backend::KeyingSchedule schedule;
    platform::linux_backend::TermiosSerial serial{schedule};
    PtyTone tone{vp, serial};
    platform::Platform platform{tone, vp, vp, vp, vp, vp, serial, vp, vp, vp};
    TForm1 form{platform};

    // The indicators follow the lines once the device has seen them change.
    void ShowLines() {
        schedule.Drain();
        // A line thread held up past the last moment makes its changes
        // later, one by one: shown until none has come for a while.
        pollfd done{schedule.LinesDoneFd(), POLLIN, 0};
        while (::poll(&done, 1, 100) > 0) {
            std::uint64_t count = 0;
            (void)!::read(done.fd, &count, sizeof count);
            schedule.ShowLinesDone();
        }
    }
};

} // namespace keyer_test
