#include "tests/support/Timeline.h"

#include "ui/VclLook.h"

namespace keyer_test {

using platform::testing::Ev;
using platform::testing::Event;

namespace {

std::string ColourName(const QString &rgb) {
    const QColor c(rgb);
    if (c == vcl::clRed) return "red";
    if (c == vcl::clYellow) return "yellow";
    if (c == vcl::clPurple) return "purple";
    if (c == vcl::clAqua) return "aqua";
    return rgb.toStdString();
}

std::string Step(const Event &e) {
    switch (e.kind) {
    case Ev::ToneOn: return "tone " + std::to_string(e.a) + ' ' + std::to_string(e.b);
    case Ev::Sleep: return "sleep " + std::to_string(e.a);
    case Ev::Pump: return "pump";
    case Ev::Line: return "line " + std::to_string(e.b);
    case Ev::Colour: return e.text.toStdString() + ' ' + ColourName(e.caption);
    case Ev::Note: return e.text.toStdString();
    default: {
        const std::string full = platform::testing::ToString(e);
        return full.substr(full.find(' ') + 1);
    }
    }
}

} // namespace

std::vector<std::string> Steps(const std::vector<Event> &events) {
    std::vector<std::string> out;
    for (const Event &e : events) {
        if (e.kind != Ev::ToneOff) out.push_back(Step(e));
    }
    return out;
}

} // namespace keyer_test
