// SPDX-License-Identifier: GPL-3.0-or-later
// The cause of a failed system call, in the operator's words, and the
// failures of the operator's files that name it.
#pragma once

#include <QString>

namespace platform::linux_backend {

QString ErrorText(int err);

// Throw std::runtime_error for the file `name`, with `err` as the cause.
[[noreturn]] void FailReading(const QString &name, int err);
[[noreturn]] void FailSaving(const QString &name, int err);

} // namespace platform::linux_backend
