// SPDX-License-Identifier: GPL-3.0-or-later
#include "transmit/Sends.h"

namespace keyer {

void Sends::SendNextChar() {
    keying_.pump.StepBegins();
    Telegram &t = p_.telegram;
    const auto &s = t.TelegramState();
    std::uint16_t r = t.LowerRemaining();
    keying_.pump.HandleEvents();
    std::uint16_t pos = s.TextPos + 1;
    if (!TakeCharAt(pos)) {
        RestartPass();
        if (s.TextSnapshot.isEmpty()) return;
        r = t.LowerRemaining();
        pos = 1;
        TakeCharAt(pos);
    }
    EchoCurChar();
    t.MoveTo(pos);
    // What a handler in the pump above gave Remaining is replaced; its
    // panel keeps what that handler showed.
    t.KeepRemaining(r);
    p_.sender.SendChar();
    ShowCurChar();
    view_.MarkSent(pos - 1, 1);
    t.CountSentChar();
    // Every test reads the fields afresh: a handler run in the pump before
    // it may have changed them.
    if (t.AtTextEnd()) t.RestartText();
    keying_.pump.HandleEvents();
    if (t.AtTextEnd()) t.MoveTo(0);
    keying_.pump.HandleEvents();
    if (s.TextLen == s.SentInRepeat) t.ShowIdle();
    keying_.pump.HandleEvents();
    if (s.TextLen == s.SentInRepeat) {
        t.IncRepeatCount();
        // The pause between repetitions handles no events.
        keying_.wait.Pause(p_.timing.Exact(Length::TextGap));
    }
    keying_.pump.HandleEvents();
    if (s.SentInText == 0) BeginPass();
}

void Sends::BeginPass() {
    Telegram &t = p_.telegram;
    t.ShowBusy();
    t.RestartRepeat();
    t.ResetTelegram();
}

void Sends::RestartPass() {
    // The position to take lies past the end of the text (it was shortened,
    // or a send-once left the position at its end): start over from the
    // first character, as after the last one.
    Telegram &t = p_.telegram;
    t.MoveTo(0);
    t.RestartText();
    if (t.TelegramState().TextSnapshot.isEmpty()) {
        t.ResetTelegram();
        return;
    }
    BeginPass();
}

void Sends::SendContinuously() {
    Telegram &t = p_.telegram;
    const auto &s = t.TelegramState();
    t.ResetTelegram();
    t.MoveTo(0);
    // The run starts at the text's first character, so its count of the
    // repetition starts there too: a count kept from a run stopped halfway
    // put the pause between repetitions inside the text on the first pass.
    t.RestartRepeat();
    t.SetStopFlag(false);
    t.ShowBusy();
    t.StartRepeats();
    v_.RunStops = true;
    while (s.StopFlag == 0 && !v_.EndRequested) {
        SendNextChar();
        // An empty text has nothing to repeat: the run ends as a stop ends it.
        if (s.TextSnapshot.isEmpty()) Stop();
    }
    v_.RunStops = false;
    // A stop taken in the text's last character lets that step set up the
    // next pass, which turns the panels red again: a run that has ended
    // must not look as if it were still sending.
    if (s.StopFlag != 0) t.ShowIdle();
}

void Sends::Stop() {
    // The run's loop ends after the character it is keying, which is ahead
    // of what is heard: the operator stops what is heard.
    if (v_.RunStops) keying_.pump.StopOnAir();
    p_.telegram.SetStopFlag(true);
    p_.telegram.ShowIdle();
}

void Sends::SendOneStep() {
    p_.telegram.ResetTelegram();
    SendNextChar();
    keying_.sound.Chime(platform::BoxIcon::Error);
}

} // namespace keyer
