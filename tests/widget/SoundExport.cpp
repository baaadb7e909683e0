// SPDX-License-Identifier: GPL-3.0-or-later
// "Записать звук...": the text written to a sound file as "Передать" keys
// it, element for element, with no pumping, boxes or line actions; the
// file format's limits and failures, and a cancelled export.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QThread>

#include <sndfile.h>

#include "platform/linux/QtProgress.h"
#include "platform/linux/SndfileSoundFiles.h"
#include "tests/support/FormFixture.h"
#include "tests/tools/ToneAnalysis.h"
#include "text/Cp1251.h"

namespace keyer_test {
namespace {

// A tone from the start of the keying, and its length, in microseconds.
struct Keyed {
    std::int64_t at;
    std::int64_t length;
    bool operator==(const Keyed &) const = default;
};

struct Keying {
    std::vector<Keyed> tones;
    std::int64_t total = 0;
};

std::string Show(const std::vector<Keyed> &tones) {
    std::string s;
    for (const Keyed &k : tones)
        s += platform::testing::MsText(k.at) + "+" + platform::testing::MsText(k.length) + " ";
    return s;
}

// A zero byte would end the text.
QByteArray AllBytes() {
    QByteArray bytes;
    for (int c = 1; c < 256; ++c)
        bytes.append(char(c));
    return bytes;
}

// Keys `form`'s text with "Передать" on the virtual platform.
Keying SendOnce(VirtualPlatform &vp, TForm1 &form) {
    vp.clearTimeline();
    const std::int64_t start = vp.clock().count();
    Controls(form).Button5->click();
    Keying k;
    for (const Event &e : vp.timeline()) {
        // A tone of no length sounds nothing.
        if (e.kind == Ev::ToneOn && e.b > 0) k.tones.push_back({e.t - start, e.b});
    }
    k.total = vp.clock().count() - start;
    return k;
}

class SoundExport : public FormFixture {
  protected:
    // Exports to `name` through the menu command; the tones written.
    Keying Export(const QString &name = QStringLiteral("/tmp/telegram.wav")) {
        vp.clearTimeline();
        vp.saveAnswers.push_back(name);
        Controls(*form).N13->trigger();
        Keying k;
        for (const Event &e : vp.timeline()) {
            if (e.kind == Ev::FileTone) k.tones.push_back({e.a, e.b});
            if (e.kind == Ev::SoundFile && e.a == 2) k.total = e.b;
        }
        return k;
    }
};

struct Case {
    const char *name;
    QByteArray text;
    std::function<void(TForm1 &)> timing;
};

class ExportMatchesSendOnce : public SoundExport, public ::testing::WithParamInterface<Case> {};

TEST_P(ExportMatchesSendOnce, ToneForToneAndPauseForPause) {
    const Case &c = GetParam();
    SetText(c.text);
    c.timing(*form);
    const Keying written = Export();
    const Keying keyed = SendOnce(vp, *form);
    EXPECT_FALSE(keyed.tones.empty());
    EXPECT_EQ(written.tones, keyed.tones)
        << "written: " << Show(written.tones) << "\nkeyed: " << Show(keyed.tones);
    EXPECT_EQ(written.total, keyed.total);
}

INSTANTIATE_TEST_SUITE_P(
    TextsAndTimings, ExportMatchesSendOnce,
    ::testing::Values(Case{"StartTiming", cp1251::Encode(QStringLiteral("ПАРИЖ МОСКВА\r\n73!")),
                           [](TForm1 &) {}},
                      // Every code class, the ones that key nothing among them.
                      Case{"EveryByte", AllBytes(), [](TForm1 &) {}},
                      Case{"SteppedTiming", cp1251::Encode(QStringLiteral("CQ DE RA3AAA 599")),
                           [](TForm1 &f) {
                               Controls(f).Button1->click();  // dot +5
                               Controls(f).Button10->click(); // code gap -50
                               Controls(f).Button7->click();  // word gap +50
                               Controls(f).Button7->click();
                           }},
                      // Dots stepped down to nothing: they sound nothing, their gaps remain.
                      Case{"SilentDots", cp1251::Encode(QStringLiteral("ЕТИ СОС")),
                           [](TForm1 &f) {
                               for (int i = 0; i < 10; ++i)
                                   Controls(f).Button14->click();
                           }}),
    [](const auto &info) { return std::string(info.param.name); });

// The codes longer than a code byte holds reach the file whole: a sixth
// element that is a dash, and a seventh.
TEST_F(SoundExport, WritesTheLongCodesWhole) {
    const struct {
        const char *text; // Windows-1251
        const char *sends;
    } rows[] = {
        {".", "._._._"}, {",", "__..__"},  {"-", "_...._"},    {")", "_.__._"},
        {"<", "..._._"}, {">", "_..._._"}, {"\x96", "_...._"}, {"\x97", "_...._"},
    };
    const auto &timing = form->Core().TimingSettings();
    for (const auto &row : rows) {
        SetText(row.text);
        std::string written;
        for (const Keyed &k : Export().tones)
            written += k.length == timing.DotLen * 1000    ? '.'
                       : k.length == timing.DashLen * 1000 ? '_'
                                                           : '?';
        EXPECT_EQ(written, row.sends) << "byte " << std::hex << int(std::uint8_t(row.text[0]));
    }
}

TEST_F(SoundExport, WritesWithoutPumpsBoxesLinesOrChangesToTheWindow) {
    Controls(*form).Button23->click(); // COM1 open: the lines would follow a send
    SetText(cp1251::Encode(QStringLiteral("ПАРИЖ")));
    const QString pattern = Controls(*form).Panel5->Caption();
    const QString character = Controls(*form).Panel7->Caption();
    const QByteArray echo = Controls(*form).Memo2->Text();
    const auto before = form->Core().telegram().TelegramState().TextPos;
    Export(QStringLiteral("/tmp/paris.flac"));
    EXPECT_EQ(Events({Ev::Pump, Ev::Line, Ev::Box, Ev::Sound, Ev::ToneOn, Ev::Sleep, Ev::Colour,
                      Ev::Error})
                  .size(),
              0u)
        << Dump();
    EXPECT_FALSE(vp.dtr);
    EXPECT_FALSE(vp.rts);
    EXPECT_EQ(Controls(*form).Panel5->Caption(), pattern);
    EXPECT_EQ(Controls(*form).Panel7->Caption(), character);
    EXPECT_EQ(Controls(*form).Memo2->Text(), echo);
    EXPECT_EQ(form->Core().telegram().TelegramState().TextPos, before);
    // Dialog, file begun, progress shown over the window, tones, file
    // committed with the length measured before it was begun, progress gone.
    const auto all = Events();
    ASSERT_GE(all.size(), 5u) << Dump();
    EXPECT_EQ(all[0].kind, Ev::Dialog);
    EXPECT_EQ(all[0].text, vp.Filter());
    EXPECT_EQ(all[1].kind, Ev::SoundFile);
    EXPECT_EQ(all[1].a, 1);
    EXPECT_EQ(all[1].text, "/tmp/paris.flac");
    EXPECT_EQ(all[2].kind, Ev::Progress);
    EXPECT_TRUE(all[2].owned);
    EXPECT_EQ(all[2].b, all[1].b);
    EXPECT_EQ(all[all.size() - 2].kind, Ev::SoundFile);
    EXPECT_EQ(all[all.size() - 2].a, 2);
    EXPECT_EQ(all[all.size() - 2].b, all[1].b);
    EXPECT_EQ(all.back().kind, Ev::Progress);
    EXPECT_EQ(all.back().a, 2);
}

TEST_F(SoundExport, CancelledExportDropsTheFile) {
    SetText(cp1251::Encode(QStringLiteral("ПАРИЖ МОСКВА")));
    vp.cancelAtAdvance = 3;
    Export();
    EXPECT_EQ(vp.advances, 3);
    std::vector<std::int64_t> fileStages;
    for (const Event &e : Events({Ev::SoundFile}))
        fileStages.push_back(e.a);
    EXPECT_EQ(fileStages, (std::vector<std::int64_t>{1, 3})) << Dump();
    EXPECT_EQ(Events({Ev::FileTone}).size(), 9u) << "П, А, Р until the stop: 4 + 2 + 3 tones";
    ASSERT_EQ(Events({Ev::Progress}).size(), 2u);
    EXPECT_EQ(Events({Ev::Progress}).back().a, 2);
}

TEST_F(SoundExport, CancelledDialogWritesNothingAndTheNameIsOfferedAgain) {
    SetText("E");
    vp.clearTimeline();
    Controls(*form).N13->trigger(); // no answer: cancelled
    EXPECT_EQ(Events({Ev::SoundFile, Ev::Progress}).size(), 0u) << Dump();
    Export(QStringLiteral("/tmp/first.ogg"));
    Controls(*form).N13->trigger();
    EXPECT_EQ(vp.saveOffered, "/tmp/first.ogg");
}

TEST_F(SoundExport, FailureIsShownAndNothingIsWritten) {
    SetText("E");
    vp.soundFileFailure = QStringLiteral("Звук длится 20 ч 0 мин");
    Export();
    const auto errors = Events({Ev::Error});
    ASSERT_EQ(errors.size(), 1u) << Dump();
    EXPECT_EQ(errors[0].text, vp.soundFileFailure);
    EXPECT_EQ(Events({Ev::Progress, Ev::FileTone}).size(), 0u);
}

TEST_F(SoundExport, RefusedWhileSending) {
    SetText(cp1251::Encode(QStringLiteral("ЕЕЕ")));
    vp.saveAnswers.push_back(QStringLiteral("/tmp/during.wav"));
    vp.atPump(3, [&] { Controls(*form).N13->trigger(); });
    vp.clearTimeline();
    Controls(*form).Button5->click();
    EXPECT_EQ(Events({Ev::Dialog, Ev::SoundFile}).size(), 0u) << Dump();
    const auto sounds = Events({Ev::Sound});
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.front().a, Recorded(platform::BoxIcon::Error));
    EXPECT_EQ(Events({Ev::ToneOn}).size(), 3u);
}

// The real file writer: the sound decoded by the analyser holds the tones
// of "Передать" on the virtual platform, to a sample.
class SoundExportToFile : public ::testing::Test {
  protected:
    VirtualPlatform vp;
    platform::linux_backend::SndfileSoundFiles files;
    platform::Platform mixed{vp, vp, vp, vp, vp, vp, vp, files, vp, vp};
    TForm1 form{mixed};
    QTemporaryDir dir;

