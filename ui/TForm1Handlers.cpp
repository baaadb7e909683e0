// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TForm1.h"

#include <utility>

#include <QCloseEvent>

#include "transmit/SoundFileOutput.h"

using keyer::Timing;

void TForm1::FormCreate() { core_.SetStartValues(); }

void TForm1::Button29Click() { core_.StepTiming(Timing::DotLen, +5); }
void TForm1::Button30Click() { core_.StepTiming(Timing::DotLen, -5); }
void TForm1::Button4Click() { core_.StepTiming(Timing::CodeGap, +50); }
void TForm1::Button10Click() { core_.StepTiming(Timing::CodeGap, -50); }
void TForm1::Button7Click() { core_.StepTiming(Timing::WordGap, +50); }
void TForm1::Button11Click() { core_.StepTiming(Timing::WordGap, -50); }
void TForm1::Button12Click() { core_.StepTiming(Timing::TextGap, +200); }
void TForm1::Button13Click() { core_.StepTiming(Timing::TextGap, -200); }
void TForm1::Button6Click() { core_.ResetToStart(); }

void TForm1::Button5Click() {
    RunSend([this] { core_.SendTextOnce(); });
}
void TForm1::Button8Click() {
    RunSend([this] { core_.SendContinuously(); });
}
void TForm1::Button9Click() { core_.Stop(); }
void TForm1::Button2Click() {
    RunSend([this] { core_.SendOneStep(); });
}

void TForm1::Button23Click() { core_.OpenCom1(); }
void TForm1::Button28Click() { core_.CloseCom1(); }
void TForm1::Button24Click() { core_.LineRtsOn(); }
void TForm1::Button25Click() { core_.LineRtsOff(); }
void TForm1::Button26Click() { core_.LineDtrOn(); }
void TForm1::Button27Click() { core_.LineDtrOff(); }

void TForm1::N13Click() {
    RunSend([this] { ExportToChosenFile(); });
}

void TForm1::ExportToChosenFile() {
    const auto name = Platform.dialogs.ChooseFileToSave(this, Platform.soundFiles.Filter(),
                                                        SoundDialog1.FileName);
    if (!name) return;
    SoundDialog1.FileName = *name;
    ExportSound(*name);
}

void TForm1::ExportSound(const QString &name) {
    keyer::ExportSound(Memo1->Text(), core_.timing().values(), name, Platform.soundFiles,
                       Platform.progress, this);
}

void TForm1::RunSend(const std::function<void()> &command) {
    // A send refused as a second one leaves the close to the first.
    struct CloseAfterwards {
        TForm1 &form;
        const bool ran;
        ~CloseAfterwards() {
            if (!ran || !form.core_.TakeEndRequest()) return;
            form.close();
        }
    } closing{*this, !core_.Sending()};
    core_.RunSend(command);
}

void TForm1::closeEvent(QCloseEvent *event) {
    // The window system's own requests (the close box, the system menu) come
    // spontaneous; a window destroyed under the program closes unasked.
    OperatorClosing = OperatorClosing || event->spontaneous();
    if (core_.Sending()) {
        // The send ends after the character being keyed, and the window
        // closes when its command returns; until then it stays up.
        core_.RequestEnd();
        event->ignore();
        return;
    }
    const bool ask = std::exchange(OperatorClosing, false);
    if (ask && !MayExit()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
