// SPDX-License-Identifier: GPL-3.0-or-later
// What continuous sending costs the memo per character: reading its text
// and marking the character (beside selecting it, the operator's way), on a
// short text and on a full one, side by side. Prints microseconds per call.
#include <chrono>
#include <cstdio>

#include <QApplication>

#include "bench/BenchSupport.h"
#include "ui/TMemo.h"

namespace {

using bench::MicrosPerCall;

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%8s %14s %14s %16s %18s\n", "bytes", "Text() us", "SetSel() us", "MarkSent() us",
                "Text() after edit");
    for (const int bytes : {1000, 16000, TMemo::Capacity}) {
        TMemo memo;
        memo.resize(689, 57);
        memo.show();
        memo.SetText(bench::TextOf(bytes, "x"));
        qsizetype sink = 0;
        const double text = MicrosPerCall(20000, [&](int) { sink += memo.Text().size(); });
        const double sel = MicrosPerCall(20000, [&](int i) {
            memo.SetSel(int((std::int64_t(i) * 7919) % bytes), 1);
            sink += memo.Text().size();
        });
        const double mark = MicrosPerCall(20000, [&](int i) {
            memo.MarkSent(int((std::int64_t(i) * 7919) % bytes), 1);
            sink += memo.Text().size();
        });
        const double rebuilt = MicrosPerCall(200, [&](int) {
            memo.AppendByte('y');
            sink += memo.Text().size();
        });
        std::printf("%8d %14.3f %14.3f %16.3f %18.1f\n", bytes, text, sel, mark, rebuilt);
        if (sink == 42) std::puts("");
    }
    return 0;
}
