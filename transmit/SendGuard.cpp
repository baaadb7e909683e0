// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Keyer.h"
#include "platform/Keying.h"

namespace keyer {

Keyer::Keyer(platform::Keying keying, View *view)
    : keying_(keying), view_(view ? *view : noView_) {}

// The send commands share one telegram state and one set of sender working
// values; a second send started inside the pumps of the first would leave
// the first with a position past the end of the text. So one runs at a time.
void Keyer::RunSend(const std::function<void()> &command) {
    if (SendRunning) {
        keying_.sound.Chime(platform::BoxIcon::Error);
        return;
    }
    struct Finish {
        Keyer &keyer;
        ~Finish() {
            keyer.SendRunning = false;
            keyer.keying_.pump.SendEnds();
        }
    } finish{*this};
    SendRunning = true;
    command();
}

} // namespace keyer
