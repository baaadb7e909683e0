// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtServices.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputEvent>
#include <QLocale>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTreeView>
#include <QtTest/qtestspontaneevent.h>

namespace platform::linux_backend {

namespace {
Q_LOGGING_CATEGORY(keyingTiming, "keyer.timing", QtWarningMsg)
} // namespace

namespace {

bool IsPressOrRelease(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return true;
    default: return false;
    }
}

bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: return true;
    default: return IsPressOrRelease(type);
    }
}

bool IsPress(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
           type == QEvent::KeyPress;
}

// The X server stamps its events with its own milliseconds; Xorg and Xvfb
// take them from CLOCK_MONOTONIC, wrapped to 32 bits. A stamp further back
// than this is of another clock (a server on another machine): the moment
// the event reached the window stands in for it.
constexpr std::uint32_t MostAgoMs = 60'000;

MonoNs ServerMoment(quint64 stampMs, MonoNs seen) {
    const std::uint64_t seenMs = std::uint64_t(seen / NsPerMs);
    const std::uint32_t ago = std::uint32_t(seenMs - stampMs);
    if (ago > MostAgoMs) return seen;
    return MonoNs(seenMs - ago) * NsPerMs;
}

// The menus and their drop-downs open boxes and dialogs.
bool OpensBoxes(QObject *receiver) {
    return qobject_cast<QMenuBar *>(receiver) || qobject_cast<QMenu *>(receiver);
}

// A wait cut short lets the window's thread run ahead of the air by what
// was left of it; this many in a row (a burst of typing), and the next is
// waited out whole: the window stays within that many elements of the air.
constexpr int MostCutShort = 16;

} // namespace

// The operator's input as the toolkit hands it to the window: kept back
// while the window's thread waits out an element, and the menus' while a
// character is keyed; the moment of the latest press.
class QtPump::Input final : public QObject {
  public:
    explicit Input(KeyingSchedule &schedule) : schedule_(schedule) {}

    bool eventFilter(QObject *receiver, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (!IsInput(type)) return false;
        if (event == replayed_) {
            replayed_ = nullptr;
            if (IsPress(type)) pressed_ = replayedPress_;
            Taken(type);
            return false;
        }
        // The toolkit hands the window system's input to a window first,
        // and from there to the widget under it.
        if (receiver->isWindowType()) {
            const MonoNs moment =
                ServerMoment(static_cast<QInputEvent *>(event)->timestamp(), MonotonicNow());
            if (waiting_) {
                Hold(kept_, receiver, event, moment);
                if (IsPressOrRelease(type) && mayCutShort_) {
                    cutShort_ = true;
                    waiting_->quit();
                }
                return true;
            }
            if (IsPress(type)) pressed_ = moment;
            Taken(type);
            return false;
        }
        if (schedule_.InCharacter() && OpensBoxes(receiver)) {
            Hold(menus_, receiver, event, pressed_);
            return true;
        }
        return false;
    }

    // Returns once `loop` has run, keeping the input back meanwhile; true
    // when a press or release ended it.
    bool HoldWhile(QEventLoop &loop, bool mayCutShort) {
        QEventLoop *outer = std::exchange(waiting_, &loop);
        const bool outerMay = std::exchange(mayCutShort_, mayCutShort);
        cutShort_ = false;
        loop.exec();
        waiting_ = outer;
        mayCutShort_ = outerMay;
        return std::exchange(cutShort_, false);
    }

    // Hands on what was kept back, in the order it came; the menus' only
    // outside a character. A handler run by one may pump and hand on the
    // next itself.
    void Replay() {
        ReplayFrom(kept_);
        if (!schedule_.InCharacter()) ReplayFrom(menus_);
    }
    bool Keeping() const { return !kept_.empty() || !menus_.empty(); }
    bool Waiting() const { return waiting_ != nullptr; }

    MonoNs Pressed() const { return pressed_; }

