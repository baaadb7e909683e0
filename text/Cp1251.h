// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1251 as a bijection between the bytes 1..255 and characters.
// Byte 0x98, unassigned in the code page, stands for U+0098 so that any
// byte string without a zero byte survives a round trip through the text
// controls.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace cp1251 {

QChar ToUnicode(unsigned char b);
// The byte for `c`, or '?' when the code page cannot hold it (U+0000
// included: a zero byte ends a text and never stands in one).
unsigned char FromUnicode(QChar c);
bool Representable(QChar c);

QString Decode(const QByteArray &bytes);
QByteArray Encode(const QString &text);

// A character of a text that the code page has no byte for.
struct Lacking {
    QString character; // as the text has it (one or two UTF-16 units)
    QString code;      // its code point in hex, four digits at least
    int line;          // the line of the text it is on, from 1
};

// A UTF-8 text in the code page, or the first character the code page
// lacks: a text is refused there rather than keyed with a '?', which
// would send a wrong telegram without a word.
struct Converted {
    QByteArray bytes; // empty when refused
    std::optional<Lacking> lacking;
};
Converted FromUtf8(const QByteArray &utf8);

} // namespace cp1251
