// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline as short steps a reader can compare at a glance:
// "tone 800 50", "sleep 50", "pump", "DTR on", "Panel20 red", and a note as
// its text. The port's calls name no handle: which handle the window used
// is checked against the window (FormFixture::HandlesCalled).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/testing/VirtualPlatform.h"

namespace keyer_test {

using StepList = std::vector<std::string>;

// One step per event; tone-off is left out (the tone step carries its
// length), other kinds fall back to their full text without the time.
StepList Steps(const std::vector<platform::testing::Event> &events);

// The parts one after another.
StepList Join(std::initializer_list<StepList> parts);

// The events of the given kinds, in order (all of them when none is given).
std::vector<platform::testing::Event> Select(const std::vector<platform::testing::Event> &events,
                                             std::initializer_list<platform::testing::Ev> kinds);

// How many events of `kind` there are.
int Count(const std::vector<platform::testing::Event> &events, platform::testing::Ev kind);

// One keyed element: with COM1 open, the DTR then the RTS indicators turn
// red (each pumped), the tone sounds with DTR then RTS raised around it,
// and the indicators turn yellow (each pumped); without it the tone sounds
// alone. Then the element gap, pumped.
StepList KeyedElement(int hz, int length, int gap, bool portOpen);

} // namespace keyer_test