  private:
    struct Kept {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
        MonoNs pressed;
    };

    // How long a click waited for the window, for whoever asks: a button
    // acts as its release is handed to it.
    void Taken(QEvent::Type type) const {
        if (type != QEvent::MouseButtonRelease) return;
        qCInfo(keyingTiming, "a click at %lld ns taken at %lld ns",
               static_cast<long long>(pressed_), static_cast<long long>(MonotonicNow()));
    }

    static void Hold(std::deque<Kept> &to, QObject *receiver, QEvent *event, MonoNs pressed) {
        to.push_back({receiver, std::unique_ptr<QEvent>(event->clone()), pressed});
    }

    void ReplayFrom(std::deque<Kept> &from) {
        while (!from.empty()) {
            Kept k = std::move(from.front());
            from.pop_front();
            if (!k.receiver) continue;
            // It comes from the window system, as it did the first time:
            // a click gives the focus only so.
            QSpontaneKeyEvent::setSpontaneous(k.event.get());
            replayed_ = k.event.get();
            replayedPress_ = k.pressed;
            QCoreApplication::sendEvent(k.receiver, k.event.get());
            replayed_ = nullptr;
        }
    }

    KeyingSchedule &schedule_;
    QEventLoop *waiting_ = nullptr;
    bool mayCutShort_ = false;
    bool cutShort_ = false;
    std::deque<Kept> kept_;
    std::deque<Kept> menus_;
    const QEvent *replayed_ = nullptr;
    MonoNs replayedPress_ = -1;
    MonoNs pressed_ = -1;
};

QtPump::QtPump(KeyingSchedule &schedule)
    : schedule_(schedule), input_(std::make_unique<Input>(schedule)) {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(input_.get());
    schedule_.WaitWith([this](MonoNs until) { return Wait(until); });
    // Input kept back by the last wait of a send goes on once it is over.
    if (auto *events = QAbstractEventDispatcher::instance()) {
        idle_ =
            QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock, input_.get(), [this] {
                if (!input_->Keeping() && afterCharacter_.empty()) return;
                QTimer::singleShot(0, input_.get(), [this] {
                    // Not inside a wait of the keying: a handler run there
                    // would come between its calls.
                    if (!input_->Waiting()) Replay();
                });
            });
    }
}

QtPump::~QtPump() {
    QObject::disconnect(idle_);
    schedule_.WaitWith({});
}

void QtPump::HandleEvents() {
    schedule_.ShowHeldDue();
    Replay();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtPump::Replay() {
    input_->Replay();
    while (!schedule_.InCharacter() && !afterCharacter_.empty()) {
        const std::function<void()> show = std::move(afterCharacter_.front());
        afterCharacter_.pop_front();
        show();
    }
}

bool QtPump::Wait(MonoNs until) {
    const MonoNs left = until - MonotonicNow();
    if (left <= 0 || !QCoreApplication::instance()) return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(int((left + NsPerMs - 1) / NsPerMs));
    const bool cut = input_->HoldWhile(loop, cutShort_ < MostCutShort);
    if (cut) {
        ++cutShort_;
        return true;
    }
    if (MonotonicNow() >= until) cutShort_ = 0;
    return false;
}

void QtPump::StopOnAir() {
    // From the operator's click, not from when the window got to it.
    const MonoNs now = MonotonicNow();
    const MonoNs pressed = input_->Pressed();
    // A press held longer than this was no click on "Стоп".
    constexpr MonoNs MostHeld = 5000 * NsPerMs;
    const bool clicked = pressed >= 0 && pressed <= now && now - pressed < MostHeld;
    schedule_.StopOnAir(clicked ? pressed : now);
}

void QtPump::AfterCharacter(std::function<void()> show) {
    afterCharacter_.push_back(std::move(show));
}

QtOnAir::QtOnAir(KeyingSchedule &schedule) : schedule_(schedule) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        wakeAt_ = -1;
        schedule_.ShowHeldDue();
        WakeForNext();
    });
    if (auto *events = QAbstractEventDispatcher::instance()) {
        waiting_ = QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock, [this] {
            schedule_.ShowHeldAsWaiting();
            WakeForNext();
        });
    }
    schedule_.AfterShownDo([this] { Painted(); });
    platform::ShowKeyingWith(this);
}

