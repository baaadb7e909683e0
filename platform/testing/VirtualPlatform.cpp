// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/testing/VirtualPlatform.h"

#include <memory>
#include <sstream>
#include <stdexcept>

namespace platform::testing {

namespace {
// Plays the platform's interfaces on one object: calls become events on a timeline, and answers
// come from members a test sets beforehand. Events are stamped from the virtual clock, which moves
// on only in KeyTone and Pause, so time passes without waiting. Scheduled work runs in
// HandleEvents, first by pump number and then by due time, so an action set for the middle of a
// tone waits for the next pump. The serial calls share the handle map and the two line levels, and
// KeyTone goes through the same SwitchLine as callers do.
const char *Name(Ev k) {
    switch (k) {
    case Ev::ToneOn: return "tone-on";
    case Ev::ToneOff: return "tone-off";
    case Ev::Sleep: return "sleep";
    case Ev::Pump: return "pump";
    case Ev::Sound: return "sound";
    case Ev::Box: return "box";
    case Ev::Error: return "error";
    case Ev::Dialog: return "dialog";
    case Ev::Open: return "open";
    case Ev::GetState: return "get-state";
    case Ev::SetState: return "set-state";
    case Ev::Purge: return "purge";
    case Ev::Line: return "line";
    case Ev::Close: return "close";
    case Ev::Colour: return "colour";
    case Ev::Note: return "note";
    case Ev::SoundFile: return "sound-file";
    case Ev::FileTone: return "file-tone";
    case Ev::Progress: return "progress";
    }
    return "?";
}
} // namespace

// The sign is put on by hand because integer division drops it for small values: -500 / 1000 is 0,
// yet the text must be "-0.500".
std::string MsText(std::int64_t us) {
    const std::int64_t size = us < 0 ? -us : us;
    std::string text = (us < 0 ? "-" : "") + std::to_string(size / 1000);
    // Adding 1000 and cutting the first digit keeps the leading zeros: 28071 leaves 71, 1071
    // becomes "071", and the text is "28.071".
    if (size % 1000 != 0) text += '.' + std::to_string(1000 + size % 1000).substr(1);
    return text;
}

// ToneOn and ToneOff both carry the whole length of the same tone, so a sum over the timeline must
// take only one of them.
std::chrono::microseconds Length(const Event &e) {
    switch (e.kind) {
    case Ev::ToneOn:
    case Ev::ToneOff:
    case Ev::FileTone: return std::chrono::microseconds(e.b);
    case Ev::Sleep: return std::chrono::microseconds(e.a);
    default: return {};
    }
}

// A 600 Hz tone of 50 ms at the start prints as "0 tone-on 600 50". Empty texts are left out, so a
// caption without a text takes its place.
std::string ToString(const Event &e) {
    const bool aIsTime = e.kind == Ev::Sleep || e.kind == Ev::FileTone;
    const bool bIsTime = e.kind == Ev::ToneOn || e.kind == Ev::ToneOff || e.kind == Ev::FileTone ||
                         e.kind == Ev::SoundFile;
    std::ostringstream s;
    s << MsText(e.t) << ' ' << Name(e.kind) << ' ' << (aIsTime ? MsText(e.a) : std::to_string(e.a))
      << ' ' << (bIsTime ? MsText(e.b) : std::to_string(e.b));
    if (!e.text.isEmpty()) s << " '" << e.text.toStdString() << '\'';
    if (!e.caption.isEmpty()) s << " '" << e.caption.toStdString() << '\'';
    if (e.owned) s << " owned";
    return s.str();
}

VirtualPlatform::VirtualPlatform()
    : platform_{*this, *this, *this, *this, *this, *this, *this, *this, *this, *this} {}

void VirtualPlatform::Reset() {
    // A new platform in the same place: no member can be left out.
    std::destroy_at(this);
    // The hooks, answer queues and `disk` go back to their defaults as well, so a test sets them
    // again after a reset.
    std::construct_at(this);
}

// Whatever `t` the caller gave is overwritten, which is why callers here pass 0.
void VirtualPlatform::record(Event e) {
    e.t = clock_.count();
    timeline_.push_back(std::move(e));
}

// Actions with the same time run in the order they were added, as a multimap keeps equal keys so.
// A time already past runs at the next pump.
void VirtualPlatform::at(std::int64_t atMs, std::function<void()> action) {
    due_.emplace(atMs, std::move(action));
}

void VirtualPlatform::atPump(int n, std::function<void()> action) {
    // With 4 pumps behind, n = 1 files the action under 5, the number HandleEvents counts up to
    // before it looks.
    byPump_[pumps_ + n].push_back(std::move(action));
}

bool VirtualPlatform::KeyTone(std::uint32_t hz, std::chrono::microseconds length, PortHandleT port,
                              LineSet lines) {
    lastKeyed = lines;
    // The lines change as the device is asked, each a call of its own, so
    // that a test sees them in order around the tone.
    const auto key = [&](bool raise) {
        bool answered = true;
        if (lines.dtr) answered = SwitchLine(port, ChangeOf(Line::Dtr, raise));
        // SwitchLine stands left of the && so that RTS is still switched when DTR was refused.
        if (lines.rts) answered = SwitchLine(port, ChangeOf(Line::Rts, raise)) && answered;
        return answered;
    };
    const bool raised = key(true);
    // The tone is recorded and takes its time even when a line was refused; only the result tells.
    record({0, Ev::ToneOn, hz, length.count(), {}, {}, false});
    clock_ += length;
    record({0, Ev::ToneOff, hz, length.count(), {}, {}, false});
    // key(false) comes first, so the lines are dropped even when raising them failed.
    return key(false) && raised;
}

void VirtualPlatform::Pause(std::chrono::microseconds length) {
    // Recorded before the clock moves, so the event bears the moment the pause starts.
    record({0, Ev::Sleep, length.count(), 0, {}, {}, false});
    clock_ += length;
}

void VirtualPlatform::HandleEvents() {
    ++pumps_;
    record({0, Ev::Pump, pumps_, 0, {}, {}, false});
    if (onPump) onPump();
    if (auto it = byPump_.find(pumps_); it != byPump_.end()) {
        // The list leaves the map before it runs, since an action may pump again or schedule more
        // and so change the map.
        auto actions = std::move(it->second);
        byPump_.erase(it);
        for (auto &a : actions)
            a();
    }
    // Take due actions one at a time: an action may pump again (a nested
    // send), and that inner pump must not run the same action twice.
    while (!due_.empty() && due_.begin()->first <= now()) {
        // The loop reads now() afresh each round, so an action that moves the clock can make later
        // ones due in this same pump. Whole milliseconds count: at 28.571 ms, an action for 29
        // still waits.
        auto action = std::move(due_.begin()->second);
        due_.erase(due_.begin());
        action();
    }
}

void VirtualPlatform::Chime(BoxIcon icon) {
    record({0, Ev::Sound, Recorded(icon), 0, {}, {}, false});
}

BoxAnswer VirtualPlatform::Show(QWidget *owner, const QString &text, const QString &caption,
                                BoxButtons buttons, BoxIcon icon) {
    Event e{0, Ev::Box, Recorded(buttons, icon), 0, text, caption, owner != nullptr};
    BoxAnswer answer = buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    if (onBox) answer = onBox(e);
    e.b = Recorded(answer);
    // Recorded only once answered, so whatever the handler causes stands before its box on the
    // timeline.
    record(e);
    return answer;
}

void VirtualPlatform::ShowError(QWidget *owner, const QString &message) {
    record({0, Ev::Error, 0, 0, message, {}, owner != nullptr});
}

std::optional<QString> VirtualPlatform::ChooseFileToOpen(QWidget *, const QString &filter,
                                                         const QString &lastName) {
    openOffered = lastName;
    std::optional<QString> a;
    if (!openAnswers.empty()) {
        // An entry may itself be empty, which scripts a cancel with further answers behind it.
        a = openAnswers.front();
        openAnswers.pop_front();
    }
    // A cancel and an answer of "" look alike on the timeline; only the returned optional tells
    // them apart.
    record({0, Ev::Dialog, 1, 0, filter, a.value_or(QString()), false});
    return a;
}

std::optional<QString> VirtualPlatform::ChooseFileToSave(QWidget *, const QString &filter,
                                                         const QString &lastName) {
    saveOffered = lastName;
    std::optional<QString> a;
    if (!saveAnswers.empty()) {
        a = saveAnswers.front();
        saveAnswers.pop_front();
    }
    record({0, Ev::Dialog, 2, 0, filter, a.value_or(QString()), false});
    return a;
}

// Closed handles stay in the map as false, so they are refused just as unknown ones are.
bool VirtualPlatform::usable(PortHandleT h) const {
    auto it = handles.find(h);
    return it != handles.end() && it->second && !portFailing;
}

PortHandleT VirtualPlatform::Open(const std::string &name) {
    PortHandleT h = NoPort;
    bool held = false;
    for (auto &[k, open] : handles)
        held = held || open;
    lastOpenError_.clear();
    if (portPresent && !held) {
        // Numbers are not used again until a Reset, so a stale handle cannot pass for the new one.
        h = nextHandle_++;
        handles[h] = true;
        // Opening a real serial port raises both lines.
        dtr = rts = true;
    } else {
        // A port still held takes precedence over an absent one when both apply.
        lastOpenError_ = held ? "/dev/virtual-com1 занят другой программой" : openError;
    }
    record({0, Ev::Open, h, 0, QString::fromStdString(name), {}, false});
    return h;
}

bool VirtualPlatform::ReadSettings(PortHandleT h, PortSettings &dcb) {
    // Recorded before the check, so a refused call shows on the timeline too; `dcb` is then left
    // untouched.
    record({0, Ev::GetState, h, 0, {}, {}, false});
    if (!usable(h)) return false;
    dcb = portState;
    return true;
}

bool VirtualPlatform::WriteSettings(PortHandleT h, const PortSettings &dcb) {
    record({0, Ev::SetState, h, 0, {}, {}, false});
    if (!usable(h)) return false;
    lastWritten = dcb;
    // Later reads return these settings, while `lastWritten` keeps them even if a test changes
    // `portState`.
    portState = dcb;
    return true;
}

bool VirtualPlatform::Purge(PortHandleT h, PurgeWhat what) {
    record({0, Ev::Purge, h, Recorded(what), {}, {}, false});
    return usable(h);
}

bool VirtualPlatform::SwitchLine(PortHandleT h, LineChange change) {
    record({0, Ev::Line, h, Recorded(change), {}, {}, false});
    if (!usable(h)) return false;
    (LineOf(change) == Line::Dtr ? dtr : rts) = Raises(change);
    return true;
}

int VirtualPlatform::Close(PortHandleT h) {
    int result = 0;
    auto it = handles.find(h);
    if (it != handles.end() && it->second) {
        // The handle counts as closed whatever `closeResult` says, so a scripted failure does not
        // block the next Open. Closing it again returns 0.
        it->second = false;
        result = closeResult;
    }
    record({0, Ev::Close, h, result, {}, {}, false});
    return result;
}

namespace {
// A file that notes what is written to it on the timeline.
class VirtualSoundFile final : public SoundFile {
  public:
    VirtualSoundFile(VirtualPlatform &vp, const QString &name) : vp_(vp), name_(name) {}
    ~VirtualSoundFile() override {
        // A file destroyed without Commit, as when an exception unwinds an export, is noted as
        // dropped. The platform must outlive the file, which records through a reference.
        if (!committed_) vp_.record({0, Ev::SoundFile, 3, 0, name_, {}, false});
    }
    void Tone(std::chrono::microseconds at, std::uint32_t hz,
              std::chrono::microseconds length) override {
        vp_.record({0, Ev::FileTone, at.count(), length.count(), QString::number(hz), {}, false});
    }
    void Commit(std::chrono::microseconds end) override {
        committed_ = true;
        vp_.record({0, Ev::SoundFile, 2, end.count(), name_, {}, false});
    }

