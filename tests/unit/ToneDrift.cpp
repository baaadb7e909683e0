// Keeping the tones a fixed distance ahead of the sound server: the first
// correction takes up what the server buffered at its start, later ones
// follow a card clock that strays, in small steps, and none comes from
// late write requests.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/SinkDrift.h"

namespace {
using platform::linux_backend::SinkDrift;

constexpr std::uint32_t Rate = 48000;
constexpr std::int64_t RequestNs = 5'000'000; // a write request every 5 ms
constexpr std::int64_t HalfMs = Rate / 2000;
constexpr std::int64_t Buffered = -177; // the steady lead this server settles at

struct Outcome {
    std::vector<std::int64_t> corrections;
    double driftFrames = 0; // how far the card's clock has actually gone
    std::int64_t Total() const {
        std::int64_t t = 0;
        for (auto c : corrections)
            t += c;
        return t;
    }
};

// `ppm`: how much faster the card runs. Every seventh request comes late
// by up to 6 ms, and the first one finds the server's buffers still empty.
Outcome Simulate(double ppm, double seconds) {
    SinkDrift drift(Rate);
    Outcome out;
    const auto requests = std::int64_t(seconds * 1e9 / RequestNs);
    for (std::int64_t k = 0; k < requests; ++k) {
        const std::int64_t now = k * RequestNs;
        out.driftFrames = ppm * 1e-6 * Rate * double(now) / 1e9;
        std::int64_t ahead = Buffered + std::llround(out.driftFrames);
        if (k == 0) ahead = 0;
        if (k % 7 == 3) ahead -= (k * 37) % 288;
        drift.Observe(now, ahead);
        if (const std::int64_t c = drift.TakeCorrection()) out.corrections.push_back(c);
    }
    return out;
}

TEST(SinkDrift, AgreeingClocksMoveTheTonesOnceForTheStart) {
    const Outcome out = Simulate(0, 600);
    ASSERT_EQ(out.corrections.size(), 1u);
    EXPECT_EQ(out.corrections[0], Buffered);
}

TEST(SinkDrift, LaterCorrectionsFollowTheDriftInSmallSteps) {
    for (double ppm : {50.0, -50.0, 200.0, -200.0}) {
        const Outcome out = Simulate(ppm, 600);
        ASSERT_GT(out.corrections.size(), 1u) << ppm;
        // Up to a second behind the drift plus the half millisecond let pass.
        EXPECT_NEAR(double(out.Total()), Buffered + out.driftFrames,
                    std::abs(ppm) * 1e-6 * Rate * 2 + HalfMs)
            << ppm;
        EXPECT_NEAR(double(out.corrections[0]), Buffered, 20) << ppm;
        for (std::size_t i = 1; i < out.corrections.size(); ++i)
            EXPECT_LE(std::abs(out.corrections[i]), HalfMs + 20) << ppm;
    }
}

TEST(SinkDrift, NothingBeforeTheServerHasSettled) {
    SinkDrift drift(Rate);
    for (std::int64_t k = 0; k * RequestNs < 1'000'000'000; ++k) {
        drift.Observe(k * RequestNs, Buffered);
        EXPECT_EQ(drift.TakeCorrection(), 0) << k;
    }
}

TEST(SinkDrift, RestartForgetsTheOldOutput) {
    SinkDrift drift(Rate);
    for (std::int64_t k = 0; k < 1000; ++k)
        drift.Observe(k * RequestNs, Buffered);
    EXPECT_EQ(drift.TakeCorrection(), Buffered);
    drift.Restart();
    std::int64_t total = 0;
    for (std::int64_t k = 0; k < 1000; ++k) {
        drift.Observe(k * RequestNs, 300);
        total += drift.TakeCorrection();
    }
    EXPECT_EQ(total, 300);
}

} // namespace
