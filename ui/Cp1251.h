// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1251 as a bijection between the bytes 1..255 and characters.
// Byte 0x98, unassigned in the code page, stands for U+0098 so that any
// byte string without a zero byte survives a round trip through the text
// controls.
#pragma once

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

} // namespace cp1251
