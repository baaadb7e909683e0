// A platform on which the sender keys into a sound file instead of the
// sound card and the key lines: tones and waits move a clock of
// milliseconds at once, each tone going to the file; the pump handles
// nothing, no sound plays, no box or dialog opens, and there is no serial
// port, so no key line can be raised.
#pragma once

#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/SerialDevice.h"
#include "platform/SoundFiles.h"

namespace transmit {

class RecordingPlatform final : public platform::Tone,
                                public platform::Wait,
                                public platform::Pump,
                                public platform::SystemSound,
                                public platform::MessageBoxes,
                                public platform::FileDialogs,
                                public platform::SerialDevice,
                                public platform::Progress,
                                public platform::Files {
  public:
    // Sound files are written through `files`; progress is never shown.
    explicit RecordingPlatform(platform::SoundFiles &files);
    RecordingPlatform(const RecordingPlatform &) = delete;
    RecordingPlatform &operator=(const RecordingPlatform &) = delete;

    platform::Platform &platform() { return platform_; }
    // Where tones go from now on (none: only the clock moves).
    void RecordInto(platform::SoundFile *file) { file_ = file; }
    std::uint64_t Now() const { return now_; }
    void Rewind() { now_ = 0; }

    void Beep(std::uint32_t hz, std::uint32_t ms) override;
    void Sleep(std::uint32_t ms) override { now_ += ms; }
    void ProcessMessages() override {}
    void MessageBeep(std::uint32_t) override {}
    int MessageBoxA(QWidget *, const QString &, const QString &, std::uint32_t flags) override;
    void ShowError(QWidget *, const QString &) override {}
    std::optional<QString> GetOpenFileName(QWidget *, const QString &, const QString &) override {
        return std::nullopt;
    }
    std::optional<QString> GetSaveFileName(QWidget *, const QString &, const QString &) override {
        return std::nullopt;
    }
    platform::PortHandleT CreateFileA(const std::string &) override {
        return platform::INVALID_HANDLE_VALUE;
    }
    bool GetCommState(platform::PortHandleT, platform::Dcb &) override { return false; }
    bool SetCommState(platform::PortHandleT, const platform::Dcb &) override { return false; }
    bool PurgeComm(platform::PortHandleT, std::uint32_t) override { return false; }
    bool EscapeCommFunction(platform::PortHandleT, std::uint32_t) override { return false; }
    int CloseHandle(platform::PortHandleT) override { return 0; }
    std::string LastOpenError() const override { return {}; }
    void Begin(QWidget *, const QString &, std::uint64_t) override {}
    bool Advance(std::uint64_t) override { return true; }
    void End() override {}
    // No dialog opens, so no file is named to read or save.
    platform::FileStart ReadStart(const QString &, std::int64_t) override;
    void Save(const QString &, const QByteArray &) override;

  private:
    platform::Platform platform_;
    platform::SoundFile *file_ = nullptr;
    std::uint64_t now_ = 0;
};

} // namespace transmit
