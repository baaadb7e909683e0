// SPDX-License-Identifier: GPL-3.0-or-later
// What the keyer shows of its progress, and the text it keys: the window
// draws it, a keyer without a window has none (NoView).
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "platform/Keying.h"

namespace keyer {

enum class Count { Length, Remaining, Repeats };
enum class Timing { DotLen, CodeGap, WordGap, TextGap };
using platform::Line;

class View {
  public:
    virtual ~View() = default;
    // The text to send as it stands now: it is taken afresh for every
    // character, so edits made while sending count.
    virtual QByteArray Text() const = 0;
    // The character being sent, by its offset in that text.
    virtual void MarkSent(int start, int length) = 0;
    virtual void ShowPattern(const QString &pattern) = 0;
    virtual void ShowCharacter(std::uint8_t c) = 0;
    virtual void Echo(std::uint8_t c) = 0;
    virtual void ClearEcho() = 0;
    virtual void ShowCount(Count which, std::uint16_t value) = 0;
    // Sending or idle, as the status panels say.
    virtual void ShowBusy(bool busy) = 0;
    virtual void ShowTiming(Timing which, std::uint16_t value) = 0;
    virtual void ShowLine(Line line, bool raised) = 0;
    virtual void ShowPortClosed() = 0;
    virtual void ShowPortStatus(const QString &text) = 0;
    // A box with no owner: the window stays usable while it is open.
    virtual void Tell(const QString &text, const QString &caption, platform::BoxIcon icon) = 0;
};

// Nothing is shown and there is no text of its own to send.
class NoView : public View {
  public:
    QByteArray Text() const override { return {}; }
    void MarkSent(int, int) override {}
    void ShowPattern(const QString &) override {}
    void ShowCharacter(std::uint8_t) override {}
    void Echo(std::uint8_t) override {}
    void ClearEcho() override {}
    void ShowCount(Count, std::uint16_t) override {}
    void ShowBusy(bool) override {}
    void ShowTiming(Timing, std::uint16_t) override {}
    void ShowLine(Line, bool) override {}
    void ShowPortClosed() override {}
    void ShowPortStatus(const QString &) override {}
    void Tell(const QString &, const QString &, platform::BoxIcon) override {}
};

} // namespace keyer
