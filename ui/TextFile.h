// Plain text files as the memo reads and writes them. Every failure throws
// std::runtime_error with a message for the operator, in Russian.
#pragma once

#include <QByteArray>
#include <QString>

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
// `capacity` bytes is refused, and so is anything but a regular file.
Text Read(const QString &name, int capacity);

// Whether `bytes` are read as UTF-8: valid UTF-8 holding more than ASCII.
bool IsUtf8Text(const QByteArray &bytes);

// Replaces the file with exactly `bytes`. A regular file is written beside
// the target and renamed over it, so the old file stays whole until the new
// one is complete; where no file can be made beside it, it is rewritten in
// place and its old bytes put back if the new ones do not fit. A device or
// pipe is written in place, and never waits for a reader.
void Write(const QString &name, const QByteArray &bytes);

} // namespace textfile
