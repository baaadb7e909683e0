// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtProgress.h"

#include <algorithm>

#include <QCoreApplication>
#include <QProgressDialog>

namespace platform::linux_backend {
namespace {
constexpr int Steps = 1000;
// Often enough for the bar to move smoothly and a cancel to be seen at once;
// rarely enough that a fast job is not slowed by the window.
constexpr qint64 UpdateMs = 50;
} // namespace

QtProgress::QtProgress() = default;
QtProgress::~QtProgress() = default;

void QtProgress::Begin(QWidget *owner, const QString &text, std::uint64_t total) {
    total_ = total;
    sinceUpdate_.start();
    if (!owner) return;
    dialog_ = std::make_unique<QProgressDialog>(text, QStringLiteral("Отмена"), 0, Steps, owner);
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(500);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
}

bool QtProgress::Advance(std::uint64_t done) {
    if (!dialog_) return true;
    if (sinceUpdate_.elapsed() < UpdateMs) return !dialog_->wasCanceled();
    sinceUpdate_.restart();
    const int step = total_ ? int(std::min(done, total_) * Steps / total_) : Steps;
    // A modal dialog handles the window's events as its value is set, the
    // cancel button among them; setting the same value again does not.
    if (step != dialog_->value())
        dialog_->setValue(step);
    else
        QCoreApplication::processEvents();
    return !dialog_->wasCanceled();
}

void QtProgress::End() { dialog_.reset(); }

} // namespace platform::linux_backend
