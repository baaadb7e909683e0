// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Cp1251.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QStringDecoder>

namespace cp1251 {
namespace {

// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

using Pair = std::pair<char16_t, unsigned char>;

// The characters of 0x80..0xFF sorted by code point, for a binary search.
const std::array<Pair, 128> &Reverse() {
    // Built at the first call and shared from then on, so the reference returned stays valid.
    static const auto table = [] {
        std::array<Pair, 128> t{};
        // An int, because an unsigned char would wrap to 0 before reaching 0x100 and the loop
        // would not end.
        for (int b = 0x80; b < 0x100; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            t[b - 0x80] = {ToUnicode(byte).unicode(), byte};
        }
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

// 0 when the code page has no byte for `c`.
unsigned char ByteOf(QChar c) {
    // ASCII maps to itself. U+0000 therefore yields 0 as well and counts as having no byte.
    const char16_t u = c.unicode();
    if (u < 0x80) return static_cast<unsigned char>(u);
    const auto &r = Reverse();
    // The bytes in the table are 0x80 or more, so a pair with byte 0 sorts just before the entry
    // for `u`. The search stops on that entry or, if there is none, on the next higher character,
    // hence the comparison below.
    const auto it = std::lower_bound(r.begin(), r.end(), Pair{u, 0});
    return (it != r.end() && it->first == u) ? it->second : 0;
}

} // namespace

// 0xC6, for example, gives 0x0410 + 6 = U+0416.
QChar ToUnicode(unsigned char b) {
    if (b < 0x80) return QChar(b);
    if (b < 0xC0) return QChar(kHigh[b - 0x80]);
    return QChar(char16_t(0x0410 + (b - 0xC0)));
}

bool Representable(QChar c) { return ByteOf(c) != 0; }

unsigned char FromUnicode(QChar c) {
    const unsigned char b = ByteOf(c);
    return b != 0 ? b : '?';
}

QString Decode(const QByteArray &bytes) {
    QString s;
    s.reserve(bytes.size());
    for (char b : bytes)
        s.append(ToUnicode(static_cast<unsigned char>(b)));
    return s;
}

// Works by UTF-16 unit, so a character made of a surrogate pair becomes two question marks.
QByteArray Encode(const QString &text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(static_cast<char>(FromUnicode(c)));
    return out;
}

// Invalid UTF-8 is refused too: the decoder puts U+FFFD in its place, which the code page lacks.
Converted FromUtf8(const QByteArray &utf8) {
    const QString text = QStringDecoder(QStringDecoder::Utf8).decode(utf8);
    int line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) ++line;
        if (Representable(c)) continue;
        // A surrogate pair is reported as one character with its full code, such as 1F600; a
        // single unit is padded, so U+00E9 reads 00E9.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size();
        const char32_t code = pair ? QChar::surrogateToUcs4(c, text[i + 1]) : c.unicode();
        return {
            {},
            Lacking{text.mid(i, pair ? 2 : 1),
                    QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0')),
                    line}};
    }
    // Each character has been checked by now, so Encode replaces none with a '?'.
    return {Encode(text), std::nullopt};
}

} // namespace cp1251