  private:
    VirtualPlatform &vp_;
    QString name_;
    bool committed_ = false;
};
} // namespace

std::unique_ptr<SoundFile> VirtualPlatform::Create(const QString &name,
                                                   std::chrono::microseconds total) {
    // Thrown before anything is recorded, so a failed creation leaves no event.
    if (!soundFileFailure.isEmpty()) throw std::runtime_error(soundFileFailure.toStdString());
    record({0, Ev::SoundFile, 1, total.count(), name, {}, false});
    return std::make_unique<VirtualSoundFile>(*this, name);
}

void VirtualPlatform::Begin(QWidget *owner, const QString &text, std::uint64_t total) {
    record({0, Ev::Progress, 1, std::int64_t(total), text, {}, owner != nullptr});
}

bool VirtualPlatform::Advance(std::uint64_t) {
    ++advances;
    // With `cancelAtAdvance` at 3, calls 1 and 2 return true and the third onwards false. Begin
    // does not reset the count, so it runs on across exports.
    return cancelAtAdvance == 0 || advances < cancelAtAdvance;
}

void VirtualPlatform::End() { record({0, Ev::Progress, 2, 0, {}, {}, false}); }

namespace {
// Gives both file calls the same exception when no disk is set; they leave no event on the
// timeline either way.
Files &Disk(Files *disk, const QString &name) {
    if (!disk) throw std::runtime_error("no files on the virtual platform: " + name.toStdString());
    return *disk;
}
} // namespace

FileStart VirtualPlatform::ReadStart(const QString &name, std::int64_t most) {
    return Disk(disk, name).ReadStart(name, most);
}

void VirtualPlatform::Save(const QString &name, const QByteArray &bytes) {
    Disk(disk, name).Save(name, bytes);
}

} // namespace platform::testing
