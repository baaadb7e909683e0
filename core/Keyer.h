// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer without a window: the code table, the character sender, the key
// lines, COM1, the timing values, the telegram's state and the sends. Its
// shared values and small methods keep their names; their bodies live by
// concern in morse/, port/ and transmit/. It keys through the platform's
// keying parts (platform/Keying.h) and shows its progress on a View; the window owns one and binds
// its controls to it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <QByteArray>

#include "core/View.h"
#include "platform/Keying.h"
#include "platform/SerialDevice.h"

namespace keyer {

// What became of COM1's last open or close. The lines act on the port only
// while it is Open; a close the device refused leaves it CloseFailed, which
// counts as not open, as Closed does.
enum class PortState : std::uint8_t {
    Closed = 0, // at start, after a failed open, after a close that went
    Open = 1,
    CloseFailed = 4,
};

// Every value the keyer keeps, as one aggregate: it can be saved, put back
// and compared whole, so nothing is left out when a value is added here.
// The keyer holds no other state than this and what it keys through.
struct KeyerValues {
    // ---- Character code table (morse/CodeTable.cpp)
    std::uint8_t CurChar = 0;
    std::uint8_t CurCode = 0;
    std::array<std::uint8_t, 8> ClassFlags{};

    // ---- Character sender (morse/CharSender.cpp)
    struct TimingSettingsT {
        std::uint16_t ToneFreq = 0;
        std::uint16_t DotLen = 0;
        std::uint16_t DashLen = 0;
        std::uint16_t ElementGap = 0;
        std::uint16_t CodeGap = 0;
        std::uint16_t WordGap = 0;
        std::uint16_t TextGap = 0;
        bool operator==(const TimingSettingsT &) const = default;
    } TimingSettings;
    // Elements 1 to 7 at the odd positions, each behind a blank.
    std::array<char, 14> PatternBuf{};
    std::uint8_t IsDot = 0;
    std::uint8_t IsDash = 0;
    // The lines the element being keyed raises with its tone.
    platform::LineSet ElementLines;

    // ---- Key lines (morse/KeyLines.cpp)
    // How the station is wired: the lines an element keys, and the
    // push-to-talk line around a transmission, if any.
    platform::LineSet LineRoles{true, true, {}};
    // The indicators follow the lines as the device saw them change, not
    // as they were asked for: a keyed line changes a lead later.
    bool LinesShownByDevice = false;

    // ---- COM1 port (port/ComPort.cpp)
    platform::PortHandleT PortHandle = platform::NoPortYet;
    PortState PortOpen = PortState::Closed;
    platform::PortSettings PortDcb{};
    // Said once per open: the keying goes on with the tone.
    bool LineFaultShown = false;

    // ---- Timing values (transmit/TimingControls.cpp)
    // What the reset puts back: the start values, or those the command
    // line gave this run.
    TimingSettingsT ResetTiming;

    // ---- Telegram state (transmit/TelegramState.cpp)
    struct TelegramStateT {
        QByteArray TextSnapshot;
        std::uint16_t TextPos = 0;
        std::uint16_t TextLen = 0;
        std::uint16_t Remaining = 0;
        std::uint16_t SentInText = 0;
        std::uint16_t SentInRepeat = 0;
        std::uint16_t RepeatCount = 0;
        std::uint8_t StopFlag = 0;
        bool operator==(const TelegramStateT &) const = default;
    } TelegramState;

    // ---- The sends (transmit/SendGuard.cpp)
    bool SendRunning = false;
    // Only a continuous run ends at a stop; the other sends go on.
    bool RunStops = false;
    // The window is to close: a running send ends after its current step.
    bool EndRequested = false;

    bool operator==(const KeyerValues &) const = default;
};

class Keyer : public KeyerValues {
  public:
    // Without a view nothing is shown and the sends find no text of their
    // own (SendCharOf keys a text given to it).
    explicit Keyer(platform::Keying keying, View *view = nullptr);
    Keyer(const Keyer &) = delete;
    Keyer &operator=(const Keyer &) = delete;

    // Everything the keyer keeps, whole.
    KeyerValues &Values() { return *this; }
    const KeyerValues &Values() const { return *this; }

