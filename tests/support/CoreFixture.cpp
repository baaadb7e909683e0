// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/CoreFixture.h"

namespace keyer_test {

using platform::testing::Ev;

namespace {

// Turns what the keyer shows on its view into text notes in the virtual platform's timeline, so a
// test can compare displays with tones, lines and pumps in one ordered list. The NotingView
// overrides format their arguments and pass them to Note. HoldCom1 gives the keyer a port in a
// chosen state and clears the timeline, so it has to run before the steps under test. StepsOf
// reads the timeline back as short steps, and CoreElement builds the list they are compared with.
std::string Hex(std::uint8_t c) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[c >> 4], digits[c & 15]};
}

// Repeats leaves the switch and shares the final return, so a value outside the enumeration also
// gets a name.
const char *CountName(keyer::Count which) {
    switch (which) {
    case keyer::Count::Length: return "length";
    case keyer::Count::Remaining: return "remaining";
    case keyer::Count::Repeats: break;
    }
    return "repeats";
}

const char *TimingName(keyer::Timing which) {
    switch (which) {
    case keyer::Timing::DotLen: return "dot";
    case keyer::Timing::CodeGap: return "code gap";
    case keyer::Timing::WordGap: return "word gap";
    case keyer::Timing::TextGap: break;
    }
    return "text gap";
}

} // namespace

void NotingView::Note(const std::string &what) { vp_.note(QString::fromStdString(what)); }

void NotingView::MarkSent(int start, int length) {
    Note("mark " + std::to_string(start) + ' ' + std::to_string(length));
}
void NotingView::ShowPattern(const QString &shown) {
    pattern = shown;
    Note("pattern " + shown.toStdString());
}
void NotingView::ShowCharacter(std::uint8_t c) { Note("character " + Hex(c)); }
void NotingView::Echo(std::uint8_t c) { Note("echo " + Hex(c)); }
void NotingView::ClearEcho() { Note("echo cleared"); }
void NotingView::ShowCount(keyer::Count which, std::uint16_t value) {
    Note(std::string(CountName(which)) + ' ' + std::to_string(value));
}
void NotingView::ShowBusy(bool busy) { Note(busy ? "busy" : "idle"); }
void NotingView::ShowTiming(keyer::Timing which, std::uint16_t value) {
    Note(std::string(TimingName(which)) + ' ' + std::to_string(value));
}
void NotingView::ShowLine(keyer::Line line, bool raised) {
    Note(std::string("show ") + (line == keyer::Line::Dtr ? "DTR" : "RTS") +
         (raised ? " on" : " off"));
}
void NotingView::ShowPortClosed() { Note("port shown closed"); }
void NotingView::ShowPortStatus(const QString &shown) { Note("status " + shown.toStdString()); }
void NotingView::Tell(const QString &shown, const QString &caption, platform::BoxIcon) {
    Note("tell " + shown.toStdString() + " | " + caption.toStdString());
}

void HoldCom1(platform::testing::VirtualPlatform &vp, keyer::Keyer &keyer,
              keyer::PortState portOpen) {
    keyer::ComPort &port = keyer.port();
    // Restore takes a whole value set, so this starts from the current one and changes just the
    // handle and the state.
    keyer::ComPort::Values held = port.values();
    // The old handle is closed before the next line overwrites it.
    if (held.PortHandle != platform::NoPortYet) vp.Close(held.PortHandle);
    held.PortHandle = vp.Open("COM1");
    held.PortOpen = portOpen;
    port.Restore(held);
    // Cleared last, so the close and open above do not show up among a test's steps.
    vp.clearTimeline();
}

void CoreFixture::HoldCom1(keyer::PortState portOpen) { keyer_test::HoldCom1(vp, keyer, portOpen); }

StepList CoreFixture::StepsOf(std::initializer_list<Ev> kinds) const {
    return Steps(Select(vp.timeline(), kinds));
}

StepList CoreElement(int hz, int length, int gap, bool portOpen) {
    const std::string tone = "tone " + std::to_string(hz) + ' ' + std::to_string(length);
    StepList element = {tone, "pump", "sleep " + std::to_string(gap), "pump"};
    // CoreElement(800, 50, 50, false) gives "tone 800 50", "pump", "sleep 50", "pump"; with the
    // port open the same element takes 16 steps.
    if (!portOpen) return element;
    return Join({{"show DTR on", "pump", "show RTS on", "pump"},
                 {"DTR on", "RTS on", tone, "DTR off", "RTS off", "pump"},
                 {"show DTR off", "pump", "show RTS off", "pump"},
                 {"sleep " + std::to_string(gap), "pump"}});
}

} // namespace keyer_test
