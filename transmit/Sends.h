// SPDX-License-Identifier: GPL-3.0-or-later
// The send commands: the text once (transmit/SendOnce.cpp), over and over
// until stopped or one character per press (transmit/ContinuousSend.cpp),
// one at a time (transmit/SendGuard.cpp), with the steps they share for
// each character (transmit/SendSteps.cpp). Each character is keyed by the
// character sender and counted in the telegram's state.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "core/View.h"
#include "morse/CharSender.h"
#include "morse/CharacterCode.h"
#include "platform/Keying.h"
#include "transmit/Telegram.h"
#include "transmit/TimingValues.h"

namespace keyer {

class Sends {
  public:
    struct Values {
        bool SendRunning = false;
        // Only a continuous run ends at a stop; the other sends go on.
        bool RunStops = false;
        // The window is to close: a running send ends after its current step.
        bool EndRequested = false;
        bool operator==(const Values &) const = default;
    };
    struct Parts {
        CharSender &sender;
        CharacterCode &code;
        Telegram &telegram;
        const TimingValues &timing;
    };
    Sends(Parts parts, platform::Keying keying, View &view)
        : p_(parts), keying_(keying), view_(view) {}

    void SendTextOnce();
    void SendContinuously();
    void SendNextChar();
    void SendOneStep();
    // Ends a continuous send after the character on the air.
    void Stop();

    // One send at a time: a second one asked for inside the pumps of the
    // first only sounds the error chime.
    void RunSend(const std::function<void()> &command);
    bool Sending() const { return v_.SendRunning; }
    // The window is to close: a running send ends after its current step.
    void RequestEnd() { v_.EndRequested = true; }
    // Whether an end was asked for, which is then taken.
    bool TakeEndRequest() { return std::exchange(v_.EndRequested, false); }

    void EchoCurChar();
    void ShowCurChar();

    const Values &values() const { return v_; }
    void Restore(const Values &values) { v_ = values; }

  private:
    // Takes the character at `pos` of the view's text; false past its end.
    bool TakeCharAt(std::uint16_t pos);
    void BeginPass();
    void RestartPass();

    const Parts p_;
    const platform::Keying keying_;
    View &view_;
    Values v_;
};

} // namespace keyer
