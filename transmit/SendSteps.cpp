// SPDX-License-Identifier: GPL-3.0-or-later
// The steps every send takes for a character: taking it from the text,
// the echo and the character panel.
#include "transmit/Sends.h"

namespace keyer {

void Sends::EchoCurChar() { view_.Echo(p_.code.CurChar()); }

void Sends::ShowCurChar() { view_.ShowCharacter(p_.code.CurChar()); }

bool Sends::TakeCharAt(std::uint16_t pos) {
    const std::optional<std::uint8_t> c = p_.telegram.TakeCharAt(pos);
    if (c) p_.code.TakeChar(*c);
    return c.has_value();
}

} // namespace keyer
