// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer without a window, made of its parts, each with its own header
// and state in the folder of its concern: the character's code and its
// element decisions (morse/CharacterCode.h), the character sender
// (morse/CharSender.h), COM1 (port/ComPort.h) and its key lines
// (port/KeyLines.h), the timing values (transmit/TimingValues.h), the
// telegram's state (transmit/Telegram.h) and the send commands
// (transmit/Sends.h). It keys through the platform's keying parts
// (platform/Keying.h) and shows its progress on a View. The window owns one
// and binds its controls to the commands below; the command line, the
// export and the network keyer use one without a window.
#pragma once

#include <cstdint>
#include <functional>

#include <QByteArray>

#include "core/View.h"
#include "morse/CharSender.h"
#include "morse/CharacterCode.h"
#include "platform/Keying.h"
#include "platform/SerialDevice.h"
#include "port/ComPort.h"
#include "port/KeyLines.h"
#include "transmit/Sends.h"
#include "transmit/Telegram.h"
#include "transmit/TimingValues.h"

namespace keyer {

// Every value the keyer keeps, as one aggregate of its parts' values: it
// can be saved, put back and compared whole, so nothing is left out when a
// value is added to a part. The keyer holds no other state than this and
// what it keys through.
struct KeyerValues {
    CharacterCode::Values code;
    ComPort::Values port;
    KeyLines::Values lines;
    TimingValues::Values timing;
    Telegram::Values telegram;
    Sends::Values sends;
    bool operator==(const KeyerValues &) const = default;
};

class Keyer {
  public:
    // Without a view nothing is shown and the sends find no text of their
    // own (SendCharOf keys a text given to it).
    explicit Keyer(platform::Keying keying, View *view = nullptr);
    Keyer(const Keyer &) = delete;
    Keyer &operator=(const Keyer &) = delete;

    // Everything the keyer keeps, whole.
    KeyerValues Values() const;
    void Restore(const KeyerValues &values);

    // ---- The window's commands
    // The start values, shown.
    void SetStartValues();
    void StepTiming(Timing which, int step) { timing_.StepTiming(which, step); }
    // Back to the run's start values, with the counters and the echo.
    void ResetToStart();
    void ResetTelegram() { telegram_.ResetTelegram(); }
    void OpenCom1();
    void CloseCom1() { port_.CloseCom1(); }
    void LineDtrOn() { lines_.LineDtrOn(); }
    void LineDtrOff() { lines_.LineDtrOff(); }
    void LineRtsOn() { lines_.LineRtsOn(); }
    void LineRtsOff() { lines_.LineRtsOff(); }
    void ShowLineOf(platform::PortHandleT h, platform::LineChange change) {
        lines_.ShowLineOf(h, change);
    }
    bool LinesShownByDevice() const { return lines_.LinesShownByDevice(); }
    void SetLinesShownByDevice(bool byDevice) { lines_.SetLinesShownByDevice(byDevice); }
    void SendTextOnce() { sends_.SendTextOnce(); }
    void SendContinuously() { sends_.SendContinuously(); }
    void SendOneStep() { sends_.SendOneStep(); }
    void Stop() { sends_.Stop(); }
    void RunSend(const std::function<void()> &command) { sends_.RunSend(command); }
    bool Sending() const { return sends_.Sending(); }
    void RequestEnd() { sends_.RequestEnd(); }
    bool TakeEndRequest() { return sends_.TakeEndRequest(); }
    const TimingSettingsT &TimingSettings() const { return timing_.TimingSettings(); }

    // Keys the character at `pos` (1-based) of `text` as the send commands
    // key it, with the text around it.
    void SendCharOf(const QByteArray &text, std::uint16_t pos) { sender_.SendCharOf(text, pos); }

    // ---- The parts
    CharacterCode &code() { return code_; }
    const CharacterCode &code() const { return code_; }
    ComPort &port() { return port_; }
    const ComPort &port() const { return port_; }
    KeyLines &lines() { return lines_; }
    const KeyLines &lines() const { return lines_; }
    TimingValues &timing() { return timing_; }
    const TimingValues &timing() const { return timing_; }
    Telegram &telegram() { return telegram_; }
    const Telegram &telegram() const { return telegram_; }
    CharSender &sender() { return sender_; }
    Sends &sends() { return sends_; }
    const Sends &sends() const { return sends_; }

  private:
    NoView noView_;
    View &view_;
    CharacterCode code_;
    ComPort port_;
    KeyLines lines_;
    TimingValues timing_;
    Telegram telegram_;
    CharSender sender_;
    Sends sends_;
};

} // namespace keyer
