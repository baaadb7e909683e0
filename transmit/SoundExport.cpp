// SPDX-License-Identifier: GPL-3.0-or-later
#include "transmit/SoundFileOutput.h"

#include <memory>

namespace keyer {

bool SoundFileOutput::KeyTone(std::uint32_t hz, std::chrono::microseconds length,
                              platform::PortHandleT, platform::LineSet) {
    if (file_ && length > length.zero()) file_->Tone(now_, hz, length);
    now_ += length;
    return true;
}

namespace {

// Keys `text` on `sender` as the send command does, character by
// character; false as soon as `goOn` says to stop.
template <class GoOn> bool KeyText(Keyer &sender, const QByteArray &text, GoOn &&goOn) {
    for (qsizetype pos = 1; pos <= text.size(); ++pos) {
        sender.SendCharOf(text, std::uint16_t(pos));
        if (!goOn()) return false;
    }
    return true;
}

} // namespace

// The text is keyed by the keyer's own sender into the file: whatever the
// send command keys, the file holds. A first pass only measures the sound,
// so that a file that could not hold it is refused before it is written.
void ExportSound(const QByteArray &text, const TimingValues::Values &timing, const QString &name,
                 platform::SoundFiles &files, platform::Progress &progress, QWidget *owner) {
    SoundFileOutput recording;
    Keyer sender(recording.keying());
    sender.timing().Restore(timing);
    KeyText(sender, text, [] { return true; });
    const std::chrono::microseconds total = recording.Now();
    // The progress counts the keying's microseconds.
    const auto progressOf = [](std::chrono::microseconds at) { return std::uint64_t(at.count()); };

    const std::unique_ptr<platform::SoundFile> file = files.Create(name, total);
    recording.Rewind();
    recording.RecordInto(file.get());
    progress.Begin(owner, QStringLiteral("Запись звука в файл «%1»").arg(name), progressOf(total));
    struct End {
        platform::Progress &progress;
        ~End() { progress.End(); }
    } end{progress};
    // A cancelled export drops the file unwritten.
    if (!KeyText(sender, text, [&] { return progress.Advance(progressOf(recording.Now())); }))
        return;
    file->Commit(total);
}

} // namespace keyer
