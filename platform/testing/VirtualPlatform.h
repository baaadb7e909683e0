// SPDX-License-Identifier: GPL-3.0-or-later
// The test backend: a virtual clock that tones and waits advance at once,
// one ordered timeline of everything the system did, scripted answers for
// boxes and dialogs, and actions scheduled at virtual times that run inside
// the first pump at or after their time (so nested handlers can be tested).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/SerialDevice.h"
#include "platform/SoundFiles.h"

namespace platform::testing {

// Moments and lengths on the timeline count virtual microseconds.
enum class Ev {
    ToneOn,  // a = hz, b = length
    ToneOff, // a = hz, b = length
    Sleep,   // a = length
    Pump,
    Sound,     // a = the icon whose sound it is
    Box,       // text, caption, a = buttons | icon, b = answer, owned
    Error,     // text = message
    Dialog,    // text = filter, caption = answer ("" when cancelled), a = 1 open / 2 save
    Open,      // text = device name, a = handle returned
    GetState,  // a = handle
    SetState,  // a = handle
    Purge,     // a = handle, b = what (the PurgeWhat values summed)
    Line,      // a = handle, b = the LineChange
    Close,     // a = handle, b = result
    Colour,    // text = control, caption = #rrggbb
    Note,      // anything a test fixture records
    SoundFile, // text = name, a = 1 created / 2 committed / 3 dropped, b = total or end
    FileTone,  // a = moment from the file's start, b = length, text = hz
    Progress,  // a = 1 begun / 2 ended, b = total, text = label, owned
};

struct Event {
    std::int64_t t = 0; // virtual microseconds
    Ev kind = Ev::Note;
    std::int64_t a = 0;
    std::int64_t b = 0;
    QString text;
    QString caption;
    bool owned = false;
};

// Moments and lengths print in milliseconds: whole ones as integers, finer
// ones with their three decimals ("28.571").
std::string ToString(const Event &e);
std::string MsText(std::int64_t us);

// The length a tone, a pause or a file's tone lasts; zero for the rest.
std::chrono::microseconds Length(const Event &e);

// A value of the seam's vocabulary as an event records it.
template <typename E> constexpr std::int64_t Recorded(E value) {
    return static_cast<std::int64_t>(value);
}
constexpr std::int64_t Recorded(BoxButtons buttons, BoxIcon icon) {
    return Recorded(buttons) | Recorded(icon);
}

class VirtualPlatform final : public Tone,
                              public Wait,
                              public Pump,
                              public SystemSound,
                              public Boxes,
                              public FileDialogs,
                              public SerialDevice,
                              public SoundFiles,
                              public Progress,
                              public Files {
  public:
    VirtualPlatform();

    Platform &platform() { return platform_; }
    // The virtual clock in whole milliseconds, as actions are scheduled,
    // and exactly.
    std::int64_t now() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_).count();
    }
    std::chrono::microseconds clock() const { return clock_; }
    const std::vector<Event> &timeline() const { return timeline_; }
    void clearTimeline() { timeline_.clear(); }
    void record(Event e);
    void note(const QString &text) { record({0, Ev::Note, 0, 0, text, {}, false}); }
    // Back to a new platform's state: the clock at 0, an empty timeline,
    // nothing scheduled, the default answers and port. What refers to this
    // platform goes on referring to it.
    void Reset();

    // Runs `action` inside the first pump at or after virtual time `atMs`.
    void at(std::int64_t atMs, std::function<void()> action);
    // Runs `action` inside the n-th pump from now (1 = the next one).
    void atPump(int n, std::function<void()> action);
    // Called at every pump, before scheduled actions (for snapshots).
    std::function<void()> onPump;

    // Boxes: the answer handler sees the box event (and may click things:
    // an ownerless box lets the window work). Default: Yes for Yes/No
    // boxes, OK otherwise.
    std::function<BoxAnswer(const Event &)> onBox;

    // Dialogs answer from these queues; an empty queue cancels.
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    // The name each dialog offered when it last ran.
    QString openOffered;
    QString saveOffered;

    // Serial device behaviour.
    bool portPresent = true;  // Open succeeds
    bool portFailing = false; // every call on an open handle fails
    int closeResult = 1;
    PortSettings portState{};            // what ReadSettings reports
    PortSettings lastWritten{};          // what WriteSettings received
    std::map<PortHandleT, bool> handles; // open handles
    bool dtr = false, rts = false;       // line levels of the open port
    LineSet lastKeyed;                   // the lines the last tone was asked to key
    // What OpenError says after Open failed for want of the port.
    std::string openError = "нет устройства /dev/virtual-com1";

    // Sound files: a failure Create throws (none when empty); Advance says
    // stop from its `cancelAtAdvance`-th call on (0: never). Only the
    // calls are counted: a long export would flood the timeline.
    QString soundFileFailure;
    long cancelAtAdvance = 0;
    long advances = 0;

    // Files are read and saved through `disk`, which a test of the files
    // points at a real file system; without one every read and save fails.
    Files *disk = nullptr;

    // Tone / Wait / Pump / SystemSound
    bool KeyTone(std::uint32_t hz, std::chrono::microseconds length, PortHandleT port,
                 LineSet lines) override;
    void Pause(std::chrono::microseconds length) override;
    void HandleEvents() override;
    void Chime(BoxIcon icon) override;
    // Boxes
    BoxAnswer Show(QWidget *owner, const QString &text, const QString &caption, BoxButtons buttons,
                   BoxIcon icon) override;
    void ShowError(QWidget *owner, const QString &message) override;
    // FileDialogs
    std::optional<QString> ChooseFileToOpen(QWidget *owner, const QString &filter,
                                            const QString &lastName) override;
    std::optional<QString> ChooseFileToSave(QWidget *owner, const QString &filter,
                                            const QString &lastName) override;
    // SerialDevice
    PortHandleT Open(const std::string &name) override;
    bool ReadSettings(PortHandleT h, PortSettings &dcb) override;
    bool WriteSettings(PortHandleT h, const PortSettings &dcb) override;
    bool Purge(PortHandleT h, PurgeWhat what) override;
    bool SwitchLine(PortHandleT h, LineChange change) override;
    int Close(PortHandleT h) override;
    // SoundFiles
    QString Filter() const override { return QStringLiteral("Звук|*.wav *.flac"); }
    std::unique_ptr<SoundFile> Create(const QString &name,
                                      std::chrono::microseconds total) override;
    // Progress
    void Begin(QWidget *owner, const QString &text, std::uint64_t total) override;
    bool Advance(std::uint64_t done) override;
    void End() override;
    // Files
    FileStart ReadStart(const QString &name, std::int64_t most) override;
    void Save(const QString &name, const QByteArray &bytes) override;
    // SerialDevice
    std::string OpenError() const override { return lastOpenError_; }

  private:
    bool usable(PortHandleT h) const;

    Platform platform_;
    std::chrono::microseconds clock_{};
    std::vector<Event> timeline_;
    std::multimap<std::int64_t, std::function<void()>> due_;
    std::map<std::int64_t, std::vector<std::function<void()>>> byPump_;
    std::int64_t pumps_ = 0;
    PortHandleT nextHandle_ = 100;
    std::string lastOpenError_;
};

} // namespace platform::testing
