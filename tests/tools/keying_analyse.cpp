// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes what was keyed on the key lines (the preloaded line log) and in
// the sound (a recording of the sink) back into codes, and checks them
// against what the sender asked for (keying_plan's output):
//   keying_analyse [--figures] [--hz HZ] [--stretches LOG] PLAN LINE-LOG [RECORDING]
// RECORDING holds mono 32-bit float samples at 48 kHz and RECORDING.start
// the monotonic time of its first frame (sink_record writes both); a card
// of its own clock (pipe_card) also writes RECORDING.rate, its frames per
// second of the monotonic clock. Exits 1
// when DTR, RTS or the sound carry other codes than asked, or when the
// log leaves a line raised. A program that was held up long enough
// stretches a pause, and says so in its "keyer.timing" log: with
// --stretches, the codes are read with those pauses as asked (a stretch
// the program did not own to still fails). --figures also prints how far
// the timing strays, each figure beside its goal; figures never fail the
// run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "tests/tools/KeyedElements.h"
#include "tests/tools/SinkRecorder.h"
#include "tests/tools/ToneAnalysis.h"

namespace {
using audio_tools::Heard;
using audio_tools::Plan;

struct Stats {
    double mean = 0, p99 = 0, max = 0; // mean signed; p99 and max of the size
    std::size_t n = 0;
};
Stats Of(const std::vector<double> &v) {
    Stats s;
    s.n = v.size();
    if (v.empty()) return s;
    s.mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    std::vector<double> size(v.size());
    std::transform(v.begin(), v.end(), size.begin(), [](double x) { return std::abs(x); });
    std::sort(size.begin(), size.end());
    s.p99 = size[std::size_t(std::ceil(0.99 * double(size.size()))) - 1];
    s.max = size.back();
    return s;
}

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Each element's length and each gap against the plan (same counts).
void Errors(const std::vector<Heard> &got, const Plan &plan, std::vector<double> &length,
            std::vector<double> &gap) {
    for (std::size_t k = 0; k < got.size(); ++k) {
        length.push_back(got[k].LengthMs() - plan.elements[k].toneMs);
        if (k + 1 < got.size())
            gap.push_back(got[k + 1].startMs - got[k].endMs - plan.elements[k].gapMs);
    }
}

double NominalMs(const Plan &plan) {
    double ms = 0;
    for (const auto &e : plan.elements)
        ms += e.toneMs + e.gapMs;
    return plan.elements.empty() ? 0 : ms - plan.elements.back().gapMs;
}

void Row(const char *what, const std::string &value, const char *goal) {
    std::printf("  %-50s %-22s goal %s\n", what, value.c_str(), goal);
}
std::string Ms(const char *format, double a, double b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

struct Decoded {
    const char *name;
    std::vector<Heard> elements;
    double originMs = 0; // where the elements' clock starts on the monotonic one
    bool matches = false;
    // One element for each asked: the timing can be set against the plan
    // even where a stray length reads as the other element or silence.
    bool paired = false;
};
} // namespace

int main(int argc, char *argv[]) {
    bool figures = false;
    double hz = 800;
    std::vector<std::string> files;
    std::vector<audio_tools::Stretch> stretches;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--figures")) {
            figures = true;
        } else if (!std::strcmp(argv[i], "--hz") && i + 1 < argc) {
            hz = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--stretches") && i + 1 < argc) {
            std::ifstream log(argv[++i]);
            stretches = audio_tools::ReadStretches(log);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() < 2 || files.size() > 3) {
        std::fprintf(stderr,
                     "usage: keying_analyse [--figures] [--hz HZ] [--stretches LOG] PLAN LINE-LOG "
                     "[RECORDING]\n");
        return 2;
    }
    std::ifstream planFile(files[0]), logFile(files[1]);
    const Plan plan = audio_tools::ReadPlan(planFile);
    const auto log = audio_tools::ReadLineLog(logFile);
    const std::string asked = audio_tools::Codes(plan);
    std::printf("asked: %s\n", asked.c_str());

    std::vector<Decoded> decoded = {
        {"DTR", audio_tools::KeyDowns(log, audio_tools::Line::Dtr)},
        {"RTS", audio_tools::KeyDowns(log, audio_tools::Line::Rts)},
    };
    // Silence this short is no gap a sender asks for but a hole in a tone.
    const double holeMs = plan.timing.element / 2;
    std::vector<double> holes;
    double firstFrameMs = 0;
    if (files.size() == 3) {
        const auto samples = audio_tools::ReadRawFloat(files[2]);
        std::ifstream start(files[2] + ".start");
        std::int64_t ns = 0;
        start >> ns;
        firstFrameMs = double(ns) / 1e6;
        auto tones = audio_tools::FindTones(samples, audio_tools::RecordingRate(files[2]), hz);
        // The end-of-send box opens once the last tone has been heard and
        // the lines have dropped, with the desktop's event sound: a sound
        // that begins after the lines' last drop and an element's gap is
        // that, not keying. A tone keyed there would have keyed the lines
        // too.
        // The sound may lag the lines (by two of PipeWire's cycles, 340 ms
        // at 8192 frames): the last tone then begins after their last drop,
        // as late as the first began after their first raise.
        const auto &dtr = decoded.front().elements;
        if (!dtr.empty()) {
            const double lag =
                tones.empty()
                    ? 0
                    : std::max(0.0, tones.front().startMs + firstFrameMs - dtr.front().startMs);
            const double after = dtr.back().endMs + lag + plan.timing.element - firstFrameMs;
            std::erase_if(tones, [after](const Heard &t) { return t.startMs > after; });
        }
        holes = audio_tools::JoinHoles(tones, holeMs);
        decoded.push_back({"sound", tones, firstFrameMs});
    }
    if (!stretches.empty()) {
        double ms = 0;
        for (const auto &s : stretches)
            ms += s.byMs;
        std::printf("the program stretched %zu pauses, %.3f ms in all; read as asked\n",
                    stretches.size(), ms);
    }
    bool ok = true;
    for (Decoded &d : decoded) {
        const std::string codes = audio_tools::Codes(
            audio_tools::Unstretched(d.elements, stretches, d.originMs, plan.timing.dot / 2),
            plan.timing);
        d.paired = d.elements.size() == plan.elements.size();
        d.matches = d.paired && codes == asked;
        ok = ok && d.matches;
        std::printf("%s %s: %s\n", d.matches ? "ok" : "FAIL", d.name, codes.c_str());
    }
    const bool down = audio_tools::EndsDown(log);
    ok = ok && down;
    std::printf("%s lines at the end of the log: %s\n", down ? "ok" : "FAIL",
                down ? "down" : "raised");
    if (!figures) return ok ? 0 : 1;

