// SPDX-License-Identifier: GPL-3.0-or-later
// Which texts are read as UTF-8 rather than as Windows-1251: a file the
// operator loads, a text a logging program sends.
#pragma once

#include <QByteArray>

namespace textfile {

// Whether `bytes` are read as UTF-8: valid UTF-8 holding more than ASCII.
bool IsUtf8Text(const QByteArray &bytes);

} // namespace textfile
