#include "ui/TForm1.h"

#include <utility>

#include <QCloseEvent>

// The send commands share one telegram state and one set of sender working
// values; a second send started inside the pumps of the first would leave
// the first with a position past the end of the text. So one runs at a time.
void TForm1::RunSend(void (TForm1::*command)()) {
    if (Sending) {
        Platform.sound.MessageBeep(platform::MB_ICONHAND);
        return;
    }
    struct Finish {
        TForm1 &form;
        ~Finish() {
            form.Sending = false;
            form.Platform.pump.SendEnds();
            if (form.CloseRequested) {
                form.CloseRequested = false;
                form.close();
            }
        }
    } finish{*this};
    Sending = true;
    (this->*command)();
}

void TForm1::closeEvent(QCloseEvent *event) {
    // The window system's own requests (the close box, the system menu) come
    // spontaneous; a window destroyed under the program closes unasked.
    OperatorClosing = OperatorClosing || event->spontaneous();
    if (Sending) {
        // The send ends after the character being keyed, and the window
        // closes when its command returns; until then it stays up.
        CloseRequested = true;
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
