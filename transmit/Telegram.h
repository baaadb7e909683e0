// SPDX-License-Identifier: GPL-3.0-or-later
// The telegram's state: the text as last taken, the position in it, and
// the counters the panels show (length, remaining, repetitions), with the
// busy and idle colours of the status panels.
#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>

#include "core/View.h"

namespace keyer {

struct TelegramStateT {
    QByteArray TextSnapshot;
    std::uint16_t TextPos = 0;
    std::uint16_t TextLen = 0;
    std::uint16_t Remaining = 0;
    std::uint16_t SentInText = 0;
    std::uint16_t SentInRepeat = 0;
    std::uint16_t RepeatCount = 0;
    std::uint8_t StopFlag = 0;
    bool operator==(const TelegramStateT &) const = default;
};

class Telegram {
  public:
    using Values = TelegramStateT;

    explicit Telegram(View &view) : view_(view) {}

    // The length of the whole text, and as many remaining, shown.
    void ResetTelegram();
    void CountSentChar();
    void IncRepeatCount();
    // A continuous run's first pass, shown.
    void StartRepeats();
    // One down, shown; the new count.
    std::uint16_t LowerRemaining();
    void ShowBusy();
    void ShowIdle();

    // The character at `pos` (1-based) of the view's text as it stands
    // now; none past its end.
    std::optional<std::uint8_t> TakeCharAt(std::uint16_t pos);
    // `text` taken in place of the view's, at `pos`.
    void TakeText(const QByteArray &text, std::uint16_t pos);
    void MoveTo(std::uint16_t pos) { v_.TextPos = pos; }
    // What a handler run meanwhile gave Remaining is replaced; its panel
    // keeps what that handler showed.
    void KeepRemaining(std::uint16_t remaining) { v_.Remaining = remaining; }
    void RestartText() { v_.SentInText = 0; }
    void RestartRepeat() { v_.SentInRepeat = 0; }
    void SetStopFlag(bool stop) { v_.StopFlag = stop ? 1 : 0; }
    // The values at start, before any text was taken.
    void SetStartValues();

    const TelegramStateT &TelegramState() const { return v_; }
    // Whether the character taken last is the text's last.
    bool AtTextEnd() const { return v_.TextLen == v_.TextPos; }

    const Values &values() const { return v_; }
    void Restore(const Values &values) { v_ = values; }

  private:
    View &view_;
    Values v_;
};

} // namespace keyer
