// SPDX-License-Identifier: GPL-3.0-or-later
// Sound files as libsndfile writes them: the format by the extension, the
// WAV size limit, and nothing left behind by a failed or abandoned file.
#include <cmath>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "platform/linux/SndfileSoundFiles.h"
#include "tests/tools/ToneAnalysis.h"

namespace {

using namespace std::chrono_literals;

using platform::linux_backend::SndfileSoundFiles;

constexpr std::uint64_t Hour = 3'600'000;

class SoundFiles : public ::testing::Test {
  protected:
    SndfileSoundFiles files;
    QTemporaryDir dir;

    QString Path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    QStringList Left() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The message Create or the file's calls fail with.
    template <class Action> std::string Failure(Action &&action) {
        try {
            action();
        } catch (const std::runtime_error &e) {
            return e.what();
        }
        return {};
    }
    void Write(const char *name, const QByteArray &bytes) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Contents(const char *name) const {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(SoundFiles, RefusesWhatItCannotWriteBeforeCreatingAnything) {
    const struct {
        const char *name;
        std::uint64_t ms;
        const char *says;
    } cases[] = {
        {"telegram.mp3", 1000, "только .wav, .flac, .ogg и .opus"},
        {"telegram", 1000, "только .wav, .flac, .ogg и .opus"},
        // 12 h 26 min at 96,000 bytes a second passes what a WAV header counts.
        {"long.wav", 12 * Hour + 26 * 60'000, "Звук длится 12 ч 26 мин"},
        {"long.WAV", 40 * Hour, "Запишите его в файл .flac или .ogg."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(Failure([&] {
                      files.Create(Path(c.name), std::chrono::milliseconds(c.ms));
                  }).find(c.says),
                  std::string::npos);
    }
    EXPECT_TRUE(Left().isEmpty()) << Left().join(' ').toStdString();
}

TEST_F(SoundFiles, EveryFormatTakesAnyLengthThatFits) {
    // Up to 12 h 25 min for WAV (65,535 characters at the start timing are
    // about 11 hours); the others count far beyond.
    const struct {
        const char *name;
        std::uint64_t ms;
    } cases[] = {{"a.wav", 12 * Hour + 25 * 60'000},
                 {"a.flac", 1000 * Hour},
                 {"a.ogg", 1000 * Hour},
                 {"a.opus", 1000 * Hour}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(files.Create(Path(c.name), std::chrono::milliseconds(c.ms)));
    }
    // Never committed: nothing stays.
    EXPECT_TRUE(Left().isEmpty()) << Left().join(' ').toStdString();
}

TEST_F(SoundFiles, AnAbandonedFileLeavesTheOldOneAsItWas) {
    Write("old.wav", "old sound");
    {
        auto file = files.Create(Path("old.wav"), 1000ms);
        file->Tone(100ms, 800, 50ms);
    }
    EXPECT_EQ(Contents("old.wav"), "old sound");
    EXPECT_EQ(Left(), QStringList{"old.wav"});
    auto file = files.Create(Path("old.wav"), 1000ms);
    file->Tone(100ms, 800, 50ms);
    file->Commit(1000ms);
    EXPECT_EQ(Contents("old.wav").left(4), "RIFF");
    EXPECT_EQ(Left(), QStringList{"old.wav"});
}

TEST_F(SoundFiles, AFailingWriteNamesItsCauseAndLeavesNothing) {
    Write("kept.flac", "old sound");
    // The file system refuses to let the file grow past 64 KiB.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string failure = Failure([&] {
        auto file = files.Create(Path("kept.flac"), 60s);
        file->Tone(0ms, 800, 59s);
        file->Commit(60s);
    });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(failure.find("kept.flac"), std::string::npos) << failure;
    EXPECT_NE(failure.find("файл превышает допустимый размер"), std::string::npos) << failure;
    EXPECT_EQ(Contents("kept.flac"), "old sound");
    EXPECT_EQ(Left(), QStringList{"kept.flac"});
}

// At 42 wpm a dot lasts 28.571 ms: neither it nor the moments of a run of
// dots fall on a millisecond, nor most of them on a sample.
TEST_F(SoundFiles, EdgesFinerThanAMillisecondFallOnTheirNearestSample) {
    constexpr double Rate = SndfileSoundFiles::Rate;
    constexpr std::chrono::microseconds Dot{28'571};
    constexpr int Dots = 12;
    const auto nearestMs = [&](std::chrono::microseconds at) {
        return std::round(double(at.count()) * Rate / 1e6) / Rate * 1000;
    };
    const std::chrono::microseconds end = 2 * Dot * Dots;
    {
        auto file = files.Create(Path("dots.wav"), end);
        for (int k = 0; k < Dots; ++k)
            file->Tone(2 * Dot * k, 800, Dot);
        file->Commit(end);
    }
    SF_INFO info{};
    SNDFILE *f = sf_open(QFile::encodeName(Path("dots.wav")).constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(std::size_t(info.frames));
    EXPECT_EQ(sf_readf_float(f, samples.data(), info.frames), info.frames);
    sf_close(f);
    // Half a ramp (2 ms) of silence on either side of the keying.
    EXPECT_EQ(info.frames, std::llround(nearestMs(end) * Rate / 1000) + 4 * 48);
    const auto heard = audio_tools::FindTones(samples, Rate, 800);
    ASSERT_EQ(heard.size(), std::size_t(Dots));
    // The analyser finds an edge to within a quarter of a sample or so.
    const double halfSampleMs = 500 / Rate;
    for (int k = 0; k < Dots; ++k) {
        SCOPED_TRACE(k);
        const std::size_t i = std::size_t(k);
        EXPECT_NEAR(heard[i].startMs - 2, nearestMs(2 * Dot * k), halfSampleMs);
        EXPECT_NEAR(heard[i].endMs - 2, nearestMs(2 * Dot * k + Dot), halfSampleMs);
    }
}

TEST_F(SoundFiles, OnlyRegularFilesAreReplaced) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.wav")));
    EXPECT_NE(Failure([&] { files.Create(Path("folder.wav"), 1000ms); }).find("это папка"),
              std::string::npos);
    // A device or pipe would be renamed away, not written.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.wav")).constData(), 0600), 0);
    EXPECT_NE(Failure([&] { files.Create(Path("pipe.wav"), 1000ms); }).find("не обычный файл"),
              std::string::npos);
    EXPECT_EQ(Left(), (QStringList{"folder.wav", "pipe.wav"}));
}

} // namespace