    // ---- Character code table (morse/CodeTable.cpp)
    static const std::array<std::uint8_t, 256> CodeTable;
    // A code longer than its code byte holds: the class-6 code byte of its
    // first five elements, and one in the same format of the rest.
    struct LongCode {
        std::uint8_t code;
        std::uint8_t tail;
    };
    static const std::array<LongCode, 6> LongCodes;
    // The tail of a long code; 0 (class 0, no element) for every other.
    static std::uint8_t LongCodeTail(std::uint8_t code);
    void LookupCode();
    void DecodeLengthClass();

    // ---- Character sender (morse/CharSender.cpp)
    void SendChar();
    // Keys the character at `pos` (1-based) of `text` as the send commands
    // key it, with the text around it.
    void SendCharOf(const QByteArray &text, std::uint16_t pos);
    void SendCode1();
    void SendCode2();
    void SendCode3();
    void SendCode4();
    void SendCode5();
    void SendCode6();
    void WordPause();
    void ClearPattern();
    void SetElement1();
    void SetElement2();
    void SetElement3();
    void SetElement4();
    void SetElement5();
    void SetElement6();
    void SetElement7();
    void KeyElement();

    // ---- Key lines (morse/KeyLines.cpp)
    void LineDtrOn();
    void LineDtrOff();
    void LineRtsOn();
    void LineRtsOff();
    // A change of the open port's lines has reached the device.
    void ShowLineOf(platform::PortHandleT h, platform::LineChange change);

    // ---- COM1 port (port/ComPort.cpp)
    void OpenPort();
    void ReportPortState();
    void ReportLineFault();
    // The open and close commands.
    void OpenCom1();
    void CloseCom1();

    // ---- Timing values (transmit/TimingControls.cpp)
    // The start values, shown.
    void SetStartValues();
    void StepTiming(Timing which, int step);
    // Back to the run's start values, with the counters and the echo.
    void ResetToStart();
    // Sets the values the step buttons set, as a start value of the run.
    void PresetTiming(std::optional<std::uint16_t> dotLen, std::optional<std::uint16_t> codeGap,
                      std::optional<std::uint16_t> wordGap);
    // Sets a speed from its dot: the dash, the element gap and the code and
    // word pauses in proportion, as start values of the run.
    void PresetSpeed(std::uint16_t dotLen);
    // Characters at `charWpm`, the pauses between them and between words
    // stretched to an overall `overallWpm`, which is below it.
    void PresetFarnsworth(unsigned charWpm, unsigned overallWpm);
    // The pitch of the tone, as a start value of the run.
    void PresetTone(std::uint16_t hz);

    // ---- Telegram state and status display (transmit/TelegramState.cpp)
    void ResetTelegram();
    void CountSentChar();
    void IncRepeatCount();
    void ShowBusy();
    void ShowIdle();
    void EchoCurChar();
    void ShowCurChar();

    // ---- The sends (transmit/SendOnce.cpp, transmit/ContinuousSend.cpp)
    void SendTextOnce();
    void SendContinuously();
    void SendNextChar();
    void SendOneStep();
    // Ends a continuous send after the character on the air.
    void Stop();

    // One send at a time (transmit/SendGuard.cpp): a second one asked for
    // inside the pumps of the first only sounds the error chime.
    void RunSend(const std::function<void()> &command);
    bool Sending() const { return SendRunning; }

  private:
    void SetTiming(std::uint16_t &value, Timing which, std::uint16_t to);
    std::uint16_t &TimingValue(Timing which);
    std::uint16_t LowerRemaining();
    bool TakeCharAt(std::uint16_t pos);
    void BeginPass();
    void RestartPass();
    void SendCode(int elements);
    void SetElement(std::uint8_t code, std::uint8_t bit, int position);
    // `length` is read when the tone starts, after the line actions have pumped.
    void KeyTone(const std::uint16_t &length);
    void KeyLine(platform::LineChange change);
    // A key-line step of an element: the line is noted for its tone.
    void ElementLine(platform::LineChange change);
    void ShowLine(platform::LineChange change);
    // Whether the character taken from the text is a line break between words.
    bool EndsAWord() const;

    const platform::Keying keying_;
    NoView noView_;
    View &view_;
};

// One character's elements, bracketed however the keying ends.
class WholeCharacter {
  public:
    explicit WholeCharacter(platform::Pump &pump) : pump_(pump) { pump_.CharacterStarts(); }
    ~WholeCharacter() { pump_.CharacterEnds(); }
    WholeCharacter(const WholeCharacter &) = delete;
    WholeCharacter &operator=(const WholeCharacter &) = delete;

  private:
    platform::Pump &pump_;
};

} // namespace keyer
