// SPDX-License-Identifier: GPL-3.0-or-later
// The character sender: one character's elements and pauses, keyed with
// the code table's decisions (morse/CharacterCode.h), the timing values in
// force, and COM1's key lines with each tone. It keeps no state of its own.
#pragma once

#include <cstdint>

#include <QByteArray>

#include "core/View.h"
#include "morse/CharacterCode.h"
#include "platform/Keying.h"
#include "port/ComPort.h"
#include "port/KeyLines.h"
#include "transmit/Telegram.h"
#include "transmit/TimingValues.h"

namespace keyer {

class CharSender {
  public:
    struct Parts {
        CharacterCode &code;
        const TimingValues &timing;
        ComPort &port;
        KeyLines &lines;
        Telegram &telegram;
    };
    CharSender(Parts parts, platform::Keying keying, View &view)
        : p_(parts), keying_(keying), view_(view) {}

    // Keys the character taken (CharacterCode::CurChar).
    void SendChar();
    // Keys the character at `pos` (1-based) of `text` as the send commands
    // key it, with the text around it.
    void SendCharOf(const QByteArray &text, std::uint16_t pos);
    void SendCode1();
    void SendCode2();
    void SendCode3();
    void SendCode4();
    void SendCode5();
    void SendCode6();
    void WordPause();
    void KeyElement();

  private:
    void SendCode(int elements);
    // The length of `which` is read when the tone starts, after the line
    // actions have pumped.
    void KeyTone(Length which);
    // Whether the character taken from the text is a line break between words.
    bool EndsAWord() const;

    const Parts p_;
    const platform::Keying keying_;
    View &view_;
};

// One character's elements, bracketed however the keying ends.
class WholeCharacter {
  public:
    explicit WholeCharacter(platform::Pump &pump) : pump_(pump) { pump_.CharacterStarts(); }
    ~WholeCharacter() { pump_.CharacterEnds(); }
    WholeCharacter(const WholeCharacter &) = delete;
    WholeCharacter &operator=(const WholeCharacter &) = delete;

  private:
    platform::Pump &pump_;
};

} // namespace keyer
