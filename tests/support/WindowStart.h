// A new window's state, taken once and put back on demand, so that one
// window can stand in for a new one input after input: building a window
// costs far more than keying a short text on the virtual clock.
#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QString>

#include "ui/TForm1.h"

namespace keyer_test {

class WindowStart {
  public:
    // `fresh` must be a window nothing has been done to yet.
    explicit WindowStart(const TForm1 &fresh);

    // Everything a send, a step, the reset or the timing buttons change, as
    // it was. The port is left alone: the keying paths never open it.
    void Restore(TForm1 &form) const;

  private:
    struct Panel {
        QString caption;
        QColor colour;
    };
    std::vector<Panel> panels_; // in findChildren order
    std::vector<QString> edits_;
    QByteArray memo1_;
    QByteArray memo2_;
    keyer::Keyer::TimingSettingsT timing_;
    keyer::Keyer::TelegramStateT telegram_;
    std::uint8_t curChar_;
    std::uint8_t curCode_;
    std::array<std::uint8_t, 8> classFlags_;
    std::array<char, 12> patternBuf_;
    std::uint8_t isDot_;
    std::uint8_t isDash_;
};

// The same state as text, one value a line, to compare two windows.
std::string Describe(const TForm1 &form);

} // namespace keyer_test
