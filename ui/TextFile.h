// Plain text files as the memo reads and writes them. Every failure throws
// std::runtime_error with a message for the operator, in Russian.
#pragma once

#include <QByteArray>
#include <QString>

namespace textfile {

// The file's text as the memo holds it (TMemo::Normalised): the text ends
// at the first zero byte and every line break is CR LF. A text longer than
// `capacity` bytes is refused, and so is anything but a regular file.
QByteArray Read(const QString &name, int capacity);

// Replaces the file with exactly `bytes`. A regular file is written beside
// the target and renamed over it, so the old file stays whole until the new
// one is complete; where no file can be made beside it, it is rewritten in
// place and its old bytes put back if the new ones do not fit. A device or
// pipe is written in place, and never waits for a reader.
void Write(const QString &name, const QByteArray &bytes);

} // namespace textfile
