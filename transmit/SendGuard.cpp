// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Keyer.h"
#include "platform/Platform.h"

namespace keyer {

Keyer::Keyer(Output &output, View *view) : out_(output), view_(view ? *view : noView_) {}

// The send commands share one telegram state and one set of sender working
// values; a second send started inside the pumps of the first would leave
// the first with a position past the end of the text. So one runs at a time.
void Keyer::RunSend(const std::function<void()> &command) {
    if (SendRunning) {
        out_.Chime(platform::BoxIcon::Error);
        return;
    }
    struct Finish {
        Keyer &keyer;
        ~Finish() {
            keyer.SendRunning = false;
            keyer.out_.SendEnds();
        }
    } finish{*this};
    SendRunning = true;
    command();
}

} // namespace keyer
