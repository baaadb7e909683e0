#include "ui/TForm1.h"

#include <exception>

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "ui/VclLook.h"

TForm1::TForm1(platform::Platform &platform, QWidget *parent)
    : QMainWindow(parent), Platform(platform) {
    setupUi(this);
    ApplyDesign();
    ConnectHandlers();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::ApplyDesign() {
    N5->setSeparator(true);
    vcl::ApplyLook(this);
    // The client area below the menu bar is exactly the designed size and
    // the border does not resize it.
    centralwidget->setFixedSize(705, 497);
    adjustSize();
    setFixedSize(sizeHint());
    move(238, 84);
}

void TForm1::Run(void (TForm1::*handler)()) {
    try {
        (this->*handler)();
    } catch (const std::exception &e) {
        Platform.boxes.ShowError(this, QString::fromUtf8(e.what()));
    }
}

void TForm1::ConnectHandlers() {
    const struct {
        QPushButton *button;
        void (TForm1::*handler)();
    } buttons[] = {
        {Button1, &TForm1::Button29Click},  {Button14, &TForm1::Button30Click},
        {Button4, &TForm1::Button4Click},   {Button10, &TForm1::Button10Click},
        {Button7, &TForm1::Button7Click},   {Button11, &TForm1::Button11Click},
        {Button12, &TForm1::Button12Click}, {Button13, &TForm1::Button13Click},
        {Button6, &TForm1::Button6Click},   {Button5, &TForm1::Button5Click},
        {Button8, &TForm1::Button8Click},   {Button9, &TForm1::Button9Click},
        {Button2, &TForm1::Button2Click},   {Button23, &TForm1::Button23Click},
        {Button28, &TForm1::Button28Click}, {Button24, &TForm1::Button24Click},
        {Button25, &TForm1::Button25Click}, {Button26, &TForm1::Button26Click},
        {Button27, &TForm1::Button27Click},
    };
    for (const auto &b : buttons) {
        connect(b.button, &QPushButton::clicked, this, [this, h = b.handler] { Run(h); });
    }
    const struct {
        QAction *item;
        void (TForm1::*handler)();
    } items[] = {
        {N2, &TForm1::N2Click},   {N4, &TForm1::N4Click},   {N6, &TForm1::N6Click},
        {N7, &TForm1::N7Click},   {N10, &TForm1::N10Click}, {N11, &TForm1::N11Click},
        {N12, &TForm1::N12Click},
    };
    for (const auto &i : items) {
        connect(i.item, &QAction::triggered, this, [this, h = i.handler] { Run(h); });
    }
    // The blank menu clears the text each time its drop-down is about to open.
    connect(N3, &QMenu::aboutToShow, this, [this] { Run(&TForm1::N3Click); });
    // Text typed or pasted past a memo's capacity is refused with the error sound.
    for (TMemo *memo : {Memo1, Memo2}) {
        connect(memo, &TMemo::CapacityExceeded, this,
                [this] { Platform.sound.MessageBeep(platform::MB_ICONHAND); });
    }
}

void TForm1::N6Click() { close(); }
void TForm1::N10Click() {}
void TForm1::N11Click() {}
void TForm1::N12Click() {}