    std::printf("figures (mean is signed; p99 and max are of the size):\n");
    const auto unpaired = [&](const Decoded &d) {
        std::printf("  %s: %zu elements for %zu asked, not set against them\n", d.name,
                    d.elements.size(), plan.elements.size());
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const Decoded &d = decoded[i];
        if (!d.paired) {
            unpaired(d);
            continue;
        }
        std::vector<double> length, gap;
        Errors(d.elements, plan, length, gap);
        const Stats l = Of(length), g = Of(gap);
        Row((std::string(d.name) + " key-down minus the tone asked, mean / p99").c_str(),
            Ms("%+.3f / %.3f ms", l.mean, l.p99), "p99 <= 0.3 ms");
        Row((std::string(d.name) + " key-up gap minus the pause asked, mean / p99").c_str(),
            Ms("%+.3f / %.3f ms", g.mean, g.p99), "p99 <= 0.3 ms");
    }
    const Decoded &dtr = decoded[0], &rts = decoded[1];
    if (dtr.paired && rts.paired) {
        std::vector<double> skew;
        for (std::size_t k = 0; k < dtr.elements.size(); ++k) {
            skew.push_back(rts.elements[k].startMs - dtr.elements[k].startMs);
            skew.push_back(rts.elements[k].endMs - dtr.elements[k].endMs);
        }
        const Stats s = Of(skew);
        Row("RTS behind DTR at each edge, p99 / max", Ms("%.3f / %.3f ms", s.p99, s.max),
            "p99 <= 0.2 ms");
    }
    if (dtr.paired && !dtr.elements.empty()) {
        const double on = dtr.elements.back().endMs - dtr.elements.front().startMs;
        const double nominal = NominalMs(plan);
        Row("whole text on DTR against nominal", Ms("%+.3f %%", 100 * (on - nominal) / nominal),
            "within 0.05 %");
    }
    if (decoded.size() == 3) {
        // Every tone is set against its element: a hole longer than a gap
        // is joined here too (the codes above are those heard).
        Decoded sound = decoded[2];
        const auto longer = audio_tools::JoinToPlan(sound.elements, plan);
        holes.insert(holes.end(), longer.begin(), longer.end());
        sound.paired = sound.elements.size() == plan.elements.size();
        if (!sound.paired) unpaired(sound);
        // Telling even where the sound cannot be set against the plan.
        int astray = 0;
        for (const Heard &t : sound.elements)
            if (std::abs(t.LengthMs() - plan.timing.dot) > 1 &&
                std::abs(t.LengthMs() - plan.timing.dash) > 1)
                ++astray;
        Row("tones missing / neither a dot nor a dash (1 ms)",
            Ms("%.0f / %.0f", double(plan.elements.size()) - double(sound.elements.size()), astray),
            "none");
        if (sound.paired) {
            std::vector<double> length, gap;
            Errors(sound.elements, plan, length, gap);
            const Stats l = Of(length), g = Of(gap);
            Row("sound gaps minus the pause asked, mean / p99",
                Ms("%+.3f / %.3f ms", g.mean, g.p99), "p99 <= 0.3 ms");
            Row("tone lengths minus asked, mean / p99", Ms("%+.3f / %.3f ms", l.mean, l.p99),
                "p99 <= 0.05 ms");
        }
        if (sound.paired && dtr.paired) {
            std::vector<double> offset;
            for (std::size_t k = 0; k < dtr.elements.size(); ++k)
                offset.push_back(sound.elements[k].startMs + firstFrameMs -
                                 dtr.elements[k].startMs);
            const double median = Median(offset);
            std::vector<double> drift;
            drift.reserve(offset.size());
            for (double x : offset)
                drift.push_back(x - median);
            Row("sound onset behind DTR, median", Ms("%+.3f ms", median), "start together");
            Row("sound onset drift (offset - median), p99", Ms("%.3f ms", Of(drift).p99),
                "p99 <= 0.5 ms");
        }
        const double longest = holes.empty() ? 0 : *std::max_element(holes.begin(), holes.end());
        Row("tones split by a hole, longest hole",
            Ms("%.0f, %.1f ms", double(holes.size()), longest), "none");
    }
    return ok ? 0 : 1;
}
