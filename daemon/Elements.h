// SPDX-License-Identifier: GPL-3.0-or-later
// A text's word back goes at its last element's key-up, while the keyer
// still waits out the gaps after it (those stay for the text that comes
// next). The keyer does not say which element is a text's last, so the
// daemon counts: a text's elements beforehand, on a keyer of its own that
// keys nothing, and the elements keyed since the text began.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "core/Keyer.h"
#include "core/NullParts.h"
#include "net/Requests.h"

namespace daemon_keyer {

// How many elements the keyer's own sender keys for a text.
class ElementCount {
  public:
    ElementCount() : keyer_(platform::Keying{tally_, tally_, pump_, chime_, serial_}) {}

    int Of(const net::KeyedText &text) {
        tally_.elements = 0;
        for (const net::TextPiece &piece : text) {
            if (piece.kind != net::TextPiece::Kind::Characters) continue;
            for (qsizetype i = 0; i < piece.characters.size(); ++i)
                keyer_.SendCharOf(piece.characters, std::uint16_t(i + 1));
        }
        return tally_.elements;
    }

  private:
    struct Tally final : platform::Tone, platform::Wait {
        bool KeyTone(std::uint32_t, std::chrono::microseconds, platform::PortHandleT,
                     platform::LineSet) override {
            ++elements;
            return true;
        }
        void Pause(std::chrono::microseconds) override {}
        int elements = 0;
    };
    Tally tally_;
    keyer::NoPump pump_;
    keyer::NoSystemSound chime_;
    keyer::NoSerialDevice serial_;
    keyer::Keyer keyer_;
};

// The keyer's tone, telling after each element it has keyed.
class ToldTone final : public platform::Tone {
  public:
    explicit ToldTone(platform::Tone &tone) : tone_(tone) {}
    void AfterEach(std::function<void()> keyed) { keyed_ = std::move(keyed); }

    bool KeyTone(std::uint32_t hz, std::chrono::microseconds length, platform::PortHandleT port,
                 platform::LineSet lines) override {
        const bool answered = tone_.KeyTone(hz, length, port, lines);
        if (keyed_) keyed_();
        return answered;
    }

  private:
    platform::Tone &tone_;
    std::function<void()> keyed_;
};

} // namespace daemon_keyer
