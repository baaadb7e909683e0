// SPDX-License-Identifier: GPL-3.0-or-later
// The window against its design: every control's parent, place, size,
// caption, colour and font, the stacking and Tab orders, the window itself
// and the main menu.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <QAction>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>

#include "tests/support/FormFixture.h"
#include "ui/VclLook.h"

namespace keyer_test {
namespace {

using Layout = FormFixture;

// One control as designed. An empty colour is the kind's own default (a
// label or group box shows its parent's colour, a panel is clBtnFace, an
// edit or memo clWindow); an empty font is the window's.
struct Control {
    // The Qt object name, which the tests use to look the widget up anywhere below the form.
    const char *name;
    const char *kind;
    const char *parent; // "" for the client area
    // Pixels relative to the parent, as QWidget::geometry() gives them, so a control inside a
    // panel counts from that panel's corner.
    int left, top, width, height;
    // A null text leaves the caption unchecked, as for the timing edits; an empty string demands
    // an empty caption.
    const char *text;
    const char *colour;
    const char *font; // "px|style|colour"
};

// EveryControlAsDesigned splits these at each bar. The style is compared with "bold" and
// "underline" exactly, so "regular", or any other word, demands neither.
constexpr const char *kWindowFont = "11|regular|clWhite";
constexpr const char *kTitleFont = "11|underline|clWindowText";
constexpr const char *kPinFont = "11|regular|clBtnText";
// The timing values: the window's white font would vanish on their white
// ground, so they are written in the system's text colour.
constexpr const char *kValueFont = "11|regular|clWindowText";

// In design order: creation order within each parent, which is also the
// order the Tab key visits the focusable ones.
const std::vector<Control> kControls = {
    {"Label1", "TLabel", "", 256, 400, 72, 13, "____________", "", ""},
    {"Label10", "TLabel", "", 248, 464, 84, 13, "______________", "", ""},
    {"Label11", "TLabel", "", 328, 416, 3, 13, "I", "", ""},
    {"Label13", "TLabel", "", 328, 464, 3, 13, "I", "", ""},
    {"Label15", "TLabel", "", 8, 368, 325, 13,
     "Подключив реле РП 4 к СОМ1 можем управлять ключём Морзе", "", ""},
    {"Panel2", "TPanel", "", 280, 168, 121, 73, "", "clTeal", ""},
    {"Label2", "TLabel", "Panel2", 8, 8, 102, 13, "Пауза между кодом", "", kTitleFont},
    {"Edit5", "TEdit", "Panel2", 72, 32, 41, 21, nullptr, "", kValueFont},
    {"Button4", "TButton", "Panel2", 8, 32, 25, 25, "+50", "", ""},
    {"Button10", "TButton", "Panel2", 40, 32, 25, 25, "-50", "", ""},
    {"Memo1", "TMemo", "", 8, 24, 689, 57, "Memo1\r\n", "clScrollBar", "11|bold|clBlue"},
    {"Panel9", "TPanel", "", 672, 0, 25, 17, "", "", ""},
    {"Panel8", "TPanel", "", 680, 480, 25, 17, "", "", ""},
    {"Button5", "TButton", "", 384, 360, 75, 25, "Передать", "", ""},
    {"Panel10", "TPanel", "", 0, 0, 705, 17, "", "clYellow", ""},
    {"Button6", "TButton", "", 488, 360, 57, 25, "Исх.сост.", "", ""},
    {"Panel11", "TPanel", "", 416, 168, 129, 73, "", "clTeal", ""},
    {"Label5", "TLabel", "Panel11", 8, 8, 114, 13, "Пауза между словами", "", kTitleFont},
    {"Edit3", "TEdit", "Panel11", 72, 32, 41, 21, nullptr, "", kValueFont},
    {"Button7", "TButton", "Panel11", 8, 32, 25, 25, "+50", "", ""},
    {"Button11", "TButton", "Panel11", 40, 32, 25, 25, "-50", "", ""},
    {"Panel12", "TPanel", "", 144, 168, 121, 73, "", "clTeal", ""},
    {"Label9", "TLabel", "Panel12", 8, 8, 104, 13, "Длительность точки", "", kTitleFont},
    {"Edit6", "TEdit", "Panel12", 72, 32, 41, 21, nullptr, "", kValueFont},
    {"Button1", "TButton", "Panel12", 8, 32, 25, 25, "+5", "", ""},
    {"Button14", "TButton", "Panel12", 40, 32, 25, 25, "-5", "", ""},
    {"Panel13", "TPanel", "", 560, 168, 137, 73, "", "clTeal", ""},
    {"Label12", "TLabel", "Panel13", 8, 8, 118, 13, " Пауза между текстом ", "", kTitleFont},
    {"Edit7", "TEdit", "Panel13", 88, 32, 41, 21, nullptr, "", kValueFont},
    {"Button12", "TButton", "Panel13", 8, 32, 33, 25, "+200", "", ""},
    {"Button13", "TButton", "Panel13", 48, 32, 33, 25, "-200", "", ""},
    {"Panel14", "TPanel", "", 0, 480, 25, 17, "", "", ""},
    {"Memo2", "TMemo", "", 8, 96, 689, 65, "Memo2\r\n", "clScrollBar", ""},
    {"Panel17", "TPanel", "", 560, 256, 137, 113, " ", "clOlive", ""},
    {"Edit29", "TEdit", "Panel17", 8, 8, 121, 21, " ", "", "11|bold|clNavy"},
    {"Button23", "TButton", "Panel17", 8, 40, 89, 25, " Открыть СОМ1", "", ""},
    {"Button28", "TButton", "Panel17", 8, 72, 89, 25, "Закрыть СОМ", "", ""},
    {"GroupBox1", "TGroupBox", "", 360, 256, 185, 89, "  Передать текст не прерывно  ", "clOlive",
     ""},
    {"Label14", "TLabel", "GroupBox1", 90, 20, 87, 13, " Кол.повторений ", "clSilver", ""},
    {"Button8", "TButton", "GroupBox1", 22, 16, 51, 17, "Пуск", "", ""},
    {"Button9", "TButton", "GroupBox1", 22, 32, 51, 17, "Стоп", "", ""},
    {"Panel16", "TPanel", "GroupBox1", 104, 40, 57, 33, "", "", "24|bold|clBlue"},
    {"Button2", "TButton", "GroupBox1", 14, 56, 75, 17, "Прд.по симв.", "", ""},
    {"GroupBox2", "TGroupBox", "", 152, 256, 185, 97, "    Параметры  телеграммы     ", "clOlive",
     ""},
    {"Label3", "TLabel", "GroupBox2", 8, 20, 67, 13, " Длина тлг.   ", "clSilver",
     "11|regular|clWindowText"},
    {"Label6", "TLabel", "GroupBox2", 96, 20, 70, 13, " Остаток тлг. ", "clSilver", ""},
    {"Panel6", "TPanel", "GroupBox2", 16, 48, 57, 33, "", "", "19|bold|clBlue"},
    {"Panel15", "TPanel", "GroupBox2", 104, 48, 57, 33, "", "", "19|bold|clNavy"},
    {"GroupBox3", "TGroupBox", "", 8, 168, 129, 73, "       Код  Морзе    ", "clOlive", ""},
    // Wide enough for the seven elements of the longest code.
    {"Panel5", "TPanel", "GroupBox3", 4, 24, 121, 33, "", "clYellow", "21|bold|clWindowText"},
    {"GroupBox4", "TGroupBox", "", 8, 248, 121, 65, "   Символ передачи      ", "clOlive", ""},
    {"Panel7", "TPanel", "GroupBox4", 16, 16, 89, 41, "", "", "32|bold|clBlue"},
    {"GroupBox5", "TGroupBox", "", 416, 408, 265, 65, "   Управление 4 и 7к. СОМ1    ", "clOlive",
     ""},
    {"Button24", "TButton", "GroupBox5", 8, 24, 57, 25, " 7к. +12в.", "", ""},
    {"Button25", "TButton", "GroupBox5", 72, 24, 57, 25, " 7к. -12в.", "", ""},
    {"Button26", "TButton", "GroupBox5", 136, 24, 57, 25, " 4к. +12в.", "", ""},
    {"Button27", "TButton", "GroupBox5", 200, 24, 57, 25, " 4к. -12в.", "", ""},
    {"GroupBox6", "TGroupBox", "", 16, 384, 241, 105, "            СОМ  1         ", "clOlive", ""},
    {"Label4", "TLabel", "GroupBox6", 216, 16, 24, 13, "____", "", ""},
    {"Label7", "TLabel", "GroupBox6", 104, 80, 5, 13, "\\", "", ""},
    {"Label8", "TLabel", "GroupBox6", 112, 80, 126, 13, "_____________________", "", ""},
    {"Panel1", "TPanel", "GroupBox6", 16, 24, 17, 17, " 1", "", "11|regular|clBlack"},
    {"Panel18", "TPanel", "GroupBox6", 64, 24, 17, 17, " 2", "", kPinFont},
    {"Panel19", "TPanel", "GroupBox6", 112, 24, 17, 17, " 3", "", kPinFont},
    {"Panel20", "TPanel", "GroupBox6", 160, 24, 17, 17, " 4", "", kPinFont},
    {"Panel21", "TPanel", "GroupBox6", 208, 24, 17, 17, " 5", "clWindowText", ""},
    {"Panel22", "TPanel", "GroupBox6", 40, 64, 17, 17, "6", "", kPinFont},
    {"Panel23", "TPanel", "GroupBox6", 88, 64, 17, 17, " 7", "", kPinFont},
    {"Panel24", "TPanel", "GroupBox6", 136, 64, 17, 17, " 8", "", kPinFont},
    {"Panel25", "TPanel", "GroupBox6", 184, 64, 17, 17, " 9", "", kPinFont},
    {"Panel26", "TPanel", "", 296, 432, 65, 33, "РП 4", "clPurple", "16|bold|clNavy"},
};

// Returns null for a name that is not in the table. The Tab test relies on this to pass over
// widgets the design does not name, while DesignColour dereferences the result, so each parent
// named in a row needs a row of its own.
const Control *Find(const QString &name) {
    for (const Control &c : kControls) {
        if (name == QLatin1String(c.name)) return &c;
    }
    return nullptr;
}

// Gives the class name the widget's meta-object must report. The comparison is exact, so a
// subclass of QLabel would not pass for a TLabel. A kind missing from the map makes at() throw, so
// a new kind needs an entry here first.
const char *QtClassOf(const char *kind) {
    static const std::map<std::string, const char *> classes = {
        {"TLabel", "QLabel"},       {"TPanel", "TPanel"},       {"TEdit", "QLineEdit"},
        {"TButton", "QPushButton"}, {"TGroupBox", "TGroupBox"}, {"TMemo", "TMemo"},
    };
    return classes.at(kind);
}

// The colour a control shows: its own, or for a label or group box without
// one, its parent's.
QString DesignColour(const Control &c) {
    // Works from the nearest source outwards: the row's own colour, then the kind's default, then
    // the parent's colour by recursion. Label14 stops at its own clSilver; Label2 has none and
    // takes clTeal from Panel2; Label4 takes clOlive from GroupBox6; Label1 has no parent and ends
    // at clGreen.
    if (*c.colour) return QString::fromLatin1(c.colour);
    const std::string kind = c.kind;
    if (kind == "TPanel") return QStringLiteral("clBtnFace");
    if (kind == "TEdit" || kind == "TMemo") return QStringLiteral("clWindow");
    // Ends the recursion: a label or group box directly on the client area shows the window's
    // green.
    if (!*c.parent) return QStringLiteral("clGreen");
    return DesignColour(*Find(QString::fromLatin1(c.parent)));
}

// Text fields paint with the palette's Base and Text roles, other controls with Window and
// WindowText, so both the colour and the font checks ask this first.
bool IsTextField(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const TMemo *>(w);
}

// What is painted behind a control: its own background when it fills one,
// else that of the nearest ancestor that does.
QColor PaintedColour(const QWidget *w) {
    // A text field's ground is its own Base colour, so the walk up the parents does not apply to
    // it.
    if (IsTextField(w)) return w->palette().color(QPalette::Base);
    // The walk also ends at a widget without a parent, whose Window colour then counts whether or
    // not it fills its background.
    while (w->parentWidget() && !w->autoFillBackground())
        w = w->parentWidget();
    return w->palette().color(QPalette::Window);
}

// Tries the Qt classes one after another, since each keeps its caption under a different getter.
// Panels have no branch of their own: a caption such as Panel26's is found only if TPanel derives
// from one of the classes tried here. Anything else gives an empty string.
QString CaptionOf(const QWidget *w) {
    // The memo's bytes are widened one to one. That suits the design texts "Memo1\r\n" and
    // "Memo2\r\n", which are plain ASCII; a Cyrillic memo text in the table would not compare
    // equal this way.
    if (auto *m = qobject_cast<const TMemo *>(w)) return QString::fromLatin1(m->Text());
    if (auto *l = qobject_cast<const QLabel *>(w)) return l->text();
    if (auto *b = qobject_cast<const QPushButton *>(w)) return b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w)) return g->title();
    if (auto *e = qobject_cast<const QLineEdit *>(w)) return e->text();
    return {};
}

