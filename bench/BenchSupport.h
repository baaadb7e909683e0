// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks share: a text shaped like typed text, and the time a
// call takes.
#pragma once

#include <chrono>

#include <QByteArray>

namespace bench {

// `bytes` bytes in lines of 60 characters (CR LF after each), the line
// filled by repeating `pattern`; a text of a line or less has no break.
inline QByteArray TextOf(int bytes, const QByteArray &pattern) {
    QByteArray t;
    t.reserve(bytes);
    while (t.size() < bytes) {
        const int column = int(t.size() % 62);
        t += column == 60 ? QByteArray("\r\n") : QByteArray(1, pattern[column % pattern.size()]);
    }
    return t.left(bytes);
}

// Microseconds per call of f(i), i counting the calls from 0.
template <class F> double MicrosPerCall(int calls, F &&f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f(i);
    const std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - start;
    return d.count() / calls;
}

} // namespace bench
