#include "ui/TForm1.h"

void TForm1::SendNextChar() {
    auto &s = TelegramState;
    std::uint16_t r = LowerRemaining();
    Platform.pump.ProcessMessages();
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
    Memo1->MarkSent(pos - 1, 1);
    CountSentChar();
    // Every test reads the fields afresh: a handler run in the pump before
    // it may have changed them.
    if (s.TextLen == s.TextPos) s.SentInText = 0;
    Platform.pump.ProcessMessages();
    if (s.TextLen == s.TextPos) s.TextPos = 0;
    Platform.pump.ProcessMessages();
    if (s.TextLen == s.SentInRepeat) ShowIdle();
    Platform.pump.ProcessMessages();
    if (s.TextLen == s.SentInRepeat) {
        IncRepeatCount();
        // The pause between repetitions handles no events.
        Platform.wait.Sleep(TimingSettings.TextGap);
    }
    Platform.pump.ProcessMessages();
    if (s.SentInText == 0) BeginPass();
}

void TForm1::BeginPass() {
    ShowBusy();
    TelegramState.SentInRepeat = 0;
    ResetTelegram();
}

void TForm1::RestartPass() {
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

void TForm1::Button8Click() { RunSend(&TForm1::SendContinuously); }

void TForm1::SendContinuously() {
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
    ShowNumber(Panel16, s.RepeatCount);
    RunStops = true;
    while (s.StopFlag == 0 && !CloseRequested) {
        SendNextChar();
        // An empty text has nothing to repeat: the run ends as a stop ends it.
        if (s.TextSnapshot.isEmpty()) Button9Click();
    }
    RunStops = false;
}

void TForm1::Button9Click() {
    // The run's loop ends after the character it is keying, which is ahead
    // of what is heard: the operator stops what is heard.
    if (RunStops) Platform.pump.StopOnAir();
    TelegramState.StopFlag = 1;
    ShowIdle();
}

void TForm1::Button2Click() { RunSend(&TForm1::SendOneStep); }

void TForm1::SendOneStep() {
    ResetTelegram();
    SendNextChar();
    Platform.sound.MessageBeep(platform::MB_ICONHAND);
}
