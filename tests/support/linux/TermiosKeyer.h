// A keyer program whose serial device is the real termios backend, with
// everything else on the virtual platform: what a second program on the
// same port, or a port that hangs up, does to the window. Tests that
// include this link the Linux backends (support headers that need them
// live in this folder).
#pragma once

#include <poll.h>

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
    void ShowLines() {
        schedule.Drain();
        // A line thread held up past the last moment.
        pollfd done{schedule.LinesDoneFd(), POLLIN, 0};
        ::poll(&done, 1, 100);
        schedule.ShowLinesDone();
    }
};

} // namespace keyer_test
