// SPDX-License-Identifier: GPL-3.0-or-later
#include "transmit/Telegram.h"

namespace keyer {

// Leaves the position and the sent counts alone; SendTextOnce clears SentInText before this call
// and moves to 0 after it.
void Telegram::ResetTelegram() {
    v_.TextLen = std::uint16_t(view_.Text().size());
    v_.Remaining = v_.TextLen;
    view_.ShowCount(Count::Length, v_.TextLen);
    view_.ShowCount(Count::Remaining, v_.Remaining);
}

void Telegram::CountSentChar() {
    ++v_.SentInText;
    ++v_.SentInRepeat;
}

void Telegram::IncRepeatCount() {
    ++v_.RepeatCount;
    view_.ShowCount(Count::Repeats, v_.RepeatCount);
}

// Starts at 1, so the next IncRepeatCount shows 2.
void Telegram::StartRepeats() {
    v_.RepeatCount = 1;
    view_.ShowCount(Count::Repeats, v_.RepeatCount);
}

void Telegram::ShowBusy() { view_.ShowBusy(true); }
void Telegram::ShowIdle() { view_.ShowBusy(false); }

// Stored only after the panel call, so a change to Remaining made during it is overwritten.
std::uint16_t Telegram::LowerRemaining() {
    const std::uint16_t r = v_.Remaining - 1;
    view_.ShowCount(Count::Remaining, r);
    v_.Remaining = r;
    return r;
}

std::optional<std::uint8_t> Telegram::TakeCharAt(std::uint16_t pos) {
    // Taken afresh for every character, so edits made while sending count.
    v_.TextSnapshot = view_.Text();
    // With "AB", 2 gives 'B' and 3 gives none; the snapshot is replaced either way, and TextPos
    // waits for MoveTo.
    if (pos == 0 || pos > v_.TextSnapshot.size()) return std::nullopt;
    return std::uint8_t(v_.TextSnapshot[pos - 1]);
}

void Telegram::TakeText(const QByteArray &text, std::uint16_t pos) {
    v_.TextSnapshot = text;
    v_.TextPos = pos;
}

// Unequal values, so AtTextEnd is false at start.
void Telegram::SetStartValues() {
    v_.TextPos = 0;
    v_.TextLen = 4;
}

} // namespace keyer