QtOnAir::~QtOnAir() {
    platform::ShowKeyingWith(nullptr);
    QObject::disconnect(waiting_);
    schedule_.AfterShownDo({});
    schedule_.ForgetShown();
}

void QtOnAir::Show(QWidget &widget, const char *what, std::function<void()> change) {
    schedule_.ShowOnAir(
        [this, target = QPointer<QWidget>(&widget), what, change = std::move(change)](MonoNs air) {
            if (!target) return;
            change();
            made_.push_back({target, what, air});
        });
}

void QtOnAir::Painted() {
    // Each widget once, however many of its changes came together.
    std::vector<QWidget *> painted;
    for (const Made &m : made_) {
        if (!m.widget || std::find(painted.begin(), painted.end(), m.widget) != painted.end())
            continue;
        m.widget->repaint();
        painted.push_back(m.widget);
    }
    // How far the window lags behind what is heard, for whoever asks.
    const MonoNs now = MonotonicNow();
    for (const Made &m : made_) {
        qCInfo(keyingTiming, "%s %s shown at %lld ns for the air at %lld ns",
               m.widget ? qUtf8Printable(m.widget->objectName()) : "-", m.what,
               static_cast<long long>(now), static_cast<long long>(m.air));
    }
    made_.clear();
}

void QtOnAir::WakeForNext() {
    const MonoNs next = schedule_.NextShown();
    if (next == wakeAt_) return;
    wakeAt_ = next;
    if (next < 0) {
        timer_.stop();
        return;
    }
    const MonoNs left = std::max<MonoNs>(0, next - MonotonicNow());
    timer_.start(int((left + NsPerMs - 1) / NsPerMs));
}