// Checks each row of the table against the live widget. A missing widget or parent ends the whole
// test, because the later checks dereference it; other mismatches are reported and the loop goes
// on, with the control's name in the trace.
TEST_F(Layout, EveryControlAsDesigned) {
    for (const Control &c : kControls) {
        SCOPED_TRACE(c.name);
        auto *w = form->findChild<QWidget *>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), QtClassOf(c.kind));

        // An empty parent in the table stands for the main window's central widget, which is found
        // under this object name.
        const QString parent = *c.parent ? QString::fromLatin1(c.parent) : "centralwidget";
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), parent);
        EXPECT_EQ(w->geometry(), QRect(c.left, c.top, c.width, c.height));
        if (c.text) {
            EXPECT_EQ(CaptionOf(w), QString::fromUtf8(c.text));
        }

        // Buttons are left out because the table gives them no colour, and DesignColour would
        // wrongly hand them their parent's.
        if (std::string(c.kind) != "TButton") {
            // Comparing name() compares the #rrggbb form, so alpha and the way a colour was
            // specified do not matter.
            EXPECT_EQ(PaintedColour(w).name(), vcl::ColorByName(DesignColour(c)).name())
                << "designed " << DesignColour(c).toStdString();
        }

        // The parts are size, style and colour. Memo1's "11|bold|clBlue" gives 11 pixels, bold on,
        // underline off and clBlue text; Memo2's empty font falls back to kWindowFont.
        const QStringList font =
            QString::fromLatin1(*c.font ? c.font : kWindowFont).split(QLatin1Char('|'));
        // pixelSize() is -1 for a font set in points, so this also demands that the size was set
        // in pixels.
        EXPECT_EQ(w->font().pixelSize(), font[0].toInt());
        EXPECT_EQ(w->font().bold(), font[1] == "bold");
        EXPECT_EQ(w->font().underline(), font[1] == "underline");
        // Buttons draw their text in the system's button colour, whatever
        // their font says.
        if (std::string(c.kind) != "TButton") {
            // The same split as in PaintedColour: the role must be the one the control draws its
            // text with, or the check would read a colour that is not on show.
            const auto role = IsTextField(w) ? QPalette::Text : QPalette::WindowText;
            EXPECT_EQ(w->palette().color(role).name(), vcl::ColorByName(font[2]).name());
        }
        // Whatever the design's font becomes here, it must have the Cyrillic letters.
        EXPECT_TRUE(QFontMetrics(w->font()).inFont(QChar(0x0416)))
            << QFontInfo(w->font()).family().toStdString();
    }
}

