// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Keyer.h"
#include "platform/Keying.h"

namespace keyer {

void Keyer::SendNextChar() {
    keying_.pump.StepBegins();
    auto &s = TelegramState;
    std::uint16_t r = LowerRemaining();
    keying_.pump.HandleEvents();
    std::uint16_t pos = s.TextPos + 1;
    if (!TakeCharAt(pos)) {
        RestartPass();
        if (s.TextSnapshot.isEmpty()) return;
        r = LowerRemaining();
        pos = 1;
        TakeCharAt(pos);
    }
    EchoCurChar();
    s.TextPos = pos;
    // What a handler in the pump above gave Remaining is replaced; its
    // panel keeps what that handler showed.
    s.Remaining = r;
    SendChar();
    ShowCurChar();
    view_.MarkSent(pos - 1, 1);
    CountSentChar();
    // Every test reads the fields afresh: a handler run in the pump before
    // it may have changed them.
    if (s.TextLen == s.TextPos) s.SentInText = 0;
    keying_.pump.HandleEvents();
    if (s.TextLen == s.TextPos) s.TextPos = 0;
    keying_.pump.HandleEvents();
    if (s.TextLen == s.SentInRepeat) ShowIdle();
    keying_.pump.HandleEvents();
    if (s.TextLen == s.SentInRepeat) {
        IncRepeatCount();
        // The pause between repetitions handles no events.
        keying_.wait.Pause(std::chrono::milliseconds(TimingSettings.TextGap));
    }
    keying_.pump.HandleEvents();
    if (s.SentInText == 0) BeginPass();
}

void Keyer::BeginPass() {
    ShowBusy();
    TelegramState.SentInRepeat = 0;
    ResetTelegram();
}

void Keyer::RestartPass() {
    // The position to take lies past the end of the text (it was shortened,
    // or a send-once left the position at its end): start over from the
    // first character, as after the last one.
    auto &s = TelegramState;
    s.TextPos = 0;
    s.SentInText = 0;
    if (s.TextSnapshot.isEmpty()) {
        ResetTelegram();
        return;
    }
    BeginPass();
}

void Keyer::SendContinuously() {
    auto &s = TelegramState;
    ResetTelegram();
    s.TextPos = 0;
    // The run starts at the text's first character, so its count of the
    // repetition starts there too: a count kept from a run stopped halfway
    // put the pause between repetitions inside the text on the first pass.
    s.SentInRepeat = 0;
    s.StopFlag = 0;
    ShowBusy();
    s.RepeatCount = 1;
    view_.ShowCount(Count::Repeats, s.RepeatCount);
    RunStops = true;
    while (s.StopFlag == 0 && !EndRequested) {
        SendNextChar();
        // An empty text has nothing to repeat: the run ends as a stop ends it.
        if (s.TextSnapshot.isEmpty()) Stop();
    }
    RunStops = false;
    // A stop taken in the text's last character lets that step set up the
    // next pass, which turns the panels red again: a run that has ended
    // must not look as if it were still sending.
    if (s.StopFlag != 0) ShowIdle();
}

void Keyer::Stop() {
    // The run's loop ends after the character it is keying, which is ahead
    // of what is heard: the operator stops what is heard.
    if (RunStops) keying_.pump.StopOnAir();
    TelegramState.StopFlag = 1;
    ShowIdle();
}

void Keyer::SendOneStep() {
    ResetTelegram();
    SendNextChar();
    keying_.sound.Chime(platform::BoxIcon::Error);
}

} // namespace keyer
