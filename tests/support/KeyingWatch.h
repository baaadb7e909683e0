// SPDX-License-Identifier: GPL-3.0-or-later
// The tone and wait of the virtual platform with a check in front: at every
// tone and wait the sender asks for, the character being keyed must be the
// one at the telegram's position in the text it was taken from, its code
// the table's, and a tone as long as a dot or a dash is now. The first rule
// broken is kept in `fault`; the call goes on to the platform either way.
#pragma once

#include <string>

#include "platform/testing/VirtualPlatform.h"
#include "ui/TForm1.h"

namespace keyer_test {

class KeyingWatch final : public platform::Tone, public platform::Wait {
    // First: the platform below is made from it.
    platform::testing::VirtualPlatform &vp_;

  public:
    explicit KeyingWatch(platform::testing::VirtualPlatform &vp) : vp_(vp) {}
    KeyingWatch(const KeyingWatch &) = delete;
    KeyingWatch &operator=(const KeyingWatch &) = delete;

    // The virtual platform with this watch as its tone and wait.
    platform::Platform platform{*this, *this, vp_, vp_, vp_, vp_, vp_, vp_, vp_, vp_};
    // The window watched; nothing is checked until it is set.
    const TForm1 *form = nullptr;
    std::string fault;
    long checks = 0;

    bool KeyTone(std::uint32_t hz, std::chrono::microseconds length, platform::PortHandleT port,
                 platform::LineSet lines) override {
        Check(length, true);
        return vp_.KeyTone(hz, length, port, lines);
    }
    void Pause(std::chrono::microseconds length) override {
        Check(length, false);
        vp_.Pause(length);
    }

  private:
    void Check(std::chrono::microseconds length, bool tone) {
        if (!form || !fault.empty()) return;
        ++checks;
        const auto &s = form->Core().telegram().TelegramState();
        // Position 0 means a pass has ended or a reset ran in a pump: no
        // character is claimed for it.
        if (s.TextPos != 0 &&
            (s.TextPos > s.TextSnapshot.size() ||
             std::uint8_t(s.TextSnapshot[s.TextPos - 1]) != form->Core().code().CurChar())) {
            fault = "keying character " + std::to_string(form->Core().code().CurChar()) +
                    " at position " + std::to_string(s.TextPos) + " of a text of " +
                    std::to_string(s.TextSnapshot.size()) + " bytes that does not hold it there";
        } else if (tone && form->Core().code().CurCode() !=
                               keyer::CharacterCode::CodeTable[form->Core().code().CurChar()]) {
            fault = "code byte " + std::to_string(form->Core().code().CurCode()) +
                    " for character " + std::to_string(form->Core().code().CurChar());
        } else if (tone && length != form->Core().timing().Exact(keyer::Length::Dot) &&
                   length != form->Core().timing().Exact(keyer::Length::Dash)) {
            fault = "a tone of " + std::to_string(length.count()) + " µs, neither dot nor dash";
        }
    }
};

} // namespace keyer_test