// Every label's and button's caption whole: its text, but for the blanks
// at its end, no wider than the room its control gives it, with whatever
// fonts this system has (the test runs once more with only those the
// package brings: MK_LAYOUT_FONT then names the family the design's font
// must become there). The wires of the connector's sketch, rows of "_",
// are drawing rather than text and may lose a pixel or two at their end.
TEST_F(Layout, EveryCaptionFitsItsControl) {
    const QString family = qEnvironmentVariable("MK_LAYOUT_FONT");
    for (const Control &c : kControls) {
        SCOPED_TRACE(c.name);
        auto *w = form->findChild<QWidget *>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        if (!family.isEmpty()) {
            EXPECT_EQ(QFontInfo(w->font()).family(), family);
        }
        QString text;
        int room = 0;
        if (auto *l = qobject_cast<QLabel *>(w)) {
            text = l->text();
            room = l->contentsRect().width();
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            text = b->text();
            room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width();
        } else {
            continue;
        }
        if (!text.contains(QRegularExpression(QStringLiteral("[^_ ]")))) continue;
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        EXPECT_LE(QFontMetrics(w->font()).horizontalAdvance(text), room)
            << "\"" << text.toStdString() << "\" in "
            << QFontInfo(w->font()).family().toStdString();
    }
}

// The design's colours and fonts are those of the client area; the menu bar
// keeps the system's look.
TEST_F(Layout, ClientAreaIsGreenWithTheWindowFont) {
    QWidget *client = form->centralWidget();
    ASSERT_NE(client, nullptr);
    // Without its own fill, the client area would be skipped by PaintedColour, and labels lying on
    // it would be measured against the form instead.
    EXPECT_TRUE(client->autoFillBackground());
    EXPECT_EQ(client->palette().color(QPalette::Window), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(client->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(client->font().pixelSize(), 11);
    EXPECT_FALSE(client->font().bold());
    // The green must be set on the central widget and not on the form, from which the menu bar
    // would inherit it.
    EXPECT_NE(form->menuBar()->palette().color(QPalette::Window), QColor(0x00, 0x80, 0x00));
}

// Later controls lie above earlier ones, and the client area and each
// container hold exactly the designed controls.
TEST_F(Layout, ChildrenInCreationOrder) {
    // Groups the table by parent and keeps the row order within each group. Only a parent named by
    // some row gets a key, so a panel without designed children, such as Panel9, is not examined
    // here.
    std::map<QString, QStringList> designed;
    for (const Control &c : kControls) {
        designed[*c.parent ? QString::fromLatin1(c.parent) : "centralwidget"] << c.name;
    }
    for (const auto &[parent, names] : designed) {
        SCOPED_TRACE(parent.toStdString());
        auto *p = form->findChild<QWidget *>(parent);
        ASSERT_NE(p, nullptr);
        QStringList actual;
        // Qt keeps the children in stacking order, the last one on top, so one comparison covers
        // both creation order and overlap. Children that are not widgets are passed over.
        for (QObject *o : p->children()) {
            if (o->isWidgetType()) actual << o->objectName();
        }
        // Whole lists are compared, so an extra or missing child fails just as a wrong order does.
        EXPECT_EQ(actual, names);
    }
}

// Builds the expected order from the kinds that take the keyboard, then follows Qt's focus chain
// once round and compares the two lists.
TEST_F(Layout, TabVisitsControlsInDesignOrder) {
    QStringList designed;
    for (const Control &c : kControls) {
        const std::string kind = c.kind;
        if (kind == "TEdit" || kind == "TMemo" || kind == "TButton") designed << c.name;
    }
    QStringList visited;
    // Starts at the first focusable row, Edit5, so that the circular chain lines up with the
    // table.
    QWidget *first = form->findChild<QWidget *>(designed.first());
    QWidget *w = first;
    do {
        // The chain also holds widgets that Tab passes over and widgets outside the design. Both
        // conditions are needed to leave just the designed stops.
        if ((w->focusPolicy() & Qt::TabFocus) && Find(w->objectName())) {
            visited << w->objectName();
        }
        // The chain is a ring, so coming back to the first widget ends the walk. The size limit
        // ends it earlier, once one stop too many is collected; that is enough to make the lists
        // differ.
        w = w->nextInFocusChain();
    } while (w != first && visited.size() <= designed.size());
    EXPECT_EQ(visited, designed);
    // A memo hands Tab on instead of taking it as text.
    EXPECT_TRUE(Controls(*form).Memo1->tabChangesFocus());
    EXPECT_TRUE(Controls(*form).Memo2->tabChangesFocus());
}

TEST_F(Layout, WindowHasFixedSizeClientAreaBelowTheMenu) {
    EXPECT_EQ(form->windowTitle(),
              QString::fromUtf8("                   Программа преобразует кода WIN в код MORZE "
                                "и выдаёт его на  4к и 7к. СОМ1"));
    // The client area starts right below the menu bar, whose height depends on the system's style
    // and is therefore read and not written as a number. With a bar 22 pixels high, the client
    // area begins at y 22 and the window is 705 by 519.
    EXPECT_EQ(form->centralWidget()->geometry(), QRect(0, form->menuBar()->height(), 705, 497));
    // With a height of zero, the geometry and size checks would still pass although no menu could
    // be seen.
    EXPECT_GT(form->menuBar()->height(), 0);
    EXPECT_EQ(form->size(), QSize(705, 497 + form->menuBar()->height()));
    // No resizing by the border.
    EXPECT_EQ(form->minimumSize(), form->size());
    // Together with the equal minimum size, this leaves the window a single possible size.
    EXPECT_EQ(form->maximumSize(), form->size());
    EXPECT_EQ(form->pos(), QPoint(238, 84));
    // Every control lies inside the client area.
    for (QWidget *w :
         form->centralWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Just the direct children are tested, since deeper controls have coordinates relative to
        // their own container. Touching the edge is allowed: Panel8 ends at 680 + 25 = 705 and 480
        // + 17 = 497, exactly in the corner.
        EXPECT_TRUE(QRect(0, 0, 705, 497).contains(w->geometry())) << w->objectName().toStdString();
    }
}

// Menu entries as the operator sees them. The separator's design caption
// "-" is not drawn: it shows as a bare line.
struct MenuEntry {
    // The object name of the drop-down menu if the entry has items, otherwise that of the bar's
    // action itself.
    const char *name;
    const char *caption;
    // The items' object names from top to bottom; an empty list means the entry is a plain command
    // without a drop-down.
    std::vector<const char *> items;
};

// Walks the bar and each drop-down by position, so the order counts as well as the captions. No
// entry or item may have a shortcut.
TEST_F(Layout, MainMenuEntriesAndItems) {
    const std::vector<MenuEntry> entries = {
        {"N1", "Файл  ", {"N2", "N4", "N13", "N5", "N6"}},
        {"N3", "  ", {"N7", "N8", "N9"}},
        {"N10", "О программе ", {}},
        {"N11", "Об авторе ", {}},
        {"N12", "Сотрудничество ", {}},
    };
    // Looked up by name, so the order here is free, but every item listed above needs a caption or
    // at() throws. The separator N5 has an empty one.
    const std::map<std::string, const char *> itemCaptions = {
        {"N2", "Открыть "}, {"N4", "Сохранить как "},
        {"N5", ""},         {"N6", "Выход"},
        {"N7", " "},        {"N8", " "},
        {"N9", " "},        {"N13", "Записать звук..."},
    };
    // QMainWindow creates an empty menu bar when it has none, so a non-null result would prove
    // little; it must be the designed one.
    EXPECT_EQ(form->menuBar(), Controls(*form).MainMenu1);
    const QList<QAction *> bar = Controls(*form).MainMenu1->actions();
    // Must stop the test on a mismatch, because the loop below indexes the bar by the table's
    // size.
    ASSERT_EQ(bar.size(), static_cast<qsizetype>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry &e = entries[i];
        SCOPED_TRACE(e.name);
        QAction *a = bar[static_cast<qsizetype>(i)];
        EXPECT_EQ(a->text(), QString::fromUtf8(e.caption));
        EXPECT_TRUE(a->shortcut().isEmpty());
        // A command entry has no menu, so its name sits on the action, and there are no items to
        // go on to.
        if (e.items.empty()) {
            EXPECT_EQ(a->menu(), nullptr);
            EXPECT_EQ(a->objectName(), e.name);
            continue;
        }
        ASSERT_NE(a->menu(), nullptr);
        EXPECT_EQ(a->menu()->objectName(), e.name);
        const QList<QAction *> items = a->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(e.items.size()));
        for (std::size_t j = 0; j < e.items.size(); ++j) {
            QAction *item = items[static_cast<qsizetype>(j)];
            EXPECT_EQ(item->objectName(), e.items[j]);
            // Checked in both directions: N5 must be a separator and no other item may be one,
            // even those whose caption is blank.
            EXPECT_EQ(item->isSeparator(), std::string(e.items[j]) == "N5");
            EXPECT_EQ(item->text(), QString::fromUtf8(itemCaptions.at(e.items[j])));
            EXPECT_TRUE(item->shortcut().isEmpty());
        }
    }
}

// Every pattern the keyer shows, up to the seven elements of its longest
// code, fits whole in the pattern panel in the font it is drawn in: a
// centred caption wider than the panel loses its first and last elements.
TEST_F(Layout, PatternPanelHoldsEveryPattern) {
    TPanel *panel = Controls(*form).Panel5;
    const QFontMetrics metrics(panel->font());
    QString widest;
    for (int byte = 0; byte < 256; ++byte) {
        form->Core().code().TakeChar(std::uint8_t(byte));
        form->Core().sender().SendChar();
        if (metrics.horizontalAdvance(panel->Caption()) > metrics.horizontalAdvance(widest))
            widest = panel->Caption();
    }
    EXPECT_LE(metrics.horizontalAdvance(widest), panel->contentsRect().width())
        << "\"" << widest.toStdString() << "\" in "
        << QFontInfo(panel->font()).family().toStdString();
}

TEST_F(Layout, BlankItemsN8AndN9DoNothing) {
    // There must be text in the memo beforehand, or a clear command wired to these items by
    // mistake would leave no trace.
    SetText("abc\r\n");
    Controls(*form).N8->trigger();
    Controls(*form).N9->trigger();
    EXPECT_TRUE(vp.timeline().empty()) << Dump();
    EXPECT_EQ(Controls(*form).Memo1->Text(), QByteArray("abc\r\n"));
}

// The blank menu runs the clear command every time its drop-down opens.
TEST_F(Layout, OpeningTheBlankMenuClearsTheTextEachTime) {
    form->show();
    // The second round catches a command that is hooked up for the first opening only. The text is
    // put back each time, so each opening has something to clear.
    for (int i = 0; i < 2; ++i) {
        SetText("abc\r\n");
        // popup() returns at once and does not wait for a choice as exec() would, so the text can
        // be checked while the menu is open.
        Controls(*form).N3->popup(form->mapToGlobal(QPoint(40, 10)));
        EXPECT_TRUE(Controls(*form).Memo1->Text().isEmpty()) << "opening " << i + 1;
        // Closes the menu so that the next popup() is a new opening.
        Controls(*form).N3->hide();
    }
}

} // namespace
} // namespace keyer_test
