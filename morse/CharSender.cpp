// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Keyer.h"

namespace keyer {

namespace {
constexpr char Blank = ' ';
constexpr char DotMark = '.';
constexpr char DashMark = '_';

QString PatternText(const std::array<char, 14> &pattern) {
    return QString::fromLatin1(pattern.data(), int(pattern.size()));
}
} // namespace

void Keyer::SendChar() {
    LookupCode();
    DecodeLengthClass();
    // The flags are read one by one as they stand after the previous
    // routine has returned.
    if (ClassFlags[1]) SendCode1();
    if (ClassFlags[2]) SendCode2();
    if (ClassFlags[3]) SendCode3();
    if (ClassFlags[4]) SendCode4();
    if (ClassFlags[5]) SendCode5();
    if (ClassFlags[6]) SendCode6();
    // Class 7 sends nothing.
    if (ClassFlags[0]) WordPause();
    if (EndsAWord()) WordPause();
}

void Keyer::SendCharOf(const QByteArray &text, std::uint16_t pos) {
    TelegramState.TextSnapshot = text;
    TelegramState.TextPos = pos;
    CurChar = std::uint8_t(text[pos - 1]);
    SendChar();
}

namespace {
bool KeysWordPause(char c) { return (Keyer::CodeTable[std::uint8_t(c)] >> 5) == 0; }
} // namespace

// The bytes of a line break key nothing themselves, yet the words either
// side of it must not run together on the air. The first byte of each
// break (CR LF, or a CR or LF alone) keys one word's pause, unless a pause
// is beside the break already (a space) or nothing lies beyond it.
bool Keyer::EndsAWord() const {
    const QByteArray &text = TelegramState.TextSnapshot;
    const qsizetype at = qsizetype(TelegramState.TextPos) - 1;
    // Only the character the send commands took from the text.
    if (at < 0 || at >= text.size() || std::uint8_t(text[at]) != CurChar) return false;
    const char c = text[at];
    if (c != '\r' && c != '\n') return false;
    if (c == '\n' && at > 0 && text[at - 1] == '\r') return false;
    qsizetype next = at + 1;
    if (c == '\r' && next < text.size() && text[next] == '\n') ++next;
    if (at == 0 || next >= text.size()) return false;
    return !KeysWordPause(text[at - 1]) && !KeysWordPause(text[next]);
}

void Keyer::SendCode1() { SendCode(1); }
void Keyer::SendCode2() { SendCode(2); }
void Keyer::SendCode3() { SendCode(3); }
void Keyer::SendCode4() { SendCode(4); }
void Keyer::SendCode5() { SendCode(5); }
// A long code's tail says how many elements follow the fifth.
void Keyer::SendCode6() {
    const std::uint8_t tail = LongCodeTail(CurCode);
    SendCode(tail ? 5 + (tail >> 5) : 6);
}

void Keyer::SendCode(int elements) {
    using Setter = void (Keyer::*)();
    static constexpr std::array<Setter, 7> setters = {
        &Keyer::SetElement1, &Keyer::SetElement2, &Keyer::SetElement3, &Keyer::SetElement4,
        &Keyer::SetElement5, &Keyer::SetElement6, &Keyer::SetElement7,
    };
    ClearPattern();
    {
        const WholeCharacter whole(keying_.pump);
        for (int k = 0; k < elements; ++k) {
            (this->*setters[k])();
            KeyElement();
        }
    }
    view_.ShowPattern(PatternText(PatternBuf));
    keying_.pump.HandleEvents();
    keying_.wait.Pause(std::chrono::milliseconds(TimingSettings.CodeGap));
}

void Keyer::WordPause() { keying_.wait.Pause(std::chrono::milliseconds(TimingSettings.WordGap)); }

void Keyer::ClearPattern() {
    PatternBuf.fill(Blank);
    view_.ShowPattern(PatternText(PatternBuf));
}

void Keyer::SetElement1() { SetElement(CurCode, 0x10, 1); }
void Keyer::SetElement2() { SetElement(CurCode, 0x08, 3); }
void Keyer::SetElement3() { SetElement(CurCode, 0x04, 5); }
void Keyer::SetElement4() { SetElement(CurCode, 0x02, 7); }
void Keyer::SetElement5() { SetElement(CurCode, 0x01, 9); }

// The sixth element of a code byte is the low bit of its class, always a
// dot in class 6; a long code's sixth and seventh are its tail's first two.
void Keyer::SetElement6() {
    const std::uint8_t tail = LongCodeTail(CurCode);
    if (tail)
        SetElement(tail, 0x10, 11);
    else
        SetElement(CurCode, 0x20, 11);
}
void Keyer::SetElement7() { SetElement(LongCodeTail(CurCode), 0x08, 13); }

void Keyer::SetElement(std::uint8_t code, std::uint8_t bit, int position) {
    IsDot = 0;
    IsDash = 0;
    if (code & bit)
        IsDash = 1;
    else
        IsDot = 1;
    PatternBuf[position] = IsDot ? DotMark : DashMark;
}

void Keyer::KeyElement() {
    // The length goes by reference: a handler run at a key-line pump may
    // change it, and the tone that follows must sound the new value.
    if (IsDot) KeyTone(TimingSettings.DotLen);
    if (IsDash) KeyTone(TimingSettings.DashLen);
}

void Keyer::KeyTone(const std::uint16_t &length) {
    // The key-line steps around the tone show the lines and pump; the lines
    // themselves go with the tone, in the one call that keys the element,
    // so that its drop is its tone's end however the pumps run.
    ElementLines = {false, false, LineRoles.ptt};
    ElementLine(platform::LineChange::RaiseDtr);
    ElementLine(platform::LineChange::RaiseRts);
    const bool open = PortOpen == PortState::Open;
    if (!keying_.tone.KeyTone(TimingSettings.ToneFreq, std::chrono::milliseconds(length),
                              open ? PortHandle : platform::NoPort,
                              open ? ElementLines : platform::LineSet{}))
        ReportLineFault();
    keying_.pump.HandleEvents();
    ElementLine(platform::LineChange::DropDtr);
    ElementLine(platform::LineChange::DropRts);
    keying_.wait.Pause(std::chrono::milliseconds(TimingSettings.ElementGap));
    keying_.pump.HandleEvents();
}

} // namespace keyer
