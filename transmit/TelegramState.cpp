// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Keyer.h"

namespace keyer {

// Position and sent counts are not touched here, so ResetToStart zeroes them itself.
void Keyer::ResetTelegram() {
    auto &s = TelegramState;
    s.TextLen = std::uint16_t(view_.Text().size());
    s.Remaining = s.TextLen;
    view_.ShowCount(Count::Length, s.TextLen);
    view_.ShowCount(Count::Remaining, s.Remaining);
}

void Keyer::CountSentChar() {
    ++TelegramState.SentInText;
    ++TelegramState.SentInRepeat;
}

void Keyer::IncRepeatCount() {
    ++TelegramState.RepeatCount;
    view_.ShowCount(Count::Repeats, TelegramState.RepeatCount);
}

void Keyer::ShowBusy() { view_.ShowBusy(true); }
void Keyer::ShowIdle() { view_.ShowBusy(false); }

// Shows whatever TakeCharAt stored last, or the '0' from SetStartValues before that.
void Keyer::EchoCurChar() { view_.Echo(CurChar); }

void Keyer::ShowCurChar() { view_.ShowCharacter(CurChar); }

// Needs Remaining above 0: from 5 it shows, stores and returns 4, but from 0 the 16-bit result is
// 65535.
std::uint16_t Keyer::LowerRemaining() {
    const std::uint16_t r = TelegramState.Remaining - 1;
    view_.ShowCount(Count::Remaining, r);
    TelegramState.Remaining = r;
    return r;
}

bool Keyer::TakeCharAt(std::uint16_t pos) {
    // Taken afresh for every character, so edits made while sending count.
    auto &s = TelegramState;
    s.TextSnapshot = view_.Text();
    // Positions count from 1; on false CurChar keeps the previous character, though the snapshot
    // is already the new text.
    if (pos == 0 || pos > s.TextSnapshot.size()) return false;
    CurChar = std::uint8_t(s.TextSnapshot[pos - 1]);
    return true;
}

} // namespace keyer
