#include "ui/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "platform/ErrorText.h"
#include "platform/ReplacedFile.h"
#include "ui/TMemo.h"

namespace textfile {
namespace {

using platform::ErrorText;

[[noreturn]] void Fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

[[noreturn]] void FailRead(const QString &name, int err) {
    Fail(QStringLiteral("Не удалось прочитать файл «%1»: %2.").arg(name, ErrorText(err)));
}

[[noreturn]] void FailWrite(const QString &name, int err) {
    Fail(QStringLiteral("Не удалось сохранить файл «%1»: %2.").arg(name, ErrorText(err)));
}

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

// 0, or the errno of the write that failed.
int WriteAll(int fd, const QByteArray &bytes) {
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        p += n;
        left -= n;
    }
    return 0;
}

// A device or pipe cannot be replaced by renaming; it takes the bytes itself.
void WriteInPlace(const QString &name, const QByteArray &path, const QByteArray &bytes) {
    Fd fd(::open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0) FailWrite(name, errno);
    if (const int err = WriteAll(fd.get(), bytes)) FailWrite(name, err);
    if (fd.Close() != 0) FailWrite(name, errno);
}

} // namespace

QByteArray Read(const QString &name, int capacity) {
    Fd fd(::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) FailRead(name, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) FailRead(name, errno);
    if (S_ISDIR(st.st_mode)) FailRead(name, EISDIR);

    // Every byte read is at least one byte of text, so reading stops once
    // the text is known to be too long, however large the file.
    QByteArray raw;
    char buf[1 << 16];
    while (raw.size() <= capacity) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailRead(name, errno);
        if (n == 0) break;
        const auto *zero = static_cast<const char *>(std::memchr(buf, 0, size_t(n)));
        raw.append(buf, zero ? zero - buf : n);
        if (zero) break;
    }
    QByteArray text = TMemo::Normalised(raw);
    if (text.size() > capacity) {
        const qint64 size = std::max<qint64>(st.st_size, raw.size());
        Fail(QStringLiteral("Файл «%1» не помещается в поле: размер файла %2 байт, а текст поля "
                            "не может быть длиннее %3 байт (перевод строки занимает 2 байта).")
                 .arg(name)
                 .arg(size)
                 .arg(capacity));
    }
    return text;
}

void Write(const QString &name, const QByteArray &bytes) {
    const QByteArray path = QFile::encodeName(name);
    struct stat st {};
    const bool exists = ::stat(path.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) FailWrite(name, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        WriteInPlace(name, path, bytes);
        return;
    }
    platform::ReplacedFile file(name);
    if (const int err = WriteAll(file.Descriptor(), bytes)) file.Fail(err);
    file.Commit();
}

} // namespace textfile
