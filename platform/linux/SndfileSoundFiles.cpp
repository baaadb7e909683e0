// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/SndfileSoundFiles.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <numeric>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include "platform/linux/ReplacedFile.h"
#include "platform/linux/ToneRenderer.h"
#include "platform/linux/WriteAll.h"

namespace platform::linux_backend {
namespace {

// Half of full scale: headroom for the lossy encoders' overshoot.
constexpr float Amplitude = 0.5f;
constexpr std::size_t ChunkFrames = 1 << 16;
// Tones up to 10 s are kept once rendered, of at most 64 kinds: a text
// keys only a few (dots and dashes at a few places in the tone's cycle).
constexpr std::int64_t CachedFramesMax = 10 * std::int64_t(SndfileSoundFiles::Rate);
// Together with the length limit this bounds the cache: 64 kinds of 480000 floats are about 123
// MB, ramps aside.
constexpr std::size_t CachedKindsMax = 64;
// A WAV header counts its bytes in 32 bits, the header's own included.
constexpr std::uint64_t WavLimitBytes = 0xFFFFFFFFull - 1024;
// One 16-bit mono sample. The limit is thus 2147483135 frames, or about 12 h 25 min at 48 kHz.
constexpr std::uint64_t WavFrameBytes = 2;

const std::int64_t HalfRamp = ToneRenderer(SndfileSoundFiles::Rate, Amplitude).RampFrames() / 2;

// The keying's frame nearest to the moment `at` from its start.
std::int64_t FrameOf(std::chrono::microseconds at) {
    constexpr std::int64_t UsPerSecond = 1'000'000;
    return (at.count() * std::int64_t(SndfileSoundFiles::Rate) + UsPerSecond / 2) / UsPerSecond;
}

struct Format {
    const char *extension;
    int sfFormat;
};
constexpr Format Formats[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
};

[[noreturn]] void Fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

// Only the part after the last dot counts, in any letter case: "cq.v2.FLAC" gives FLAC. Throws for
// an extension not in the table.
int FormatOf(const QString &name) {
    const QString extension = QFileInfo(name).suffix().toLower();
    for (const Format &f : Formats)
        if (extension == QLatin1String(f.extension)) return f.sfFormat;
    Fail(QStringLiteral("Не удалось записать звук в файл «%1»: формат файла определяется его "
                        "расширением, а записать можно только .wav, .flac, .ogg и .opus.")
             .arg(name));
}

QString Duration(std::chrono::microseconds length) {
    const auto minutes = std::chrono::ceil<std::chrono::minutes>(length).count();
    return QStringLiteral("%1 ч %2 мин").arg(minutes / 60).arg(minutes % 60);
}

// libsndfile writes through these calls, so a failing write keeps its
// system error for the operator's message. Its small writes are gathered
// into large ones: the system's cost per call would otherwise outweigh the
// rendering.
struct Descriptor {
    static constexpr std::size_t FlushBytes = 1 << 20;
    int fd;
    int err = 0;
    std::vector<char> pending{};

    // False once a write has failed.
    bool Flush() {
        // The first error sticks: later flushes write nothing, and the bytes still pending are
        // dropped, so the cause reported is the original one.
        if (!err) err = WriteAll(fd, pending.data(), pending.size());
        pending.clear();
        return !err;
    }

