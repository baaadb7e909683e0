// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Keyer.h"
#include "platform/Keying.h"

namespace keyer {

void Keyer::SendTextOnce() {
    auto &s = TelegramState;
    keying_.pump.HandleEvents();
    view_.ClearEcho();
    s.SentInText = 0;
    ShowBusy();
    ResetTelegram();
    s.TextPos = 0;
    // The count is fixed here; a reset in one of the pumps only moves the
    // position back to the start.
    const std::uint16_t count = s.TextLen;
    // Nothing to send ends the send at once: red panels would tell the
    // operator a send is still running.
    if (count == 0) ShowIdle();
    for (int i = 0; i < count; ++i) {
        keying_.pump.HandleEvents();
        if (EndRequested) return;
        const std::uint16_t pos = s.TextPos + 1;
        if (!TakeCharAt(pos)) {
            // The text was shortened under the send: there is nothing
            // left to key, and it was not sent whole.
            ShowIdle();
            return;
        }
        s.TextPos = pos;
        SendChar();
        EchoCurChar();
        ShowCurChar();
        CountSentChar();
        LowerRemaining();
        keying_.pump.HandleEvents();
        if (EndRequested) return;
        if (s.TextLen == s.TextPos) {
            keying_.sound.Chime(platform::BoxIcon::Error);
            // "LPT" although the keyer keys COM1: the program's own caption,
            // kept exactly (ui/WindowMap.md).
            view_.Tell(QStringLiteral(" Текст передан "),
                       QStringLiteral(" Вывод кода Морзе на 2к. LPT "),
                       platform::BoxIcon::Question);
            keying_.sound.Chime(platform::BoxIcon::Information);
            ShowIdle();
        }
    }
}

} // namespace keyer
