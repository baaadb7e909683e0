// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ReplacedFile.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>

#include "platform/linux/ErrorText.h"

namespace platform::linux_backend {
namespace {

QByteArray FolderOf(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// A name beside `target` that nothing has yet.
QByteArray NameBeside(const QByteArray &target) {
    return target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// Calls `make` with fresh names beside `target` until one is free; the
// name made, or empty with errno set.
template <class Make> QByteArray MadeBeside(const QByteArray &target, Make &&make) {
    for (int tries = 0; tries < 100; ++tries) {
        QByteArray name = NameBeside(target);
        if (make(name.constData())) return name;
        if (errno != EEXIST) return {};
    }
    return {};
}

} // namespace

ReplacedFile::ReplacedFile(const QString &name) : name_(name), target_(QFile::encodeName(name)) {
    struct stat st {};
    const bool exists = ::stat(target_.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) Fail(EISDIR);
    if (exists) {
        if (char *real = ::realpath(target_.constData(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    // A new file gets the usual mode of a new file (the system applies the
    // umask); a replaced one keeps its own, set once the file is open.
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    // Nameless until it is complete: a write ended by a signal, or by
    // anything else, leaves nothing behind.
    fd_ = ::open(FolderOf(target_).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without nameless files: a named one beside it.
        temp_ = MadeBeside(target_, [&](const char *temp) {
            fd_ = ::open(temp, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
            return fd_ >= 0;
        });
    }
    if (fd_ < 0) Fail(errno);
    // Some file systems keep no modes; the file is written all the same.
    if (exists) (void)::fchmod(fd_, mode);
}

ReplacedFile::~ReplacedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
}

void ReplacedFile::Commit() {
    const int err = [this] {
        // A file system that cannot sync (EINVAL) still has the bytes.
        if (::fsync(fd_) != 0 && errno != EINVAL) return errno;
        if (temp_.isEmpty()) {
            // A link cannot replace a name: the file takes a name of its
            // own beside the target and is renamed over it at once.
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
            temp_ = MadeBeside(target_, [&](const char *temp) {
                return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp, AT_SYMLINK_FOLLOW) == 0;
            });
            if (temp_.isEmpty()) return errno;
        }
        const int closed = ::close(fd_);
        fd_ = -1;
        // A write the system delayed can still fail at the close.
        if (closed != 0) return errno;
        if (::rename(temp_.constData(), target_.constData()) != 0) return errno;
        temp_.clear();
        return 0;
    }();
    if (err != 0) Fail(err);
}

void ReplacedFile::Fail(int err) const { FailSaving(name_, err); }

} // namespace platform::linux_backend
