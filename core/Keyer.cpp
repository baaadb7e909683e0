// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Keyer.h"

namespace keyer {

Keyer::Keyer(platform::Keying keying, View *view)
    : view_(view ? *view : noView_), port_(keying.serial, keying.pump, view_),
      lines_(port_, keying.serial, keying.pump, view_), timing_(view_), telegram_(view_),
      sender_({code_, timing_, port_, lines_, telegram_}, keying, view_),
      sends_({sender_, code_, telegram_, timing_}, keying, view_) {}

KeyerValues Keyer::Values() const {
    return {code_.values(),   port_.values(),     lines_.values(),
            timing_.values(), telegram_.values(), sends_.values()};
}

void Keyer::Restore(const KeyerValues &values) {
    code_.Restore(values.code);
    port_.Restore(values.port);
    lines_.Restore(values.lines);
    timing_.Restore(values.timing);
    telegram_.Restore(values.telegram);
    sends_.Restore(values.sends);
}

void Keyer::SetStartValues() {
    timing_.SetStartValues();
    code_.TakeChar('0');
    telegram_.SetStartValues();
}

void Keyer::ResetToStart() {
    view_.ClearEcho();
    telegram_.MoveTo(0);
    telegram_.ResetTelegram();
    telegram_.RestartText();
    telegram_.RestartRepeat();
    timing_.ResetToStart();
}

void Keyer::OpenCom1() {
    // An open port is kept: a second open of the device would fail against
    // our own hold on it and lose the handle of the open port.
    if (!port_.IsOpen()) port_.OpenPort();
    port_.ReportPortState();
    lines_.LineDtrOff();
    lines_.LineRtsOff();
}

} // namespace keyer
