#include "ui/TextFile.h"
#include "platform/ErrorText.h"
#include "platform/ReplacedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringDecoder>

#include "ui/Cp1251.h"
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

// 0, or the errno of the write that failed; from the file's start.
int OverwriteAll(int fd, const QByteArray &bytes) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
    if (const int err = WriteAll(fd, bytes)) return err;
    return ::ftruncate(fd, bytes.size()) == 0 ? 0 : errno;
}

// A device or pipe cannot be replaced by renaming; it takes the bytes itself.
// Neither may hold the window: a pipe that no one reads fails at once, and
// one that stops taking bytes fails the write.
void WriteInPlace(const QString &name, const QByteArray &path, const QByteArray &bytes) {
    Fd fd(::open(path.constData(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) FailWrite(name, errno);
    if (const int err = WriteAll(fd.get(), bytes)) FailWrite(name, err);
    if (fd.Close() != 0) FailWrite(name, errno);
}

// A folder that takes no new file (the temporary file cannot be made) still
// lets its files be rewritten. The old bytes are kept, and put back when the
// new ones cannot all be written, so the file stays whole where it can.
void RewriteInPlace(const QString &name, const QByteArray &target, const QByteArray &bytes) {
    Fd fd(::open(target.constData(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) FailWrite(name, errno);
    QByteArray old;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailWrite(name, errno);
        if (n == 0) break;
        old.append(buf, n);
    }
    int err = OverwriteAll(fd.get(), bytes);
    if (err == 0 && ::fsync(fd.get()) != 0 && errno != EINVAL) err = errno;
    if (err != 0) {
        (void)OverwriteAll(fd.get(), old);
        FailWrite(name, err);
    }
    if (fd.Close() != 0) FailWrite(name, errno);
}

// Only a regular file is read. A pipe would hold the window until someone
// writes to it, and a device may never end.
void RefuseUnlessRegular(const QString &name, const struct stat &st) {
    if (S_ISDIR(st.st_mode)) FailRead(name, EISDIR);
    if (!S_ISREG(st.st_mode)) {
        Fail(QStringLiteral("Файл «%1» не открыт: это не обычный файл, а канал, устройство или "
                            "сокет. Открываются только обычные файлы.")
                 .arg(name));
    }
}

// The text of a UTF-8 file in Windows-1251; refused at the first character
// the code page has no byte for, since keying a '?' there would send a
// wrong telegram without a word.
QByteArray FromUtf8(const QString &name, const QByteArray &raw) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(raw);
    int line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) ++line;
        if (cp1251::Representable(c)) continue;
        const bool pair = c.isHighSurrogate() && i + 1 < text.size();
        const char32_t code = pair ? QChar::surrogateToUcs4(c, text[i + 1]) : c.unicode();
        Fail(QStringLiteral("Файл «%1» не открыт: он в кодировке UTF-8, и его знака «%2» (U+%3, "
                            "строка %4) нет в кодировке Windows-1251, в которой передаётся текст.")
                 .arg(name, text.mid(i, pair ? 2 : 1),
                      QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0')))
                 .arg(line));
    }
    return cp1251::Encode(text);
}

} // namespace

bool IsUtf8Text(const QByteArray &bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return false;
    return QByteArrayView(bytes).isValidUtf8();
}

Text Read(const QString &name, int capacity) {
    const QByteArray path = QFile::encodeName(name);
    // Looked at before it is opened: opening a pipe alone can wait for a writer.
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) FailRead(name, errno);
    RefuseUnlessRegular(name, st);
    // Non-blocking, should it have been replaced by a pipe in the meantime.
    Fd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) FailRead(name, errno);
    if (::fstat(fd.get(), &st) != 0) FailRead(name, errno);
    RefuseUnlessRegular(name, st);

    // Every three bytes read are at least one byte of text (a character
    // Windows-1251 holds takes at most three in UTF-8), so reading stops
    // once the text is known to be too long, however large the file.
    const qint64 enough = 3 * qint64(capacity) + 3;
    QByteArray raw;
    char buf[1 << 16];
    Text result;
    while (raw.size() <= enough) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailRead(name, errno);
        if (n == 0) break;
        const auto *zero = static_cast<const char *>(std::memchr(buf, 0, size_t(n)));
        if (zero) {
            const qint64 at = raw.size() + (zero - buf);
            result.cut = QStringLiteral("В файле «%1» нулевой байт (байт %2 от начала файла): "
                                        "текст загружен до него, остальное отброшено.")
                             .arg(name)
                             .arg(at + 1);
        }
        raw.append(buf, zero ? zero - buf : n);
        if (zero) break;
    }
    if (IsUtf8Text(raw)) {
        raw = FromUtf8(name, raw);
        result.converted = QStringLiteral("Файл «%1» в кодировке UTF-8: текст переведён в "
                                          "Windows-1251, в которой программа его передаёт и "
                                          "сохраняет.")
                               .arg(name);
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
    result.bytes = text;
    return result;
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
    // Written beside the file and renamed over it once whole; where no
    // file can be made beside it (a writable file in a read-only folder),
    // written in place.
    std::optional<platform::ReplacedFile> file;
    try {
        file.emplace(name);
    } catch (const std::runtime_error &) {
        if (!exists) throw;
        RewriteInPlace(name, path, bytes);
        return;
    }
    if (const int err = WriteAll(file->Descriptor(), bytes)) file->Fail(err);
    file->Commit();
}

} // namespace textfile
