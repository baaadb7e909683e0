// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/CharacterCode.h"

namespace keyer {

namespace {
constexpr char Blank = ' ';
constexpr char DotMark = '.';
constexpr char DashMark = '_';
} // namespace

void CharacterCode::LookupCode() { v_.CurCode = CodeTable[v_.CurChar]; }

void CharacterCode::DecodeLengthClass() {
    v_.ClassFlags.fill(0);
    v_.ClassFlags[v_.CurCode >> 5] = 1;
}

// A long code's tail says how many elements follow the fifth.
int CharacterCode::LongCodeElements() const {
    const std::uint8_t tail = LongCodeTail(v_.CurCode);
    return tail ? 5 + (tail >> 5) : 6;
}

void CharacterCode::ClearPattern() { v_.PatternBuf.fill(Blank); }

QString CharacterCode::Pattern() const {
    return QString::fromLatin1(v_.PatternBuf.data(), int(v_.PatternBuf.size()));
}

void CharacterCode::SetElement1() { SetElement(v_.CurCode, 0x10, 1); }
void CharacterCode::SetElement2() { SetElement(v_.CurCode, 0x08, 3); }
void CharacterCode::SetElement3() { SetElement(v_.CurCode, 0x04, 5); }
void CharacterCode::SetElement4() { SetElement(v_.CurCode, 0x02, 7); }
void CharacterCode::SetElement5() { SetElement(v_.CurCode, 0x01, 9); }

// The sixth element of a code byte is the low bit of its class, always a
// dot in class 6; a long code's sixth and seventh are its tail's first two.
void CharacterCode::SetElement6() {
    const std::uint8_t tail = LongCodeTail(v_.CurCode);
    if (tail)
        SetElement(tail, 0x10, 11);
    else
        SetElement(v_.CurCode, 0x20, 11);
}
void CharacterCode::SetElement7() { SetElement(LongCodeTail(v_.CurCode), 0x08, 13); }

void CharacterCode::SetElement(std::uint8_t code, std::uint8_t bit, int position) {
    v_.IsDot = 0;
    v_.IsDash = 0;
    if (code & bit)
        v_.IsDash = 1;
    else
        v_.IsDot = 1;
    v_.PatternBuf[position] = v_.IsDot ? DotMark : DashMark;
}

} // namespace keyer
