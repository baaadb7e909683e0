// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Timeline.h"

#include <algorithm>

#include "platform/SerialDevice.h"
#include "ui/VclLook.h"

namespace keyer_test {

using platform::testing::Ev;
using platform::testing::Event;

namespace {

// Reduces recorded platform events to short strings and builds the lists that tests expect, so
// timelines compare as plain vectors. Select narrows the events by kind, Steps turns them into
// text through Step, and Join strings partial lists together. KeyedElement spells its steps the
// way Step does, so a change of wording in one has to be made in the other as well.
std::string ColourName(const QString &rgb) {
    const QColor c(rgb);
    if (c == vcl::clRed) return "red";
    if (c == vcl::clYellow) return "yellow";
    if (c == vcl::clPurple) return "purple";
    if (c == vcl::clAqua) return "aqua";
    return rgb.toStdString();
}

std::string LineName(std::int64_t code) {
    using platform::LineChange;
    using platform::testing::Recorded;
    // Events carry the line change as a number, so each change goes through Recorded before the
    // comparison; an unknown code keeps its number in the text.
    if (code == Recorded(LineChange::RaiseDtr)) return "DTR on";
    if (code == Recorded(LineChange::DropDtr)) return "DTR off";
    if (code == Recorded(LineChange::RaiseRts)) return "RTS on";
    if (code == Recorded(LineChange::DropRts)) return "RTS off";
    return "line " + std::to_string(code);
}

// What a and b hold depends on the kind: a is the frequency of a tone but the length of a sleep,
// while b is a tone's length, a line's code or a close's result.
std::string Step(const Event &e) {
    switch (e.kind) {
    case Ev::ToneOn: return "tone " + std::to_string(e.a) + ' ' + platform::testing::MsText(e.b);
    case Ev::Sleep: return "sleep " + platform::testing::MsText(e.a);
    case Ev::Pump: return "pump";
    case Ev::Open:
        return "open " + e.text.toStdString() + (e.a == platform::NoPort ? " fails" : "");
    case Ev::GetState: return "get state";
    case Ev::SetState: return "set state";
    case Ev::Purge: return "purge " + std::to_string(e.b);
    case Ev::Line: return LineName(e.b);
    case Ev::Close: return e.b == 1 ? "close" : "close fails";
    case Ev::Colour: return e.text.toStdString() + ' ' + ColourName(e.caption);
    case Ev::Note: return e.text.toStdString();
    default: {
        // The full text starts with the time, which is cut off up to the first space. Without a
        // space, find gives npos, npos + 1 wraps to 0, and the whole text stays.
        const std::string full = platform::testing::ToString(e);
        return full.substr(full.find(' ') + 1);
    }
    }
}

} // namespace

StepList Steps(const std::vector<Event> &events) {
    StepList out;
    for (const Event &e : events) {
        if (e.kind != Ev::ToneOff) out.push_back(Step(e));
    }
    return out;
}

StepList Join(std::initializer_list<StepList> parts) {
    StepList all;
    for (const StepList &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<Event> Select(const std::vector<Event> &events, std::initializer_list<Ev> kinds) {
    std::vector<Event> out;
    for (const Event &e : events) {
        if (kinds.size() == 0 || std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end())
            out.push_back(e);
    }
    return out;
}

int Count(const std::vector<Event> &events, Ev kind) {
    int n = 0;
    for (const Event &e : events)
        n += e.kind == kind;
    return n;
}

StepList KeyedElement(int hz, int length, int gap, bool portOpen) {
    const std::string tone = "tone " + std::to_string(hz) + ' ' + std::to_string(length);
    StepList element = {tone, "pump", "sleep " + std::to_string(gap), "pump"};
    if (!portOpen) return element;
    // With the port open an element takes 5 + 6 + 5 + 2 = 18 steps instead of 4. The lines drop
    // before the single pump that follows the tone.
    return Join({{"Panel20 red", "pump", "Panel23 red", "Panel26 red", "pump"},
                 {"DTR on", "RTS on", tone, "DTR off", "RTS off", "pump"},
                 {"Panel20 yellow", "pump", "Panel23 yellow", "Panel26 yellow", "pump"},
                 {"sleep " + std::to_string(gap), "pump"}});
}

} // namespace keyer_test
