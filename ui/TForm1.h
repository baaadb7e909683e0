// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer's one window. It owns the keyer (core/Keyer.h), binds its
// controls to it and shows its progress; the handlers keep the design's
// names. The controls keep the design's numbered names; ui/WindowMap.md
// says what each one does, and which oddities are kept on purpose.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QMainWindow>
#include <QString>

#include "core/Keyer.h"
#include "core/View.h"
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

// The tests reach the controls through this (tests/support).
struct FormAccess;

class TForm1 : public QMainWindow, private Ui_TForm1, private keyer::View {
    Q_OBJECT
  public:
    explicit TForm1(platform::Platform &platform, QWidget *parent = nullptr);
    ~TForm1() override;

    keyer::Keyer &Core() { return core_; }
    const keyer::Keyer &Core() const { return core_; }

    // The text read from file `name` into Memo1, as the open command loads
    // it once a name is chosen, and the boxes that say how it was read (a
    // UTF-8 file converted, a zero byte where the text was cut).
    void LoadText(const QString &name, const QByteArray &bytes);
    void TellHowRead(const textfile::Text &text);
    // Writes Memo1's text to the sound file `name` as the send-once
    // command would key it with the current timing; errors throw.
    void ExportSound(const QString &name);

  protected:
    // While a send runs, a close waits for it.
    void closeEvent(QCloseEvent *event) override;

  private:
    friend struct FormAccess;

    // ---- Handlers (the timing, COM1 and send buttons: ui/TForm1Handlers.cpp)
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
    void Button5Click();
    void Button8Click();
    void Button9Click();
    void Button2Click();
    void Button23Click();
    void Button28Click();
    void Button24Click();
    void Button25Click();
    void Button26Click();
    void Button27Click();
    void N6Click();
    void N10Click();
    void N11Click();
    void N12Click();
    void N13Click();

    // ---- Text buffer and files (ui/TextFiles.cpp)
    TFileDialog OpenDialog1{QStringLiteral("Все файлы|*.*"), {}};
    TFileDialog SaveDialog1{QStringLiteral("Все файлы| *.*"), {}};
    TFileDialog SoundDialog1;
    void N2Click();
    void N7Click();
    void N4Click();
    void N3Click();
    // Asks before an edited text is given up at exit; false when the
    // operator keeps it.
    bool MayExit();
    // Warns before an edited text is lost; false when the operator keeps it.
    bool MayDropText(const QString &warning);
    // Loads a text file into Memo1 as the open command does once a name is
    // chosen, and tells how it was read; errors throw.
    void OpenTextFile(const QString &name);

    // ---- The keyer's view (ui/TForm1View.cpp)
    QByteArray Text() const override;
    void MarkSent(int start, int length) override;
    void ShowPattern(const QString &pattern) override;
    void ShowCharacter(std::uint8_t c) override;
    void Echo(std::uint8_t c) override;
    void ClearEcho() override;
    void ShowCount(keyer::Count which, std::uint16_t value) override;
    void ShowBusy(bool busy) override;
    void ShowTiming(keyer::Timing which, std::uint16_t value) override;
    void ShowLine(keyer::Line line, bool raised) override;
    void ShowPortClosed() override;
    void ShowPortStatus(const QString &text) override;
    void Tell(const QString &text, const QString &caption, platform::BoxIcon icon) override;

    void ExportToChosenFile();
    // Runs a send command of the keyer, one at a time; a close asked for
    // meanwhile comes when it returns.
    void RunSend(const std::function<void()> &command);
    // The operator asked for the close ("Выход", the close box): only
    // then is an edited text asked about.
    bool OperatorClosing = false;

    // Runs a handler; an error it raises ends it and shows the error box.
    void Run(void (TForm1::*handler)());
    void ConnectHandlers();
    void ApplyDesign();

    platform::Platform &Platform;
    keyer::Keyer core_;
};
