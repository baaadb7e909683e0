// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/tools/RecordingTimeline.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace audio_tools {

std::size_t PutBackDroppedCycles(std::vector<float> &samples, std::vector<ArrivedCycle> &cycles,
                                 std::uint32_t rate) {
    const std::size_t n = cycles.size();
    if (n < 2) return 0;
    // The earliest placement over the next second of cycles is the
    // timeline's own: a late cycle rises alone, a lost one for good.
    std::vector<std::int64_t> floor(n);
    std::deque<std::size_t> lowest; // candidates from i on, latest-ending last
    // Runs backwards with a sliding minimum: the window is i up to end, and lowest holds indices
    // whose placements fall from front to back, so the back is the window's minimum.
    for (std::size_t i = n, end = n; i-- > 0;) {
        while (end > i + 1 && cycles[end - 1].before >= cycles[i].before + rate) {
            if (!lowest.empty() && lowest.back() == end - 1) lowest.pop_back();
            --end;
        }
        // A later candidate that is no lower than cycle i can never be the minimum again, as it
        // also leaves the window first.
        while (!lowest.empty() && cycles[lowest.front()].firstNs >= cycles[i].firstNs)
            lowest.pop_front();
        lowest.push_front(i);
        floor[i] = cycles[lowest.back()].firstNs;
    }
    // What is lost is whole cycles, each the usual cycle's worth.
    std::vector<std::size_t> sizes;
    for (std::size_t i = 1; i < n; ++i)
        sizes.push_back(cycles[i].before - cycles[i - 1].before);
    // The median keeps a few odd cycle sizes from setting the usual one.
    std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(sizes.size() / 2), sizes.end());
    const std::size_t cycle = std::max<std::size_t>(1, sizes[sizes.size() / 2]);
    // A rise of whole cycles from the timeline's level is a loss; any other
    // is a late cycle beside a loss, whose second the floor could not look
    // past.
    const double cycleNs = double(cycle) * 1e9 / rate;
    // At 48000 frames per second a cycle of 1024 lasts 21.33 ms and gets 3.2 ms of slack; one of
    // 128 lasts 2.67 ms and gets the 0.5 ms minimum.
    const double slackNs = std::max(500'000.0, 0.15 * cycleNs);
    std::int64_t level = floor[0];
    std::size_t added = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double rise = double(floor[i] - level);
        const double lost = std::round(rise / cycleNs);
        if (lost >= 1 && std::abs(rise - lost * cycleNs) <= slackNs) {
            const std::size_t frames = std::size_t(lost) * cycle;
            // before still counts frames as recorded, so the silence already inserted is added to
            // find the place in the grown vector.
            const std::size_t at = std::min(samples.size(), cycles[i].before + added);
            samples.insert(samples.begin() + std::ptrdiff_t(at), frames, 0.0f);
            added += frames;
            // Raising the level by the loss keeps the same rise from being counted again at the
            // next cycle.
            level += std::int64_t(lost * cycleNs);
        }
        cycles[i].before += added;
        cycles[i].firstNs -= std::int64_t(added) * 1'000'000'000 / rate;
    }
    return added;
}

std::optional<Clock> FitClock(const std::vector<HeardAt> &reads, std::uint32_t nominalRate) {
    constexpr double JumpNs = 5e6;
    // Where a read would place frame 0 at the nominal rate. It stays nearly constant while the
    // sink plays, so a step above 5 ms between reads marks a pause.
    const auto nominal = [&](std::size_t k) {
        return double(reads[k].atNs) - double(reads[k].frames) * 1e9 / nominalRate;
    };
    std::size_t from = 0, best = 0, bestEnd = 0, bestLength = 0;
    // i runs one past the last read so that the final stretch is closed and measured too.
    for (std::size_t i = 1; i <= reads.size(); ++i) {
        if (i < reads.size() && std::abs(nominal(i) - nominal(i - 1)) <= JumpNs) continue;
        if (reads[i - 1].frames - reads[from].frames >= bestLength) {
            bestLength = reads[i - 1].frames - reads[from].frames;
            best = from;
            bestEnd = i;
        }
        from = i;
    }
    if (bestEnd - best < 2) return std::nullopt;
    // Measuring from the stretch's first read keeps the sums small enough for doubles to hold the
    // nanoseconds.
    const double x0 = double(reads[best].frames), y0 = double(reads[best].atNs);
    std::vector<bool> kept(bestEnd - best, true);
    double a = 0, b = 1e9 / nominalRate;
    for (int pass = 0; pass < 2; ++pass) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t i = best; i < bestEnd; ++i) {
            if (!kept[i - best]) continue;
            const double x = double(reads[i].frames) - x0, y = double(reads[i].atNs) - y0;
            n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        const double d = n * sxx - sx * sx;
        // d is zero when every kept read has the same frame count, which gives no slope.
        if (n < 2 || d <= 0) return std::nullopt;
        b = (n * sxy - sx * sy) / d;
        a = (sy - b * sx) / n;
        std::vector<double> off;
        for (std::size_t i = best; i < bestEnd; ++i)
            off.push_back(
                std::abs(double(reads[i].atNs) - y0 - a - b * (double(reads[i].frames) - x0)));
        std::vector<double> sorted = off;
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2),
                         sorted.end());
        // Three times the usual stray, and never below 0.2 ms.
        const double limit = std::max(200'000.0, 3 * sorted[sorted.size() / 2]);
        for (std::size_t i = 0; i < off.size(); ++i)
            kept[i] = off[i] <= limit;
    }
    // b is nanoseconds per frame, so 20833.33 gives about 48000 frames per second. The line is
    // then carried back from the stretch's first read to frame 0.
    return Clock{1e9 / b, std::int64_t(y0 + a - b * x0)};
}

} // namespace audio_tools
