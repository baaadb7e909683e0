// SPDX-License-Identifier: GPL-3.0-or-later
// Keying into a sound file instead of the sound card and the key lines:
// tones and pauses move a clock of milliseconds at once, each tone going to
// the file; nothing is pumped, no sound plays, and there is no port, so no
// key line can be raised.
#pragma once

#include "core/Keyer.h"
#include "core/Output.h"
#include "platform/SoundFiles.h"

namespace keyer {

class SoundFileOutput final : public Output {
  public:
    // Where tones go from now on (none: only the clock moves).
    void RecordInto(platform::SoundFile *file) { file_ = file; }
    std::uint64_t Now() const { return now_; }
    void Rewind() { now_ = 0; }

    bool KeyTone(std::uint32_t hz, std::uint32_t ms, platform::PortHandleT port,
                 platform::LineSet lines) override;
    void Pause(std::uint32_t ms) override { now_ += ms; }
    void Pump() override {}
    void CharacterStarts() override {}
    void CharacterEnds() override {}
    void StopOnAir() override {}
    void SendEnds() override {}
    void StepBegins() override {}
    void Chime(platform::BoxIcon) override {}
    platform::PortHandleT OpenPort(const std::string &) override { return platform::NoPort; }
    bool ReadPortSettings(platform::PortHandleT, platform::PortSettings &) override {
        return false;
    }
    bool WritePortSettings(platform::PortHandleT, const platform::PortSettings &) override {
        return false;
    }
    bool PurgePort(platform::PortHandleT, platform::PurgeWhat) override { return false; }
    bool SwitchLine(platform::PortHandleT, platform::LineChange) override { return false; }
    int ClosePort(platform::PortHandleT) override { return 0; }
    std::string OpenError() const override { return {}; }
    std::string LineFault(platform::PortHandleT) const override { return {}; }

  private:
    platform::SoundFile *file_ = nullptr;
    std::uint64_t now_ = 0;
};

// Progress that is never shown, for an export with no window.
class NoProgress final : public platform::Progress {
  public:
    void Begin(QWidget *, const QString &, std::uint64_t) override {}
    bool Advance(std::uint64_t) override { return true; }
    void End() override {}
};

// Writes `text` to the sound file `name` as the send-once command would key
// it with `timing`, its progress shown in front of `owner`; errors throw.
// A cancelled export leaves no file.
void ExportSound(const QByteArray &text, const Keyer::TimingSettingsT &timing, const QString &name,
                 platform::SoundFiles &files, platform::Progress &progress,
                 QWidget *owner = nullptr);

} // namespace keyer
