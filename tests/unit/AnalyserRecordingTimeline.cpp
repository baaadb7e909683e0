// SPDX-License-Identifier: GPL-3.0-or-later
// The sink recorder's timeline: cycles PipeWire's server failed to hand on
// go back in as silence, so that every later frame keeps its moment; and a
// card's own rate comes out of PulseAudio's latency reports.
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/RecordingTimeline.h"

namespace {
using audio_tools::ArrivedCycle;
using audio_tools::HeardAt;

constexpr std::uint32_t Rate = 48000;
constexpr std::int64_t T0 = 5'000'000'000;

struct Lossy {
    const char *name;
    std::size_t cycle;             // frames a cycle
    std::set<std::size_t> dropped; // cycles never handed on
    std::set<std::size_t> late;    // cycles handed on 4 ms late
};

// Three seconds of cycles, each frame holding its cycle's number plus one,
// arriving 0.1 to 0.4 ms after the cycle began (a fixed pseudo-random
// spread), as the recorder would have taken them.
void Record(const Lossy &c, std::vector<float> &samples, std::vector<ArrivedCycle> &cycles) {
    const std::size_t count = 3 * Rate / c.cycle;
    unsigned noise = 12345;
    for (std::size_t k = 0; k < count; ++k) {
        noise = noise * 1103515245 + 12345;
        if (c.dropped.count(k)) continue;
        const std::int64_t began = T0 + std::int64_t(k * c.cycle) * 1'000'000'000 / Rate;
        std::int64_t arrived = began + 100'000 + std::int64_t(noise % 300'000);
        if (c.late.count(k)) arrived += 4'000'000;
        cycles.push_back(
            {samples.size(), arrived - std::int64_t(samples.size()) * 1'000'000'000 / Rate});
        samples.insert(samples.end(), c.cycle, float(k + 1));
    }
}

TEST(RecordingTimeline, LostCyclesGoBackAsSilenceAndLateOnesMoveNothing) {
    const Lossy cases[] = {
        {"nothing lost", 1024, {}, {}},
        {"late cycles alone", 1024, {}, {20, 21, 90}},
        {"one cycle lost", 1024, {70}, {}},
        {"two in a row lost, late ones beside", 256, {300, 301}, {299, 302, 400}},
        {"lost early and late", 8192 / 8, {3, 130}, {}},
    };
    for (const Lossy &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples;
        std::vector<ArrivedCycle> cycles;
        Record(c, samples, cycles);
        const std::size_t put = audio_tools::PutBackDroppedCycles(samples, cycles, Rate);
        EXPECT_EQ(put, c.dropped.size() * c.cycle);
        // Every frame sits where its cycle played it; the lost are silence.
        for (std::size_t k = 0; k * c.cycle < samples.size(); ++k)
            ASSERT_EQ(samples[k * c.cycle], c.dropped.count(k) ? 0.0f : float(k + 1))
                << "cycle " << k;
        // And every cycle now places frame 0 alike (but for a late one).
        for (std::size_t i = 0; i < cycles.size(); ++i) {
            const auto k = std::size_t(samples[cycles[i].before]) - 1;
            if (c.late.count(k)) continue;
            EXPECT_NEAR(double(cycles[i].firstNs - T0), 250'000, 150'001) << "cycle " << k;
        }
    }
}

struct Drifting {
    const char *name;
    double ppm;
    double strayEvery; // every so many reads one comes 3 ms late (0: none)
    bool pause;        // the sink stops for 0.5 s after its first 2 s
};

TEST(RecordingTimeline, CardClockFromLatencyReports) {
    const Drifting cases[] = {
        {"200 ppm fast", 200, 0, false},
        {"200 ppm slow", -200, 0, false},
        {"on time, busy moments", 0, 7, false},
        {"fast, a pause first", 200, 11, true},
    };
    for (const Drifting &c : cases) {
        SCOPED_TRACE(c.name);
        const double rate = Rate * (1 + c.ppm / 1e6);
        std::vector<HeardAt> reads;
        unsigned noise = 777;
        // Reads of 50 ms over 60 s, each heard within 0.05 ms of its moment.
        const std::int64_t resumed = c.pause ? 500'000'000 : 0;
        for (std::size_t r = 1; r <= 1200; ++r) {
            noise = noise * 1103515245 + 12345;
            const std::size_t frames = r * Rate / 20;
            double at = double(T0) + double(frames) * 1e9 / rate + double(noise % 100'000) - 50'000;
            if (c.pause && frames > 2 * Rate) at += double(resumed);
            if (c.strayEvery > 0 && std::fmod(double(r), c.strayEvery) == 0) at += 3e6;
            reads.push_back({frames, std::int64_t(at)});
        }
        const auto clock = audio_tools::FitClock(reads, Rate);
        ASSERT_TRUE(clock.has_value());
        EXPECT_NEAR((clock->rate / Rate - 1) * 1e6, c.ppm, 2) << "ppm";
        // Frame 0 as the longest stretch places it.
        EXPECT_NEAR(double(clock->firstNs - T0 - resumed), 0, 100'000);
    }
    EXPECT_FALSE(audio_tools::FitClock({{4800, T0}}, Rate).has_value());
}

} // namespace
