// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Utf8Text.h"

#include <algorithm>

#include <QByteArrayView>

namespace textfile {

bool IsUtf8Text(const QByteArray &bytes) {
    // An empty text also ends here, since all_of holds when there is nothing to test.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return false;
    return QByteArrayView(bytes).isValidUtf8();
}

} // namespace textfile