namespace {

// The operator's time with a box or dialog is no stall of the window.
struct Resuming {
    KeyingSchedule &schedule;
    ~Resuming() { schedule.Resume(); }
};

QMessageBox::Icon IconOf(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

BoxAnswer QtMessageBoxes::Show(QWidget *owner, const QString &text, const QString &caption,
                               BoxButtons buttons, BoxIcon icon) {
    // Nothing waits for the answer to a box that only informs.
    if (schedule_.InCharacter() && !owner && buttons == BoxButtons::Ok) {
        pump_.AfterCharacter(
            [this, text, caption, buttons, icon] { Show(nullptr, text, caption, buttons, icon); });
        return BoxAnswer::Ok;
    }
    schedule_.DrainKeyed();
    qCInfo(keyingTiming, "a box opens at %lld ns", static_cast<long long>(MonotonicNow()));
    const bool yesNo = buttons == BoxButtons::YesNo;
    const auto answer = [yesNo](bool no) {
        return no ? BoxAnswer::No : (yesNo ? BoxAnswer::Yes : BoxAnswer::Ok);
    };
    QMessageBox box(IconOf(icon), caption, text,
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, owner);
    if (yesNo) box.setDefaultButton(QMessageBox::Yes);
    const Resuming resuming{schedule_};
    if (owner) {
        box.setWindowModality(Qt::WindowModal);
        return answer(box.exec() == QMessageBox::No);
    }
    // No owner: the main window stays usable while the box is open, its
    // events handled in this loop. Closing the main window still ends the
    // program (which ends this loop too): the box does not keep it alive.
    box.setWindowModality(Qt::NonModal);
    box.setAttribute(Qt::WA_QuitOnClose, false);
    QEventLoop loop;
    QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
    return answer(box.clickedButton() == box.button(QMessageBox::No));
}

void QtMessageBoxes::ShowError(QWidget *owner, const QString &message) {
    if (schedule_.InCharacter()) {
        pump_.AfterCharacter(
            [this, owner = QPointer<QWidget>(owner), message] { ShowError(owner, message); });
        return;
    }
    schedule_.DrainKeyed();
    const Resuming resuming{schedule_};
    QMessageBox::critical(owner, QCoreApplication::applicationName(), message);
}

namespace {
// Dialog filters come as "Description|pattern"; Qt wants "Description (pattern)".
// "*.*" matches every name on Windows, a name without a dot included; here
// that is "*".
QString QtFilter(const QString &filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() != 2) return filter;
    QString pattern = parts[1].trimmed();
    if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
    return parts[0] + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

// A file's size as the operator reads it: the toolkit's own Russian says
// "5 байты" and "KiB".
QString SizeInRussian(qint64 bytes) {
    const QLocale russian;
    if (bytes < 1024) {
        const qint64 ones = bytes % 10, tens = bytes % 100;
        const bool few = ones >= 2 && ones <= 4 && (tens < 12 || tens > 14);
        return russian.toString(bytes) + (few ? QStringLiteral(" байта") : QStringLiteral(" байт"));
    }
    static const char *const units[] = {"Кбайт", "Мбайт", "Гбайт", "Тбайт"};
    double value = double(bytes);
    std::size_t unit = 0;
    for (value /= 1024; value >= 1024 && unit + 1 < std::size(units); value /= 1024)
        ++unit;
    return russian.toString(value, 'f',
                            value < 10    ? 2
                            : value < 100 ? 1
                                          : 0) +
           QLatin1Char(' ') + QString::fromUtf8(units[unit]);
}

// The whole date and time, the year in full.
constexpr const char *DateFormat = "dd.MM.yyyy HH:mm";

// The toolkit's file list writes sizes and dates in the system's language;
// the dialogs around them speak Russian, so they are written in the
// program's language (the default locale) instead.
class FileDetailsInRussian final : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files || role != Qt::DisplayRole) return QIdentityProxyModel::data(index, role);
        const QModelIndex file = mapToSource(index);
        // The columns of the toolkit's file list: name, size, type, date.
        if (index.column() == 1 && !files->isDir(file)) return SizeInRussian(files->size(file));
        if (index.column() == 3)
            return QLocale().toString(files->lastModified(file), QString::fromLatin1(DateFormat));
        return QIdentityProxyModel::data(index, role);
    }
};

// The name the operator confirmed in `dialog`, or none when cancelled.
std::optional<QString> Chosen(QFileDialog &dialog) {
    // The dialog takes the details as its own child.
    dialog.setProxyModel(new FileDetailsInRussian);
    // Sizes and dates are shown whole, not cut to the column's first width.
    for (auto *list : dialog.findChildren<QTreeView *>()) {
        list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        list->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList names = dialog.selectedFiles();
    if (names.isEmpty() || names.front().isEmpty()) return std::nullopt;
    return names.front();
}
} // namespace

std::optional<QString> QtFileDialogs::ChooseFileToOpen(QWidget *owner, const QString &filter,
                                                       const QString &lastName) {
    schedule_.DrainKeyed();
    // Any name goes through, one that does not exist too: the open itself
    // then tells the operator what is wrong with it.
    const Resuming resuming{schedule_};
    QFileDialog dialog(owner, QString(), lastName, QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    return Chosen(dialog);
}

std::optional<QString> QtFileDialogs::ChooseFileToSave(QWidget *owner, const QString &filter,
                                                       const QString &lastName) {
    schedule_.DrainKeyed();
    // A file of the chosen name is replaced only once the operator says so,
    // in the toolkit's own question.
    const Resuming resuming{schedule_};
    QFileDialog dialog(owner, QString(), lastName, QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return Chosen(dialog);
}

} // namespace platform::linux_backend
