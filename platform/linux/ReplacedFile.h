// SPDX-License-Identifier: GPL-3.0-or-later
// A regular file written beside its target and renamed over it once whole,
// so that the old file stays as it was until the new one is complete, and
// a write that fails or is abandoned leaves nothing behind. Until then the
// file has no name where the file system allows it, so that a program
// ended by a signal or killed mid-write leaves nothing behind either.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform::linux_backend {

class ReplacedFile {
  public:
    // Creates the file beside `name` (through a symbolic link: beside the
    // file it points to, and the link stays). Failures throw
    // std::runtime_error with a message for the operator.
    explicit ReplacedFile(const QString &name);
    ReplacedFile(const ReplacedFile &) = delete;
    ReplacedFile &operator=(const ReplacedFile &) = delete;
    // Without Commit the new file is removed.
    ~ReplacedFile();

    int Descriptor() const { return fd_; }
    // Puts the written file in place of the target.
    void Commit();
    // Throws the failure of a write to the file with `err` as its cause.
    [[noreturn]] void Fail(int err) const;

  private:
    QString name_;
    QByteArray target_;
    QByteArray temp_; // the file's own name while it has one
    int fd_ = -1;
};

} // namespace platform::linux_backend
