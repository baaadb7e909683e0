// The timeline as short steps a reader can compare at a glance:
// "tone 800 50", "sleep 50", "pump", "line 5", "Panel20 red", and a note as
// its text.
#pragma once

#include <string>
#include <vector>

#include "platform/testing/VirtualPlatform.h"

namespace keyer_test {

// One step per event; tone-off is left out (the tone step carries its
// length), other kinds fall back to their full text without the time.
std::vector<std::string> Steps(const std::vector<platform::testing::Event> &events);

} // namespace keyer_test
