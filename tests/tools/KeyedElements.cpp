// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/tools/KeyedElements.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <string>

namespace audio_tools {

void WritePlan(std::FILE *out, const Plan &plan) {
    const Timing &t = plan.timing;
    std::fprintf(out, "timing %g %g %g %g %g\n", t.dot, t.dash, t.element, t.character, t.word);
    for (const auto &e : plan.elements)
        std::fprintf(out, "tone %g %g\n", e.toneMs, e.gapMs);
}

// Goes word by word, not line by line: unknown words are passed over, and a later timing record
// replaces an earlier one.
Plan ReadPlan(std::istream &in) {
    Plan plan{};
    std::string word;
    while (in >> word) {
        if (word == "timing") {
            Timing &t = plan.timing;
            in >> t.dot >> t.dash >> t.element >> t.character >> t.word;
        } else if (word == "tone") {
            Plan::Element e{};
            in >> e.toneMs >> e.gapMs;
            plan.elements.push_back(e);
        }
    }
    return plan;
}

std::vector<LineChange> ReadLineLog(std::istream &in) {
    std::vector<LineChange> log;
    LineChange c{};
    int dtr = 0, rts = 0;
    // Read as integers, so that any non-zero number counts as raised. The first incomplete record
    // ends the log and is dropped.
    while (in >> c.atNs >> dtr >> rts) {
        c.dtr = dtr != 0;
        c.rts = rts != 0;
        log.push_back(c);
    }
    return log;
}

std::vector<Heard> KeyDowns(const std::vector<LineChange> &log, Line line) {
    std::vector<Heard> spans;
    bool raised = false;
    double since = 0;
    for (const LineChange &c : log) {
        const bool now = line == Line::Dtr ? c.dtr : c.rts;
        const double ms = double(c.atNs) / 1e6;
        // A record may change only the other line, so spans follow this line's own edges: up at 10
        // ms, still up in a record at 30 and down at 60 is one span, 10 to 60.
        if (now && !raised) since = ms;
        if (!now && raised) spans.push_back({since, ms});
        raised = now;
    }
    if (raised) spans.push_back({since, double(log.back().atNs) / 1e6});
    return spans;
}

bool EndsDown(const std::vector<LineChange> &log) {
    return log.empty() || (!log.back().dtr && !log.back().rts);
}

std::vector<double> JoinHoles(std::vector<Heard> &tones, double holeMs) {
    std::vector<double> joined;
    std::vector<Heard> whole;
    for (const Heard &t : tones) {
        // Measured from the end of the tone as joined so far, so several holes in a row close into
        // one tone. With holeMs 10, tones 0-20, 23-50 and 100-150 become 0-50 and 100-150, and 3
        // is returned; a silence of exactly 10 would stay a gap.
        if (!whole.empty() && t.startMs - whole.back().endMs < holeMs) {
            joined.push_back(t.startMs - whole.back().endMs);
            whole.back().endMs = t.endMs;
        } else {
            whole.push_back(t);
        }
    }
    tones = std::move(whole);
    return joined;
}

std::vector<double> JoinToPlan(std::vector<Heard> &tones, const Plan &plan) {
    const std::size_t n = plan.elements.size(), m = tones.size();
    if (n == 0 || m <= n) return {};
    // cost[i][j]: the least error of the first i elements made of the first
    // j tones; from[i][j]: where element i's run of tones starts.
    constexpr double None = 1e300;
    std::vector<std::vector<double>> cost(n + 1, std::vector<double>(m + 1, None));
    std::vector<std::vector<std::size_t>> from(n + 1, std::vector<std::size_t>(m + 1, 0));
    cost[0][0] = 0;
    // Each element takes at least one tone, so the first i end at tone i or later and leave n - i
    // for the rest. Asked for 50 and 150 ms, tones 0-50, 100-160 and 175-250 split after the first
    // with no error, against 185 for a split after the second.
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = i; j <= m - (n - i); ++j)
            for (std::size_t s = i - 1; s < j; ++s) {
                // Row 0 is reachable only at cost[0][0], so the first element has to start at the
                // first tone.
                if (cost[i - 1][s] >= None) continue;
                const double span = tones[j - 1].endMs - tones[s].startMs;
                const double c = cost[i - 1][s] + std::abs(span - plan.elements[i - 1].toneMs);
                if (c < cost[i][j]) cost[i][j] = c, from[i][j] = s;
            }
    std::vector<Heard> whole(n);
    std::vector<double> joined;
    // Walks back from the last tone; j must be taken from row i before i drops. The silences
    // therefore come out last element first.
    for (std::size_t i = n, j = m; i > 0; j = from[i][j], --i) {
        const std::size_t s = from[i][j];
        whole[i - 1] = {tones[s].startMs, tones[j - 1].endMs};
        for (std::size_t k = s + 1; k < j; ++k)
            joined.push_back(tones[k].startMs - tones[k - 1].endMs);
    }
    tones = std::move(whole);
    return joined;
}

