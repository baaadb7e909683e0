// SPDX-License-Identifier: GPL-3.0-or-later
#include "transmit/Sends.h"

namespace keyer {

void Sends::SendTextOnce() {
    Telegram &t = p_.telegram;
    const auto &s = t.TelegramState();
    keying_.pump.HandleEvents();
    view_.ClearEcho();
    t.RestartText();
    t.ShowBusy();
    t.ResetTelegram();
    t.MoveTo(0);
    // The count is fixed here; a reset in one of the pumps only moves the
    // position back to the start.
    const std::uint16_t count = s.TextLen;
    // Nothing to send ends the send at once: red panels would tell the
    // operator a send is still running.
    if (count == 0) t.ShowIdle();
    for (int i = 0; i < count; ++i) {
        keying_.pump.HandleEvents();
        if (v_.EndRequested) return;
        const std::uint16_t pos = s.TextPos + 1;
        if (!TakeCharAt(pos)) {
            // The text was shortened under the send: there is nothing
            // left to key, and it was not sent whole.
            t.ShowIdle();
            return;
        }
        t.MoveTo(pos);
        p_.sender.SendChar();
        EchoCurChar();
        ShowCurChar();
        t.CountSentChar();
        t.LowerRemaining();
        keying_.pump.HandleEvents();
        if (v_.EndRequested) return;
        if (t.AtTextEnd()) {
            keying_.sound.Chime(platform::BoxIcon::Error);
            // "LPT" although the keyer keys COM1: the program's own caption,
            // kept exactly (ui/WindowMap.md).
            view_.Tell(QStringLiteral(" Текст передан "),
                       QStringLiteral(" Вывод кода Морзе на 2к. LPT "),
                       platform::BoxIcon::Question);
            keying_.sound.Chime(platform::BoxIcon::Information);
            t.ShowIdle();
        }
    }
}

} // namespace keyer
