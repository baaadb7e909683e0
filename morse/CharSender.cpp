// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/CharSender.h"

#include <array>

namespace keyer {

void CharSender::SendChar() {
    CharacterCode &code = p_.code;
    code.LookupCode();
    code.DecodeLengthClass();
    // The flags are read one by one as they stand after the previous
    // routine has returned.
    const auto &flags = code.ClassFlags();
    if (flags[1]) SendCode1();
    if (flags[2]) SendCode2();
    if (flags[3]) SendCode3();
    if (flags[4]) SendCode4();
    if (flags[5]) SendCode5();
    if (flags[6]) SendCode6();
    // Class 7 sends nothing.
    if (flags[0]) WordPause();
    if (EndsAWord()) WordPause();
}

void CharSender::SendCharOf(const QByteArray &text, std::uint16_t pos) {
    p_.telegram.TakeText(text, pos);
    p_.code.TakeChar(std::uint8_t(text[pos - 1]));
    SendChar();
}

namespace {
bool KeysWordPause(char c) { return (CharacterCode::CodeTable[std::uint8_t(c)] >> 5) == 0; }
} // namespace

// The bytes of a line break key nothing themselves, yet the words either
// side of it must not run together on the air. The first byte of each
// break (CR LF, or a CR or LF alone) keys one word's pause, unless a pause
// is beside the break already (a space) or nothing lies beyond it.
bool CharSender::EndsAWord() const {
    const TelegramStateT &s = p_.telegram.TelegramState();
    const QByteArray &text = s.TextSnapshot;
    const qsizetype at = qsizetype(s.TextPos) - 1;
    // Only the character the send commands took from the text.
    if (at < 0 || at >= text.size() || std::uint8_t(text[at]) != p_.code.CurChar()) return false;
    const char c = text[at];
    if (c != '\r' && c != '\n') return false;
    if (c == '\n' && at > 0 && text[at - 1] == '\r') return false;
    qsizetype next = at + 1;
    if (c == '\r' && next < text.size() && text[next] == '\n') ++next;
    if (at == 0 || next >= text.size()) return false;
    return !KeysWordPause(text[at - 1]) && !KeysWordPause(text[next]);
}

void CharSender::SendCode1() { SendCode(1); }
void CharSender::SendCode2() { SendCode(2); }
void CharSender::SendCode3() { SendCode(3); }
void CharSender::SendCode4() { SendCode(4); }
void CharSender::SendCode5() { SendCode(5); }
void CharSender::SendCode6() { SendCode(p_.code.LongCodeElements()); }

void CharSender::SendCode(int elements) {
    using Setter = void (CharacterCode::*)();
    static constexpr std::array<Setter, 7> setters = {
        &CharacterCode::SetElement1, &CharacterCode::SetElement2, &CharacterCode::SetElement3,
        &CharacterCode::SetElement4, &CharacterCode::SetElement5, &CharacterCode::SetElement6,
        &CharacterCode::SetElement7,
    };
    CharacterCode &code = p_.code;
    code.ClearPattern();
    view_.ShowPattern(code.Pattern());
    {
        const WholeCharacter whole(keying_.pump);
        for (int k = 0; k < elements; ++k) {
            (code.*setters[k])();
            KeyElement();
        }
    }
    view_.ShowPattern(code.Pattern());
    keying_.pump.HandleEvents();
    keying_.wait.Pause(p_.timing.Exact(Length::CodeGap));
}

void CharSender::WordPause() { keying_.wait.Pause(p_.timing.Exact(Length::WordGap)); }

void CharSender::KeyElement() {
    // Which length, not its value: a handler run at a key-line pump may
    // change it, and the tone that follows must sound the new value.
    if (p_.code.IsDot()) KeyTone(Length::Dot);
    if (p_.code.IsDash()) KeyTone(Length::Dash);
}

void CharSender::KeyTone(Length which) {
    // The key-line steps around the tone show the lines and pump; the lines
    // themselves go with the tone, in the one call that keys the element,
    // so that its drop is its tone's end however the pumps run.
    KeyLines &lines = p_.lines;
    lines.BeginElement();
    lines.ElementLine(platform::LineChange::RaiseDtr);
    lines.ElementLine(platform::LineChange::RaiseRts);
    const bool open = p_.port.IsOpen();
    const TimingValues &timing = p_.timing;
    if (!keying_.tone.KeyTone(timing.TimingSettings().ToneFreq, timing.Exact(which),
                              open ? p_.port.PortHandle() : platform::NoPort,
                              open ? lines.ElementLines() : platform::LineSet{}))
        p_.port.ReportLineFault();
    keying_.pump.HandleEvents();
    lines.ElementLine(platform::LineChange::DropDtr);
    lines.ElementLine(platform::LineChange::DropRts);
    keying_.wait.Pause(timing.Exact(Length::ElementGap));
    keying_.pump.HandleEvents();
}

} // namespace keyer
