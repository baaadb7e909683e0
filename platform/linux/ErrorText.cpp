// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ErrorText.h"

#include <cerrno>
#include <stdexcept>

namespace platform::linux_backend {

// Works only from the number passed in and never reads errno, so a later call that overwrites
// errno can't change the answer. The phrases start in lower case and have no full stop because
// FailReading and FailSaving set them after a colon and add the stop.
QString ErrorText(int err) {
    switch (err) {
    case ENOENT: return QStringLiteral("нет такого файла или папки");
    case ENOTDIR: return QStringLiteral("часть пути не является папкой");
    case EISDIR: return QStringLiteral("это папка, а не файл");
    case EACCES:
    case EPERM: return QStringLiteral("нет доступа");
    case ENOSPC: return QStringLiteral("на диске нет места");
    case EDQUOT: return QStringLiteral("превышена дисковая квота");
    case EFBIG: return QStringLiteral("файл превышает допустимый размер");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя");
    case ELOOP: return QStringLiteral("слишком много символических ссылок");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("файл занят");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    // Opening a FIFO for writing without blocking also gives ENXIO when nobody reads it, hence the
    // two causes in one phrase.
    case ENXIO: return QStringLiteral("нет устройства или того, кто читает из канала");
    case EAGAIN: return QStringLiteral("получатель не принимает данные");
    // Keeps the number for codes not listed: 22 ends in "22".
    default: return QStringLiteral("системная ошибка %1").arg(err);
    }
}

void FailReading(const QString &name, int err) {
    // Both values go into one arg call: a file name that itself contains "%2" stays as it is,
    // where chained calls would put the cause into it.
    throw std::runtime_error(QStringLiteral("Не удалось прочитать файл «%1»: %2.")
                                 .arg(name, ErrorText(err))
                                 .toStdString());
}

void FailSaving(const QString &name, int err) {
    throw std::runtime_error(QStringLiteral("Не удалось сохранить файл «%1»: %2.")
                                 .arg(name, ErrorText(err))
                                 .toStdString());
}

} // namespace platform::linux_backend