std::vector<Stretch> ReadStretches(std::istream &in) {
    static constexpr char Said[] = "a pause stretched by ";
    std::vector<Stretch> stretches;
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find(Said);
        if (at == std::string::npos) continue;
        double by = 0;
        long long ns = 0;
        if (std::sscanf(line.c_str() + at + std::strlen(Said), "%lf ms at %lld ns", &by, &ns) == 2)
            stretches.push_back({double(ns) / 1e6, by});
    }
    return stretches;
}

std::vector<Heard> Unstretched(std::vector<Heard> elements, const std::vector<Stretch> &stretches,
                               double originMs, double edgeMs) {
    // Last gap first: moving element k and those after it leaves the earlier gaps where they were
    // heard, so the logged moments still fit them. An element after gaps stretched by 5 and 3 ms
    // moves back 8 in all.
    for (std::size_t k = elements.size(); k-- > 1;) {
        double by = 0;
        for (const Stretch &s : stretches) {
            const double at = s.atMs - originMs;
            if (at >= elements[k - 1].endMs - edgeMs && at <= elements[k].startMs + edgeMs)
                by += s.byMs;
        }
        for (std::size_t later = k; later < elements.size(); ++later) {
            elements[later].startMs -= by;
            elements[later].endMs -= by;
        }
    }
    return elements;
}

namespace {
std::string CodesOf(const std::vector<Plan::Element> &elements, const Timing &t) {
    std::string codes;
    // With lengths of 50, 150, 50, 100 and 200 ms, a tone is a dash from 100 ms, and a gap ends a
    // character from 75 and a word from 150.
    const double dashFrom = (t.dot + t.dash) / 2;
    const double characterFrom = (t.element + t.character) / 2;
    const double wordFrom = (t.character + t.word) / 2;
    for (std::size_t k = 0; k < elements.size(); ++k) {
        codes += elements[k].toneMs < dashFrom ? '.' : '-';
        if (k + 1 == elements.size()) break;
        const double gap = elements[k].gapMs;
        if (gap >= wordFrom)
            codes += " / ";
        else if (gap >= characterFrom)
            codes += ' ';
    }
    return codes;
}
} // namespace

std::string Codes(const std::vector<Heard> &elements, const Timing &timing) {
    std::vector<Plan::Element> asPlan;
    for (std::size_t k = 0; k < elements.size(); ++k) {
        // The last element has no next one to measure to; its 0 is not read, as CodesOf stops
        // before the last gap.
        const double gap =
            k + 1 < elements.size() ? elements[k + 1].startMs - elements[k].endMs : 0;
        asPlan.push_back({elements[k].LengthMs(), gap});
    }
    return CodesOf(asPlan, timing);
}

std::string Codes(const Plan &plan) { return CodesOf(plan.elements, plan.timing); }

} // namespace audio_tools
