// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's files as the system keeps them: read from the start, and
// saved whole. Every failure throws std::runtime_error with a message for
// the operator that names the file.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

namespace platform {

// The first bytes of a file and the size the system gives for it.
struct FileStart {
    QByteArray bytes;
    std::int64_t size = 0;
};

class Files {
  public:
    virtual ~Files() = default;
    // At most `most` bytes from the start of the regular file `name` (the
    // whole file when it is shorter). Anything else is refused before it is
    // opened: a pipe would hold the window until someone wrote to it, and a
    // device may never end.
    virtual FileStart ReadStart(const QString &name, std::int64_t most) = 0;
    // Replaces the file with exactly `bytes`. A regular file is written
    // beside the target and renamed over it, so the old file stays whole
    // until the new one is complete; where no file can be made beside it,
    // it is rewritten in place and its old bytes put back if the new ones
    // do not fit. A device or pipe is written in place, and never waits for
    // a reader.
    virtual void Save(const QString &name, const QByteArray &bytes) = 0;
};

} // namespace platform
