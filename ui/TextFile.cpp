// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TextFile.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Files.h"
#include "text/Cp1251.h"
#include "text/Utf8Text.h"
#include "ui/TMemo.h"

namespace textfile {
namespace {

[[noreturn]] void Fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

[[noreturn]] void FailTooLong(const QString &name, qint64 size, int capacity) {
    Fail(QStringLiteral("Файл «%1» не помещается в поле: размер файла %2 байт, а текст поля "
                        "не может быть длиннее %3 байт (перевод строки занимает 2 байта).")
             .arg(name)
             .arg(size)
             .arg(capacity));
}

// The text of a UTF-8 file in Windows-1251, refused where the code page
// lacks a character of it.
QByteArray FromUtf8(const QString &name, const QByteArray &raw) {
    const cp1251::Converted text = cp1251::FromUtf8(raw);
    if (const std::optional<cp1251::Lacking> &lacking = text.lacking)
        Fail(QStringLiteral("Файл «%1» не открыт: он в кодировке UTF-8, и его знака «%2» (U+%3, "
                            "строка %4) нет в кодировке Windows-1251, в которой передаётся текст.")
                 .arg(name, lacking->character, lacking->code)
                 .arg(lacking->line));
    return text.bytes;
}

} // namespace

Text Read(platform::Files &files, const QString &name, int capacity) {
    // Every three bytes read are at least one byte of text (a character
    // Windows-1251 holds takes at most three in UTF-8; the byte-order mark
    // takes three and none), so reading stops once the text is known to be
    // too long, however large the file.
    const qint64 enough = 3 * qint64(capacity) + 3;
    const platform::FileStart file = files.ReadStart(name, enough + 1);
    QByteArray raw = file.bytes;
    Text result;
    if (const qsizetype zero = raw.indexOf('\0'); zero >= 0) {
        result.cut = QStringLiteral("В файле «%1» нулевой байт (байт %2 от начала файла): "
                                    "текст загружен до него, остальное отброшено.")
                         .arg(name)
                         .arg(zero + 1);
        raw.truncate(zero);
    }
    // Refused as too long whatever the start of it looks like: only part of
    // the file was read, so its encoding is not known.
    if (raw.size() > enough) FailTooLong(name, std::max<qint64>(file.size, raw.size()), capacity);
    if (IsUtf8Text(raw)) {
        raw = FromUtf8(name, raw);
        result.converted = QStringLiteral("Файл «%1» в кодировке UTF-8: текст переведён в "
                                          "Windows-1251, в которой программа его передаёт и "
                                          "сохраняет.")
                               .arg(name);
    }
    QByteArray text = TMemo::Normalised(raw);
    if (text.size() > capacity)
        FailTooLong(name, std::max<qint64>(file.size, raw.size()), capacity);
    result.bytes = text;
    return result;
}

} // namespace textfile