    static Descriptor &Of(void *user) { return *static_cast<Descriptor *>(user); }
    static sf_count_t Length(void *user) {
        // Pending bytes are not in the file yet, so fstat would give too small a size without the
        // flush.
        struct stat st {};
        Descriptor &d = Of(user);
        return d.Flush() && ::fstat(d.fd, &st) == 0 ? st.st_size : -1;
    }
    static sf_count_t Seek(sf_count_t offset, int whence, void *user) {
        Descriptor &d = Of(user);
        // Pending bytes belong at the old offset, so they go out before the move. The WAV header,
        // rewritten once the length is known, depends on this.
        return d.Flush() ? ::lseek(d.fd, offset, whence) : -1;
    }
    static sf_count_t Read(void *ptr, sf_count_t count, void *user) {
        Descriptor &d = Of(user);
        const ssize_t n = d.Flush() ? ::read(d.fd, ptr, std::size_t(count)) : -1;
        return n < 0 ? 0 : n;
    }
    static sf_count_t Write(const void *ptr, sf_count_t count, void *user) {
        Descriptor &d = Of(user);
        if (d.err) return 0;
        const char *p = static_cast<const char *>(ptr);
        d.pending.insert(d.pending.end(), p, p + count);
        if (d.pending.size() >= FlushBytes) d.Flush();
        // The whole count is reported even if the flush above has just failed; callers find that
        // failure in err, and the next write returns 0.
        return count;
    }
    static sf_count_t Tell(void *user) {
        Descriptor &d = Of(user);
        return d.Flush() ? ::lseek(d.fd, 0, SEEK_CUR) : -1;
    }
};

SF_VIRTUAL_IO DescriptorIo{Descriptor::Length, Descriptor::Seek, Descriptor::Read,
                           Descriptor::Write, Descriptor::Tell};

class SndfileSoundFile final : public SoundFile {
  public:
    SndfileSoundFile(const QString &name, int format)
        : name_(name), file_(name), io_{file_.Descriptor()},
          renderer_(SndfileSoundFiles::Rate, Amplitude), buffer_(ChunkFrames) {
        SF_INFO info{};
        info.samplerate = int(SndfileSoundFiles::Rate);
        info.channels = 1;
        info.format = format;
        sf_ = sf_open_virtual(&DescriptorIo, SFM_WRITE, &info, &io_);
        // The destructor does not run when a constructor throws, but here there is no open handle
        // to close.
        if (!sf_) FailSound(QString::fromUtf8(sf_strerror(nullptr)));
    }
    ~SndfileSoundFile() override {
        if (sf_) sf_close(sf_);
    }

    void Tone(std::chrono::microseconds at, std::uint32_t hz,
              std::chrono::microseconds lasting) override {
        // Both edges at their nearest frames: the length in frames may
        // differ by one between tones of the same length.
        const std::int64_t start = HalfRamp + FrameOf(at);
        const std::int64_t length = FrameOf(at + lasting) - FrameOf(at);
        // Nothing keyed later reaches back before this tone's rise.
        RenderTo(start - HalfRamp);
        if (const std::vector<float> *samples = Rendered(start, length, hz))
            placed_.push_back({start - HalfRamp, samples});
        else
            renderer_.Add(start, length, hz);
    }

    void Commit(std::chrono::microseconds end) override {
        RenderTo(std::int64_t(SndfileSoundFiles::Frames(end)));
        const int closed = sf_close(sf_);
        sf_ = nullptr;
        if (!io_.Flush()) file_.Fail(io_.err);
        if (closed != 0) FailSound(QString::fromUtf8(sf_error_number(closed)));
        file_.Commit();
    }

  private:
    // A tone's samples depend only on its pitch, its length and where its
    // start falls in the pitch's cycle of frames, so each kind is rendered
    // once, alone, and added wherever it recurs: the same samples, without
    // computing them again. None for a tone too long to keep.
    const std::vector<float> *Rendered(std::int64_t start, std::int64_t length, std::uint32_t hz) {
        if (length <= 0 || length > CachedFramesMax || hz == 0) return nullptr;
        const std::int64_t rate = SndfileSoundFiles::Rate;
        // The fewest frames that hold whole periods: for 700 Hz the divisor is 100, so 480 frames
        // hold exactly 7 periods.
        const std::int64_t cycle = rate / std::gcd(rate, std::int64_t(hz));
        const std::int64_t phase = start % cycle;
        const auto key = std::tuple{hz, length, phase};
        if (const auto it = rendered_.find(key); it != rendered_.end()) return &it->second;
        // With the cache full, new kinds go to renderer_ instead. Evicting one could leave placed_
        // pointing at freed samples.
        if (rendered_.size() >= CachedKindsMax) return nullptr;
        // Moves the tone by whole cycles, which keeps its phase, until its rise no longer starts
        // below frame 0. With a cycle of 480 and a half ramp of, say, 120 frames, one cycle is
        // added.
        const std::int64_t alone = phase + cycle * ((HalfRamp + cycle - 1) / cycle);
        ToneRenderer single(SndfileSoundFiles::Rate, Amplitude);
        single.Add(alone, length, hz);
        std::vector<float> samples(std::size_t(length + 2 * HalfRamp));
        single.Render(alone - HalfRamp, samples);
        // Map nodes stay where they are when others are inserted, so the pointer remains valid as
        // the cache grows.
        return &rendered_.emplace(key, std::move(samples)).first->second;
    }

