// SPDX-License-Identifier: GPL-3.0-or-later
// Keying into a sound file instead of the sound card and the key lines:
// tones and pauses move a clock at once, each tone going to the file;
// nothing is pumped, no sound plays, and there is no port, so no key line
// can be raised.
#pragma once

#include "core/Keyer.h"
#include "core/NullParts.h"
#include "platform/Keying.h"
#include "platform/SoundFiles.h"

namespace keyer {

class SoundFileOutput final : public platform::Tone, public platform::Wait {
  public:
    SoundFileOutput() = default;
    SoundFileOutput(const SoundFileOutput &) = delete;
    SoundFileOutput &operator=(const SoundFileOutput &) = delete;

    // What a keyer keys through into the file.
    platform::Keying keying() { return {*this, *this, pump_, sound_, serial_}; }
    // Where tones go from now on (none: only the clock moves).
    void RecordInto(platform::SoundFile *file) { file_ = file; }
    std::chrono::microseconds Now() const { return now_; }
    void Rewind() { now_ = {}; }

    bool KeyTone(std::uint32_t hz, std::chrono::microseconds length, platform::PortHandleT port,
                 platform::LineSet lines) override;
    void Pause(std::chrono::microseconds length) override { now_ += length; }

  private:
    NoPump pump_;
    NoSystemSound sound_;
    NoSerialDevice serial_;
    platform::SoundFile *file_ = nullptr;
    std::chrono::microseconds now_{};
};

// Writes `text` to the sound file `name` as the send-once command would key
// it with `timing`, its progress shown in front of `owner`; errors throw.
// A cancelled export leaves no file.
void ExportSound(const QByteArray &text, const TimingValues::Values &timing, const QString &name,
                 platform::SoundFiles &files, platform::Progress &progress,
                 QWidget *owner = nullptr);

} // namespace keyer
