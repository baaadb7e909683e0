// The keyer's one window. Its shared values and methods are the system;
// their bodies live by concern in morse/, port/, transmit/ and ui/.
// The controls keep the design's numbered names; ui/WindowMap.md says what
// each one does, and which oddities are kept on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QMainWindow>
#include <QString>

#include "platform/Platform.h"
#include "platform/SerialDevice.h"
#include "ui/TMemo.h"
#include "ui/TPanel.h"
#include "ui/TextFile.h"
#include "ui_TForm1.h"

// A file dialog as the window owns it: a filter, and the name last chosen.
struct TFileDialog {
    QString Filter;
    QString FileName;
};

class TForm1 : public QMainWindow, public Ui_TForm1 {
    Q_OBJECT
  public:
    explicit TForm1(platform::Platform &platform, QWidget *parent = nullptr);
    ~TForm1() override;

    // ---- Character code table (morse/CodeTable.cpp)
    static const std::array<std::uint8_t, 256> CodeTable;
    std::uint8_t CurChar = 0;
    std::uint8_t CurCode = 0;
    std::array<std::uint8_t, 8> ClassFlags{};
    void LookupCode();
    void DecodeLengthClass();

    // ---- Character sender (morse/CharSender.cpp)
    struct TimingSettingsT {
        std::uint16_t ToneFreq = 0;
        std::uint16_t DotLen = 0;
        std::uint16_t DashLen = 0;
        std::uint16_t ElementGap = 0;
        std::uint16_t CodeGap = 0;
        std::uint16_t WordGap = 0;
        std::uint16_t TextGap = 0;
    } TimingSettings;
    std::array<char, 12> PatternBuf{};
    std::uint8_t IsDot = 0;
    std::uint8_t IsDash = 0;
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
    void KeyElement();

    // ---- Key lines (morse/KeyLines.cpp)
    void LineDtrOn();
    void LineDtrOff();
    void LineRtsOn();
    void LineRtsOff();

    // ---- COM1 port (port/ComPort.cpp)
    platform::PortHandleT PortHandle = platform::NULL_HANDLE;
    std::uint8_t PortOpen = 0;
    platform::Dcb PortDcb{};
    void OpenPort();
    void ReportPortState();
    // Said once per open: the keying goes on with the tone.
    bool LineFaultShown = false;
    void ReportLineFault();
    void Button23Click();
    void Button28Click();
    void Button24Click();
    void Button25Click();
    void Button26Click();
    void Button27Click();

    // ---- Timing controls (transmit/TimingControls.cpp)
    void FormCreate();
    void Button29Click();
    void Button30Click();
    void Button4Click();
    void Button10Click();
    void Button7Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button6Click();
    // Sets the values the step buttons set, as a start value of the run.
    void PresetTiming(std::optional<std::uint16_t> dotLen, std::optional<std::uint16_t> codeGap,
                      std::optional<std::uint16_t> wordGap);
    // Sets a speed from its dot: the dash, the element gap and the code and
    // word pauses in proportion, as start values of the run.
    void PresetSpeed(std::uint16_t dotLen);

    // ---- Telegram state and status display (transmit/TelegramState.cpp)
    struct TelegramStateT {
        QByteArray TextSnapshot;
        std::uint16_t TextPos = 0;
        std::uint16_t TextLen = 0;
        std::uint16_t Remaining = 0;
        std::uint16_t SentInText = 0;
        std::uint16_t SentInRepeat = 0;
        std::uint16_t RepeatCount = 0;
        std::uint8_t StopFlag = 0;
    } TelegramState;
    void ResetTelegram();
    void CountSentChar();
    void IncRepeatCount();
    void ShowBusy();
    void ShowIdle();
    void EchoCurChar();
    void ShowCurChar();

    // ---- Send once (transmit/SendOnce.cpp)
    void Button5Click();

    // ---- Continuous send and single step (transmit/ContinuousSend.cpp)
    void SendNextChar();
    void Button8Click();
    void Button9Click();
    void Button2Click();

    // ---- Main window (ui/TForm1.cpp)
    void N6Click();
    void N10Click();
    void N11Click();
    void N12Click();

    // ---- Text buffer and files (ui/TextFiles.cpp)
    TFileDialog OpenDialog1{QStringLiteral("Все файлы|*.*"), {}};
    TFileDialog SaveDialog1{QStringLiteral("Все файлы| *.*"), {}};
    void N2Click();
    void N7Click();
    void N4Click();
    void N3Click();
    // Asks before an edited text is given up at exit; false when the
    // operator keeps it.
    bool MayExit();
    // Loads a text file into Memo1 as the open command does once a name is
    // chosen, and tells how it was read; errors throw.
    void OpenTextFile(const QString &name);
    // The two halves of that: the text read from file `name` into Memo1,
    // and the boxes that say how it was read (a UTF-8 file converted, a
    // zero byte where the text was cut).
    void LoadText(const QString &name, const QByteArray &bytes);
    void TellHowRead(const textfile::Text &text);

    // ---- Sound file export (transmit/SoundExport.cpp)
    TFileDialog SoundDialog1;
    void N13Click();
    // Writes Memo1's text to the sound file `name` as the send-once
    // command would key it with the current timing; errors throw.
    void ExportSound(const QString &name);

    platform::Platform &Platform;

  protected:
    // While a send runs, a close waits for it (transmit/SendGuard.cpp).
    void closeEvent(QCloseEvent *event) override;

  private:
    // ---- Transmission helpers (transmit/)
    void SetTiming(std::uint16_t &value, QLineEdit *edit, std::uint16_t to);
    void StepTiming(std::uint16_t &value, QLineEdit *edit, int step);
    void ShowNumber(TPanel *panel, std::uint16_t value);
    std::uint16_t LowerRemaining();
    bool TakeCharAt(std::uint16_t pos);
    void BeginPass();
    void RestartPass();
    void SendTextOnce();
    void SendContinuously();
    void SendOneStep();
    void ExportToChosenFile();
    void RunSend(void (TForm1::*command)());
    // What "Исх.сост." puts back: the start values, or those the command
    // line gave this run.
    TimingSettingsT ResetTiming;
    bool Sending = false;
    // Only a continuous run ends at a stop; the other sends go on.
    bool RunStops = false;
    // The indicators follow the lines as the device saw them change, not
    // as they were asked for: a keyed line changes a lead later.
    bool LinesShownByDevice = false;
    bool CloseRequested = false;
    // The operator asked for the close ("Выход", the close box): only
    // then is an edited text asked about.
    bool OperatorClosing = false;

    // One routine behind each family of the sender.
    void SendCode(int elements);
    void SetElement(std::uint8_t bit, int position);
    // `length` is read when the tone starts, after the line actions have pumped.
    void KeyTone(const std::uint16_t &length);
    void KeyLine(std::uint32_t code);
    // The indicators of the line `code` changes, in its colour.
    void ShowLine(std::uint32_t code);
    // A change of the open port's lines has reached the device.
    void ShowLineOf(platform::PortHandleT h, std::uint32_t code);
    // Whether the character taken from the text is a line break between words.
    bool EndsAWord() const;

    // Runs a handler; an error it raises ends it and shows the error box.
    void Run(void (TForm1::*handler)());
    void ConnectHandlers();
    void ApplyDesign();
};
