#include "ui/TForm1.h"

#include <memory>

#include "transmit/RecordingPlatform.h"

namespace {

// Keys `text` on `sender` as the send command does, character by
// character; false as soon as `goOn` says to stop.
template <class GoOn> bool KeyText(TForm1 &sender, const QByteArray &text, GoOn &&goOn) {
    for (qsizetype pos = 1; pos <= text.size(); ++pos) {
        sender.SendCharOf(text, std::uint16_t(pos));
        if (!goOn()) return false;
    }
    return true;
}

} // namespace

void TForm1::N13Click() { RunSend(&TForm1::ExportToChosenFile); }

void TForm1::ExportToChosenFile() {
    const auto name =
        Platform.dialogs.GetSaveFileName(this, Platform.soundFiles.Filter(), SoundDialog1.FileName);
    if (!name) return;
    SoundDialog1.FileName = *name;
    ExportSound(*name);
}

// The text is keyed by this window's own sender, on a second window that
// runs on a recording platform with this window's timing: whatever the
// send command keys, the file holds. A first pass only measures the sound,
// so that a file that could not hold it is refused before it is written.
void TForm1::ExportSound(const QString &name) {
    const QByteArray text = Memo1->Text();
    transmit::RecordingPlatform recording(Platform.soundFiles);
    TForm1 sender(recording.platform());
    sender.TimingSettings = TimingSettings;
    KeyText(sender, text, [] { return true; });
    const std::uint64_t totalMs = recording.Now();

    const std::unique_ptr<platform::SoundFile> file = Platform.soundFiles.Create(name, totalMs);
    recording.Rewind();
    recording.RecordInto(file.get());
    auto &progress = Platform.progress;
    progress.Begin(this, QStringLiteral("Запись звука в файл «%1»").arg(name), totalMs);
    struct End {
        platform::Progress &progress;
        ~End() { progress.End(); }
    } end{progress};
    // A cancelled export drops the file unwritten.
    if (!KeyText(sender, text, [&] { return progress.Advance(recording.Now()); })) return;
    file->Commit(totalMs);
}
