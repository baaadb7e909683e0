// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TForm1.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "ui/EnterKey.h"
#include "ui/HandlerErrors.h"
#include "ui/VclLook.h"

TForm1::TForm1(platform::Platform &platform, QWidget *parent)
    : QMainWindow(parent), Platform(platform), core_(platform.keying(), this) {
    setupUi(this);
    ApplyDesign();
    ConnectHandlers();
    core_.SetLinesShownByDevice(
        Platform.serial.ShowLinesWith([this](platform::PortHandleT h, platform::LineChange change) {
            core_.ShowLineOf(h, change);
        }));
    Run(&TForm1::FormCreate);
}

TForm1::~TForm1() { Platform.serial.ShowLinesWith({}); }

void TForm1::ApplyDesign() {
    // The design's caption "-" is how its toolkit spells a separator; this
    // style would draw the caption beside the line.
    N5->setSeparator(true);
    N5->setText(QString());
    vcl::ApplyLook(this);
    vcl::PressButtonsOnEnter(this);
    // The client area below the menu bar is exactly the designed size and
    // the border does not resize it.
    centralwidget->setFixedSize(705, 497);
    adjustSize();
    setFixedSize(sizeHint());
    move(238, 84);
}

void TForm1::Run(void (TForm1::*handler)()) {
    ui::RunReportingErrors(Platform.boxes, this, [this, handler] { (this->*handler)(); });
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
        {N12, &TForm1::N12Click}, {N13, &TForm1::N13Click},
    };
    for (const auto &i : items) {
        connect(i.item, &QAction::triggered, this, [this, h = i.handler] { Run(h); });
    }
    // The blank menu clears the text each time its drop-down is about to open.
    connect(N3, &QMenu::aboutToShow, this, [this] { Run(&TForm1::N3Click); });
    // Text typed or pasted past a memo's capacity is refused with the error sound.
    for (TMemo *memo : {Memo1, Memo2}) {
        connect(memo, &TMemo::CapacityExceeded, this,
                [this] { Platform.sound.Chime(platform::BoxIcon::Error); });
        // A cut paste drops text the operator may never see was there: it
        // is told as a file too large for the memo is.
        connect(memo, &TMemo::PasteCut, this, [this](qint64 kept, qint64 offered) {
            Platform.boxes.ShowError(
                this, QStringLiteral("Вставленный текст не поместился в поле: из %1 байт вставлены "
                                     "первые %2, остальные отброшены. Текст поля не может быть "
                                     "длиннее %3 байт (перевод строки занимает 2 байта).")
                          .arg(offered)
                          .arg(kept)
                          .arg(TMemo::Capacity));
        });
    }
}

// Closing the window ends the program; an edited text is asked about
// first (closeEvent).
void TForm1::N6Click() {
    OperatorClosing = true;
    close();
}

namespace {

// The information boxes have no owner, so the window keeps working (and
// another box can open) while one of them is up.
void Inform(platform::Boxes &boxes, const QString &caption, const QString &text) {
    boxes.Show(nullptr, text, caption, platform::BoxButtons::Ok, platform::BoxIcon::None);
}

} // namespace

void TForm1::N10Click() {
    Inform(Platform.boxes, QStringLiteral(" Сообщение о программе "),
           QStringLiteral("Программа переводит текст (кодировка Windows-1251) в код Морзе и "
                          "передаёт его сразу двумя путями: тоном звуковой карты и линиями "
                          "DTR (4к.) и RTS (7к.) порта СОМ1, к которым подключается реле "
                          "ключа Морзе. Текст можно набрать или загрузить из файла и передать "
                          "один раз, непрерывно с паузой между повторами или по одному символу."));
}

void TForm1::N11Click() {
    Inform(Platform.boxes, QStringLiteral(" Сообщение о авторе "),
           QStringLiteral("Программу ведут сопровождающие проекта Morse Keyer. Вопросы, "
                          "замечания и сообщения об ошибках оставляйте в системе учёта задач "
                          "(issue tracker) проекта: там их читают и отвечают."));
}

void TForm1::N12Click() {
    Inform(Platform.boxes, QStringLiteral(" Сообщение о сотрудничестве "),
           QStringLiteral("Приглашаем к сотрудничеству радиолюбителей, преподавателей "
                          "телеграфии и программистов. Предложения, исправления и новые "
                          "возможности присылайте через систему учёта задач проекта."));
}
