// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a text file opened into the memo. The first input byte picks
// the capacity (below 128: that many bytes, so that refusals are reached
// with short inputs; otherwise the memo's own); the rest is the file.
// Rules (for a file that is not UTF-8 with more than ASCII, which is
// turned into Windows-1251): the text is the file up to its first zero byte with every CR LF,
// lone CR and lone LF a CR LF; a text over the capacity is refused with an
// error that names the capacity, never cut; the memo gives back exactly the
// text it was given (the Windows-1251 mapping loses no byte); and the text
// saved and opened again is the same text.
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include "fuzz/FuzzSupport.h"
#include "platform/linux/DiskFiles.h"
#include "text/Cp1251.h"
#include "text/Utf8Text.h"
#include "ui/TMemo.h"
#include "ui/TextFile.h"

namespace {

// The text the file's bytes stand for, worked out a byte at a time.
QByteArray ExpectedText(const QByteArray &file) {
    QByteArray text;
    bool afterCr = false;
    for (const char c : file) {
        if (c == '\0') break;
        const bool lfOfPair = c == '\n' && afterCr;
        afterCr = c == '\r';
        if (lfOfPair) continue;
        if (c == '\r' || c == '\n')
            text.append("\r\n");
        else
            text.append(c);
    }
    return text;
}

void WriteBytes(const QString &path, const QByteArray &bytes) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    fuzz::Require(fd >= 0, "the scratch file can be written");
    const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
    fuzz::Require(n == bytes.size(), "the scratch file takes every byte");
}

// In memory where the system has it: saving syncs the file to its disk.
QString ScratchTemplate() {
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return base + QStringLiteral("/keyer-fuzz-XXXXXX");
}

struct Scratch {
    QTemporaryDir dir{ScratchTemplate()};
    QString file = dir.filePath(QStringLiteral("in.txt"));
    QString saved = dir.filePath(QStringLiteral("saved.txt"));
    TMemo memo;
    platform::linux_backend::DiskFiles disk;
};

Scratch *scratch = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::StartToolkit();
    scratch = new Scratch;
    fuzz::Require(scratch->dir.isValid(), "a scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t pick = in.Byte();
    const int capacity = pick < 128 ? pick : TMemo::Capacity;
    const QByteArray file = in.Rest(size);
    WriteBytes(scratch->file, file);

    const QByteArray expected = ExpectedText(file);
    QByteArray text;
    std::string error;
    try {
        text = textfile::Read(scratch->disk, scratch->file, capacity).bytes;
    } catch (const std::runtime_error &e) {
        error = e.what();
    }
    // A UTF-8 file is turned into Windows-1251 (its own test's matter).
    const qsizetype zero = file.indexOf('\0');
    if (textfile::IsUtf8Text(zero < 0 ? file : file.first(zero))) return 0;
    if (expected.size() > capacity) {
        fuzz::Require(!error.empty(), "a text over the capacity is refused");
        fuzz::Require(error.find(std::to_string(capacity)) != std::string::npos,
                      "the refusal names the capacity");
        return 0;
    }
    fuzz::Require(error.empty(), "a text within the capacity is read: " + error);
    fuzz::Require(text == expected, "the text is the file's with CR LF line breaks");

    scratch->memo.SetText(text);
    fuzz::Require(scratch->memo.Text() == text, "the memo holds exactly the text read");
    fuzz::Require(cp1251::Encode(cp1251::Decode(text)) == text,
                  "Windows-1251 maps every byte there and back");

    scratch->disk.Save(scratch->saved, text);
    // Windows-1251 bytes that happen to be valid UTF-8 open as UTF-8.
    if (!textfile::IsUtf8Text(text)) {
        fuzz::Require(textfile::Read(scratch->disk, scratch->saved, TMemo::Capacity).bytes == text,
                      "the text saved opens as the same text");
    }
    fuzz::Settle();
    return 0;
}
