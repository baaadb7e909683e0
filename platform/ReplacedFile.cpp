#include "platform/ReplacedFile.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "platform/ErrorText.h"

namespace platform {
namespace {

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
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
    temp_ = target_ + ".XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) Fail(errno);
    // Some file systems keep no modes; the file is written all the same.
    (void)::fchmod(fd_, exists ? (st.st_mode & 07777) : NewFileMode());
}

ReplacedFile::~ReplacedFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.constData());
    }
}

void ReplacedFile::Commit() {
    const int err = [this] {
        // A file system that cannot sync (EINVAL) still has the bytes.
        if (::fsync(fd_) != 0 && errno != EINVAL) return errno;
        const int closed = ::close(fd_);
        fd_ = -1;
        // A write the system delayed can still fail at the close.
        if (closed != 0) return errno;
        if (::rename(temp_.constData(), target_.constData()) != 0) return errno;
        return 0;
    }();
    if (err == 0) return;
    if (fd_ < 0) ::unlink(temp_.constData());
    Fail(err);
}

void ReplacedFile::Fail(int err) const {
    throw std::runtime_error(QStringLiteral("Не удалось сохранить файл «%1»: %2.")
                                 .arg(name_, ErrorText(err))
                                 .toStdString());
}

} // namespace platform
