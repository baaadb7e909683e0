// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtServices.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>

namespace platform::linux_backend {

namespace {
Q_LOGGING_CATEGORY(keyingTiming, "keyer.timing", QtWarningMsg)
} // namespace

void QtPump::HandleEvents() {
    schedule_.ShowHeldDue();
    // A tone's key-down begins and ends within one call, so no pump runs
    // while one is asked for: the character's bracket is what holds.
    QCoreApplication::processEvents(characters_ > 0 ? QEventLoop::ExcludeUserInputEvents
                                                    : QEventLoop::AllEvents);
}

void QtPump::CharacterStarts() {
    ++characters_;
    schedule_.CharacterStarts();
}

void QtPump::CharacterEnds() {
    --characters_;
    schedule_.CharacterEnds();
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
    schedule_.Drain();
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
    schedule_.Drain();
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
        if (index.column() == 1 && !files->isDir(file))
            return QLocale().formattedDataSize(files->size(file));
        if (index.column() == 3)
            return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

// The name the operator confirmed in `dialog`, or none when cancelled.
std::optional<QString> Chosen(QFileDialog &dialog) {
    // The dialog takes the details as its own child.
    dialog.setProxyModel(new FileDetailsInRussian);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList names = dialog.selectedFiles();
    if (names.isEmpty() || names.front().isEmpty()) return std::nullopt;
    return names.front();
}
} // namespace

std::optional<QString> QtFileDialogs::ChooseFileToOpen(QWidget *owner, const QString &filter,
                                                       const QString &lastName) {
    schedule_.Drain();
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
    schedule_.Drain();
    // A file of the chosen name is replaced only once the operator says so,
    // in the toolkit's own question.
    const Resuming resuming{schedule_};
    QFileDialog dialog(owner, QString(), lastName, QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return Chosen(dialog);
}

} // namespace platform::linux_backend
