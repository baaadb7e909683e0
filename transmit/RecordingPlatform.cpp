/*
 * Tones and waits share one running clock, so each tone is written at the moment the sounds and
 * pauses before it end. Questions are answered without a user, and file access throws.
 */
#include "transmit/RecordingPlatform.h"

#include <stdexcept>

namespace transmit {

RecordingPlatform::RecordingPlatform(platform::SoundFiles &files)
    : platform_{*this, *this, *this, *this, *this, *this, *this, files, *this, *this} {}

void RecordingPlatform::Beep(std::uint32_t hz, std::uint32_t ms) {
    if (file_ && ms > 0) file_->Tone(now_, hz, ms);
    now_ += ms;
}

// Nobody answers: a question gets the answer that lets nothing go.
int RecordingPlatform::MessageBoxA(QWidget *, const QString &, const QString &,
                                   std::uint32_t flags) {
    // The low four bits hold the kind of box; icon and default-button flags are masked off.
    return (flags & 0x0F) == platform::MB_YESNO ? platform::IDNO : platform::IDOK;
}

platform::FileStart RecordingPlatform::ReadStart(const QString &name, std::int64_t) {
    throw std::logic_error("a sound export reads no file: " + name.toStdString());
}

void RecordingPlatform::Save(const QString &name, const QByteArray &) {
    throw std::logic_error("a sound export saves no text: " + name.toStdString());
}

} // namespace transmit
