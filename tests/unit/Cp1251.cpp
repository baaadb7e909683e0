// SPDX-License-Identifier: GPL-3.0-or-later
// The code page against the C library's own Windows-1251 converter, byte
// by byte, and what becomes of characters the code page cannot hold.
#include <cerrno>

#include <iconv.h>

#include <gtest/gtest.h>

#include "text/Cp1251.h"

namespace {

// The UTF-16 code unit iconv gives for one CP1251 byte; 0 when it has none.
char16_t IconvChar(unsigned char byte) {
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    // iconv_open's own spelling of its failure.
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)); // NOLINT(performance-no-int-to-ptr)
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    char *inp = in, *outp = reinterpret_cast<char *>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || outLeft != 2) return 0;
    return char16_t(out[0] | (out[1] << 8));
}

TEST(Cp1251, EveryByteIsTheCodePagesCharacterAndComesBack) {
    for (int b = 1; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const QChar c = cp1251::ToUnicode(byte);
        // 0x98 has no character in the code page; it keeps its C1 control.
        const char16_t expected = b == 0x98 ? char16_t(0x98) : IconvChar(byte);
        EXPECT_EQ(c.unicode(), expected) << "byte " << b;
        EXPECT_TRUE(cp1251::Representable(c)) << "byte " << b;
        EXPECT_EQ(cp1251::FromUnicode(c), byte) << "byte " << b;
    }
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    for (char16_t u : {u'\0', u'\u00fc', u'\u0100', u'\u0081', u'\u20ad', u'\u2029', u'\uffff'}) {
        EXPECT_FALSE(cp1251::Representable(QChar(u))) << int(u);
        EXPECT_EQ(cp1251::FromUnicode(QChar(u)), '?') << int(u);
    }
}

TEST(Cp1251, DecodeAndEncodeAreInverseOnNonZeroBytes) {
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(cp1251::Encode(cp1251::Decode(all)), all);
    EXPECT_EQ(cp1251::Encode(QStringLiteral("Ёж €5 ü")), QByteArray("\xA8\xE6 \x88\x35 ?"));
}

// A UTF-8 text is put in the code page whole, or refused at the first
// character it lacks, named as the operator is told of it.
TEST(Cp1251, Utf8TextIsConvertedOrRefusedAtTheFirstCharacterLacking) {
    struct Case {
        const char *name;
        QString text;
        QByteArray bytes;
        QString character, code;
        int line;
    };
    const Case cases[] = {
        {"held", QStringLiteral("Ёж €5\r\n73"), QByteArray("\xA8\xE6 \x88\x35\r\n73"), {}, {}, 0},
        {"lacking", QStringLiteral("ПАРИЖ\nü ☺"), {}, QStringLiteral("ü"), "00FC", 2},
        {"beyond 16 bits",
         QStringLiteral("a\r\nb\n\U0001F600 ü"),
         {},
         QStringLiteral("\U0001F600"),
         "1F600",
         3},
    };
    for (const Case &c : cases) {
        const cp1251::Converted got = cp1251::FromUtf8(c.text.toUtf8());
        EXPECT_EQ(got.bytes, c.bytes) << c.name;
        ASSERT_EQ(got.lacking.has_value(), !c.code.isEmpty()) << c.name;
        if (!got.lacking) continue;
        EXPECT_EQ(got.lacking->character, c.character) << c.name;
        EXPECT_EQ(got.lacking->code, c.code) << c.name;
        EXPECT_EQ(got.lacking->line, c.line) << c.name;
    }
}

} // namespace