    std::vector<float> Read(const QString &name, SF_INFO &info) {
        info = {};
        SNDFILE *f = sf_open(QFile::encodeName(name).constData(), SFM_READ, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        if (!f) return {};
        std::vector<float> samples(std::size_t(info.frames));
        EXPECT_EQ(sf_readf_float(f, samples.data(), info.frames), info.frames);
        sf_close(f);
        return samples;
    }
};

struct FileCase {
    const char *extension;
    int format;
    double toleranceMs;
};

class ExportedFile : public SoundExportToFile, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ExportedFile, DecodesToTheTonesOfSendOnce) {
    const FileCase &c = GetParam();
    Controls(form).Memo1->SetText(cp1251::Encode(QStringLiteral("ПАРИЖ 73")));
    Controls(form).Button1->click(); // a dot of 55 ms: not a whole number of cycles
    const Keying keyed = SendOnce(vp, form);
    const QString name = dir.filePath(QStringLiteral("telegram.") + c.extension);
    form.ExportSound(name);

    SF_INFO info;
    const std::vector<float> samples = Read(name, info);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, c.format);
    const double sampleMs = 1000.0 / 48000;
    // Half a ramp (2 ms) of silence before and after the keying.
    if (c.toleranceMs < sampleMs) {
        EXPECT_EQ(info.frames, keyed.total * 48 / 1000 + 4 * 48);
        EXPECT_EQ(samples.front(), 0.0f);
        EXPECT_EQ(samples.back(), 0.0f);
    }
    const auto heard = audio_tools::FindTones(samples, 48000, 800);
    ASSERT_EQ(heard.size(), keyed.tones.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(heard[i].startMs - 2, double(keyed.tones[i].at) / 1000, c.toleranceMs);
        EXPECT_NEAR(heard[i].LengthMs(), double(keyed.tones[i].length) / 1000, c.toleranceMs);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(name).fileName()});
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExportedFile,
    ::testing::Values(FileCase{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5 / 48},
                      FileCase{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.5 / 48},
                      FileCase{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.5},
                      FileCase{"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 0.5}),
    [](const auto &info) { return std::string(info.param.extension); });

// The real progress: a dialog over the window, modal to it, whose cancel
// button stops the job; without a window nothing is shown.
TEST(QtProgress, ShowsOverItsWindowAndStopsOnCancel) {
    QWidget window;
    window.show();
    platform::linux_backend::QtProgress progress;
    progress.Begin(&window, QStringLiteral("Запись звука"), 1000);
    auto *dialog = window.findChild<QProgressDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->labelText(), "Запись звука");
    QThread::msleep(60);
    EXPECT_TRUE(progress.Advance(500));
    EXPECT_EQ(dialog->value(), dialog->maximum() / 2);
    dialog->cancel();
    EXPECT_FALSE(progress.Advance(600));
    progress.End();
    EXPECT_EQ(window.findChild<QProgressDialog *>(), nullptr);

    progress.Begin(nullptr, QStringLiteral("Запись звука"), 1000);
    EXPECT_TRUE(progress.Advance(1000));
    progress.End();
}

} // namespace
} // namespace keyer_test
