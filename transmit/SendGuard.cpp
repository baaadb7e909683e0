// SPDX-License-Identifier: GPL-3.0-or-later
#include "transmit/Sends.h"

namespace keyer {

// The send commands share one telegram state and one set of sender working
// values; a second send started inside the pumps of the first would leave
// the first with a position past the end of the text. So one runs at a time.
void Sends::RunSend(const std::function<void()> &command) {
    if (v_.SendRunning) {
        keying_.sound.Chime(platform::BoxIcon::Error);
        return;
    }
    struct Finish {
        Sends &sends;
        ~Finish() {
            sends.v_.SendRunning = false;
            sends.keying_.pump.SendEnds();
        }
    } finish{*this};
    v_.SendRunning = true;
    command();
}

} // namespace keyer