    // Does nothing if that frame is already written, as when two tones' edges overlap.
    void RenderTo(std::int64_t end) {
        while (written_ < end) {
            const std::size_t n = std::size_t(std::min<std::int64_t>(end - written_, ChunkFrames));
            const std::span<float> chunk(buffer_.data(), n);
            renderer_.Render(written_, chunk);
            // Adds onto the samples Render has put in the chunk, so it has to come second.
            AddPlaced(written_, chunk);
            const sf_count_t done = sf_writef_float(sf_, chunk.data(), sf_count_t(n));
            // Checked before the count, because a write can report full success while its flush
            // failed.
            if (io_.err) file_.Fail(io_.err);
            if (done != sf_count_t(n)) FailSound(QString::fromUtf8(sf_strerror(sf_)));
            written_ += std::int64_t(n);
        }
    }

    // Adds just the overlap with this chunk. A block of 1000 samples from frame 65000 gives 536 to
    // a chunk ending at 65536 and the other 464 to the next.
    void AddPlaced(std::int64_t first, std::span<float> chunk) {
        const std::int64_t last = first + std::int64_t(chunk.size());
        for (const Placed &p : placed_) {
            const std::int64_t end = p.from + std::int64_t(p.samples->size());
            for (std::int64_t f = std::max(first, p.from); f < std::min(last, end); ++f)
                chunk[std::size_t(f - first)] += (*p.samples)[std::size_t(f - p.from)];
        }
        // Drops only the pointers of blocks that end within the frames done; the samples stay in
        // rendered_ for reuse.
        std::erase_if(placed_, [&](const Placed &p) {
            return p.from + std::int64_t(p.samples->size()) <= last;
        });
    }

    [[noreturn]] void FailSound(const QString &cause) const {
        Fail(QStringLiteral("Не удалось записать звук в файл «%1»: %2").arg(name_, cause));
    }

    QString name_;
    // Declared before io_, which takes its descriptor during construction; members are initialized
    // in this order.
    ReplacedFile file_;
    Descriptor io_;
    SNDFILE *sf_ = nullptr;
    ToneRenderer renderer_;
    std::vector<float> buffer_;
    std::int64_t written_ = 0;
    struct Placed {
        std::int64_t from;
        const std::vector<float> *samples;
    };
    std::map<std::tuple<std::uint32_t, std::int64_t, std::int64_t>, std::vector<float>> rendered_;
    std::vector<Placed> placed_;
};

} // namespace

std::uint64_t SndfileSoundFiles::Frames(std::chrono::microseconds total) {
    return std::uint64_t(FrameOf(total) + 2 * HalfRamp);
}

QString SndfileSoundFiles::Filter() const {
    return QStringLiteral("Звук|*.wav *.flac *.ogg *.opus");
}

std::unique_ptr<SoundFile> SndfileSoundFiles::Create(const QString &name,
                                                     std::chrono::microseconds total) {
    const int format = FormatOf(name);
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
        Frames(total) * WavFrameBytes > WavLimitBytes) {
        Fail(QStringLiteral(
                 "Звук длится %1, а файл WAV не может быть больше 4 ГБ (около 12 ч 25 мин "
                 "звука). Запишите его в файл .flac или .ogg.")
                 .arg(Duration(total)));
    }
    struct stat st {};
    if (::stat(QFile::encodeName(name).constData(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode)) {
        Fail(
            QStringLiteral("Не удалось записать звук в файл «%1»: это не обычный файл.").arg(name));
    }
    return std::make_unique<SndfileSoundFile>(name, format);
}

} // namespace platform::linux_backend
