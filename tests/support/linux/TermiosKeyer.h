// A keyer program whose serial device is the real termios backend, with
// everything else on the virtual platform: what a second program on the
// same port, or a port that hangs up, does to the window. Tests that
// include this link the Linux backends (support headers that need them
// live in this folder).
#pragma once

#include <cstdint>

#include <poll.h>
#include <unistd.h>

#include "platform/linux/TermiosSerial.h"
#include "platform/testing/VirtualPlatform.h"
#include "ui/TForm1.h"

namespace keyer_test {

struct TermiosKeyer {
    platform::testing::VirtualPlatform vp;
    platform::linux_backend::KeyingSchedule schedule;
    platform::linux_backend::TermiosSerial serial{schedule};
    platform::Platform platform{vp, vp, vp, vp, vp, vp, serial, vp, vp, vp};
    TForm1 form{platform};

    // The indicators follow the lines once the device has seen them change.
    // Changes asked for one after another are made one after another, each
    // told of as it is made: they are shown until the line thread has made
    // none for a while, not just the first that comes.
    void ShowLines() {
        schedule.Drain();
        pollfd done{schedule.LinesDoneFd(), POLLIN, 0};
        while (::poll(&done, 1, 100) > 0) {
            std::uint64_t told = 0;
            (void)!::read(done.fd, &told, sizeof told);
            schedule.ShowLinesDone();
        }
    }
};

} // namespace keyer_test
