// SPDX-License-Identifier: GPL-3.0-or-later
// The character being sent and what the code table decides for it: its
// code byte, its length class, and dot or dash for each of its elements,
// written into the pattern the panel shows. It keys nothing itself.
#pragma once

#include <array>
#include <cstdint>

#include <QString>

namespace keyer {

class CharacterCode {
  public:
    struct Values {
        std::uint8_t CurChar = 0;
        std::uint8_t CurCode = 0;
        std::array<std::uint8_t, 8> ClassFlags{};
        // Elements 1 to 7 at the odd positions, each behind a blank.
        std::array<char, 14> PatternBuf{};
        std::uint8_t IsDot = 0;
        std::uint8_t IsDash = 0;
        bool operator==(const Values &) const = default;
    };

    // The code byte of every Windows-1251 byte (morse/CodeTable.cpp).
    static const std::array<std::uint8_t, 256> CodeTable;
    // A code longer than its code byte holds: the class-6 code byte of its
    // first five elements, and one in the same format of the rest.
    struct LongCode {
        std::uint8_t code;
        std::uint8_t tail;
    };
    static const std::array<LongCode, 6> LongCodes;
    // The tail of a long code; 0 (class 0, no element) for every other.
    static std::uint8_t LongCodeTail(std::uint8_t code);

    // The character the next decisions are about.
    void TakeChar(std::uint8_t c) { v_.CurChar = c; }
    void LookupCode();
    void DecodeLengthClass();
    // How many elements a class-6 code has: six, or its tail's seventh too.
    int LongCodeElements() const;

    void ClearPattern();
    void SetElement1();
    void SetElement2();
    void SetElement3();
    void SetElement4();
    void SetElement5();
    void SetElement6();
    void SetElement7();
    // PatternBuf as the panel shows it.
    QString Pattern() const;

    std::uint8_t CurChar() const { return v_.CurChar; }
    std::uint8_t CurCode() const { return v_.CurCode; }
    const std::array<std::uint8_t, 8> &ClassFlags() const { return v_.ClassFlags; }
    const std::array<char, 14> &PatternBuf() const { return v_.PatternBuf; }
    bool IsDot() const { return v_.IsDot != 0; }
    bool IsDash() const { return v_.IsDash != 0; }

    const Values &values() const { return v_; }
    void Restore(const Values &values) { v_ = values; }

  private:
    void SetElement(std::uint8_t code, std::uint8_t bit, int position);

    Values v_;
};

} // namespace keyer
