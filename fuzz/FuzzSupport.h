// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: the toolkit started once, offscreen, a rule
// that stops the run when broken, and the input read a byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QByteArray>
#include <QEvent>

namespace fuzz {

// The memo and the window need a toolkit; it lives for the whole run.
inline void StartToolkit() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

// Handles what the widgets posted to themselves: nothing else runs the
// event loop, and events left waiting would pile up from input to input.
inline void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A broken rule is a finding: libFuzzer keeps the input that broke it.
inline void Require(bool holds, const std::string &rule) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", rule.c_str());
    std::abort();
}

// The input, read from the front; past its end every byte reads 0.
class Input {
  public:
    Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Everything not read yet, at most `most` bytes.
    QByteArray Rest(std::size_t most) {
        const std::size_t n = at_ < size_ ? std::min(size_ - at_, most) : 0;
        QByteArray rest(reinterpret_cast<const char *>(data_ + at_), qsizetype(n));
        at_ += n;
        return rest;
    }

  private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace fuzz
