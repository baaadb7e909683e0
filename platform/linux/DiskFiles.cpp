// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/DiskFiles.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "platform/linux/ErrorText.h"
#include "platform/linux/ReplacedFile.h"
#include "platform/linux/WriteAll.h"

namespace platform::linux_backend {
namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now: a write the system delayed can still fail here.
    int Close() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

  private:
    int fd_;
};

int WriteBytes(int fd, const QByteArray &bytes) {
    return WriteAll(fd, bytes.constData(), std::size_t(bytes.size()));
}

// 0, or the errno of the write that failed; from the file's start.
int OverwriteAll(int fd, const QByteArray &bytes) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
    if (const int err = WriteBytes(fd, bytes)) return err;
    return ::ftruncate(fd, bytes.size()) == 0 ? 0 : errno;
}

// Appends up to `most` bytes from where the file stands to `bytes`; 0, or
// the errno of the read that failed.
int ReadUpTo(int fd, qint64 most, QByteArray &bytes) {
    char buf[1 << 16];
    for (qint64 left = most; left > 0;) {
        const ssize_t n = ::read(fd, buf, size_t(std::min<qint64>(sizeof buf, left)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        bytes.append(buf, n);
        left -= n;
    }
    return 0;
}

// A device or pipe cannot be replaced by renaming; it takes the bytes itself.
// Neither may hold the window: a pipe that no one reads fails at once, and
// one that stops taking bytes fails the write.
void WriteInPlace(const QString &name, const QByteArray &path, const QByteArray &bytes) {
    Fd fd(::open(path.constData(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) FailSaving(name, errno);
    if (const int err = WriteBytes(fd.get(), bytes)) FailSaving(name, err);
    if (fd.Close() != 0) FailSaving(name, errno);
}

// A folder that takes no new file (the temporary file cannot be made) still
// lets its files be rewritten. The old bytes are kept, and put back when the
// new ones cannot all be written, so the file stays whole where it can.
void RewriteInPlace(const QString &name, const QByteArray &target, const QByteArray &bytes) {
    Fd fd(::open(target.constData(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) FailSaving(name, errno);
    QByteArray old;
    if (const int err = ReadUpTo(fd.get(), std::numeric_limits<qint64>::max(), old))
        FailSaving(name, err);
    int err = OverwriteAll(fd.get(), bytes);
    if (err == 0 && ::fsync(fd.get()) != 0 && errno != EINVAL) err = errno;
    if (err != 0) {
        (void)OverwriteAll(fd.get(), old);
        FailSaving(name, err);
    }
    if (fd.Close() != 0) FailSaving(name, errno);
}

void RefuseUnlessRegular(const QString &name, const struct stat &st) {
    if (S_ISDIR(st.st_mode)) FailReading(name, EISDIR);
    if (!S_ISREG(st.st_mode)) {
        throw std::runtime_error(
            QStringLiteral("Файл «%1» не открыт: это не обычный файл, а канал, устройство или "
                           "сокет. Открываются только обычные файлы.")
                .arg(name)
                .toStdString());
    }
}

} // namespace

FileStart DiskFiles::ReadStart(const QString &name, std::int64_t most) {
    const QByteArray path = QFile::encodeName(name);
    // Looked at before it is opened: opening a pipe alone can wait for a writer.
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) FailReading(name, errno);
    RefuseUnlessRegular(name, st);
    // Non-blocking, should it have been replaced by a pipe in the meantime.
    Fd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) FailReading(name, errno);
    if (::fstat(fd.get(), &st) != 0) FailReading(name, errno);
    RefuseUnlessRegular(name, st);
    FileStart start{{}, std::int64_t(st.st_size)};
    if (const int err = ReadUpTo(fd.get(), most, start.bytes)) FailReading(name, err);
    return start;
}

void DiskFiles::Save(const QString &name, const QByteArray &bytes) {
    const QByteArray path = QFile::encodeName(name);
    struct stat st {};
    const bool exists = ::stat(path.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) FailSaving(name, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        WriteInPlace(name, path, bytes);
        return;
    }
    // Written beside the file and renamed over it once whole; where no
    // file can be made beside it (a writable file in a read-only folder),
    // written in place.
    std::optional<ReplacedFile> file;
    try {
        file.emplace(name);
    } catch (const std::runtime_error &) {
        if (!exists) throw;
        RewriteInPlace(name, path, bytes);
        return;
    }
    if (const int err = WriteBytes(file->Descriptor(), bytes)) file->Fail(err);
    file->Commit();
}

} // namespace platform::linux_backend
