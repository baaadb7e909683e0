// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's files on the local file systems.
#pragma once

#include "platform/Files.h"

namespace platform::linux_backend {

class DiskFiles final : public Files {
  public:
    FileStart ReadStart(const QString &name, std::int64_t most) override;
    void Save(const QString &name, const QByteArray &bytes) override;
};

} // namespace platform::linux_backend
