// SPDX-License-Identifier: GPL-3.0-or-later
// What PipeWire's own log says of the test sink's graph: the cycles it did
// not finish in time (its xruns), which leave a hole in the sound.
#pragma once

#include <istream>
#include <vector>

namespace audio_tools {

// The moments, in ns of the raw monotonic clock the log is stamped with,
// at which the graph driven by the sink "keyer" did not finish a cycle for
// a client that plays into it. A cycle only the recorders were too slow
// for (the log names each client too slow) left the sink's sound whole:
// the hole is in a recording, and its recorder says what it missed. A
// cycle whose log names no client counts: the graph itself was late.
std::vector<double> SinkXrunsNs(std::istream &log);

} // namespace audio_tools
