// SPDX-License-Identifier: GPL-3.0-or-later
// Plain text files as the memo reads them. Every failure throws
// std::runtime_error with a message for the operator, in Russian.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {
class Files;
}

namespace textfile {

// A file's text as the memo holds it, with what the operator should be
// told about how it was read.
struct Text {
    QByteArray bytes;
    // The file was UTF-8 and its text was turned into Windows-1251 ("": it
    // was read as it is).
    QString converted;
    // The file had a zero byte, where its text was cut ("": it had none).
    QString cut;
};

// The file's text as the memo holds it (TMemo::Normalised): the text ends
// at the first zero byte and every line break is CR LF. A file that is
// valid UTF-8 and holds more than ASCII is turned into Windows-1251, or
// refused at the first character that code page lacks. A text longer than
// `capacity` bytes is refused, and so is anything `files` finds is not a regular file.
Text Read(platform::Files &files, const QString &name, int capacity);

} // namespace textfile
