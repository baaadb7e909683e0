// SPDX-License-Identifier: GPL-3.0-or-later
// A long job's progress as the toolkit's progress dialog, with its cancel
// button.
#pragma once

#include <memory>

#include <QElapsedTimer>

#include "platform/SoundFiles.h"

class QProgressDialog;

namespace platform::linux_backend {

class QtProgress final : public Progress {
  public:
    QtProgress();
    ~QtProgress() override;

    void Begin(QWidget *owner, const QString &text, std::uint64_t total) override;
    bool Advance(std::uint64_t done) override;
    void End() override;

  private:
    std::unique_ptr<QProgressDialog> dialog_;
    std::uint64_t total_ = 0;
    QElapsedTimer sinceUpdate_;
};

} // namespace platform::linux_backend
