// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/tools/ServerLog.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

namespace audio_tools {

// Goes through the log once, holding at most one unfinished cycle of the sink open. Whether it
// counts is known only after the client lines that follow it, so the next unfinished cycle of any
// driver, or the end of the log, settles it.
std::vector<double> SinkXrunsNs(std::istream &log) {
    static constexpr const char *Recorders[] = {"keying recorder", "parecord", "pw-record"};
    static constexpr char TooSlow[] = " client too slow!";
    std::vector<double> xruns;
    std::optional<double> open;
    bool others = false, named = false;
    const auto close = [&] {
        if (open && (others || !named)) xruns.push_back(*open * 1e9);
        open.reset();
    };
    std::string line;
    while (std::getline(log, line)) {
        double seconds = 0;
        if (std::sscanf(line.c_str(), "[%*c][%lf]", &seconds) != 1) continue;
        if (line.find("graph not finished") != std::string::npos) {
            // Comes before the flags are reset, as it judges the earlier cycle by them.
            close();
            // Another driver's cycle leaves nothing open, so the slow clients listed under it are
            // passed over.
            if (line.find("(keyer-") != std::string::npos) open = seconds;
            others = named = false;
            continue;
        }
        // The clients too slow for a cycle are listed right after it.
        const auto slow = line.find(TooSlow);
        if (!open || slow == std::string::npos) continue;
        // The last dash ends the name, so "(pw-record-57)" gives "pw-record".
        const auto from = line.rfind('(', slow), dash = line.rfind('-', slow);
        if (from == std::string::npos || dash == std::string::npos || dash < from) continue;
        const std::string name = line.substr(from + 1, dash - from - 1);
        named = true;
        others = others || std::none_of(std::begin(Recorders), std::end(Recorders),
                                        [&](const char *r) { return name == r; });
    }
    close();
    return xruns;
}

} // namespace audio_tools
