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
constexpr std::int64_t Request = 240;   // frames written at each request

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
        drift.Observe(now, ahead, ahead + Request);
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
    for (std::int64_t k = 0; k * RequestNs < 2'000'000'000; ++k) {
        drift.Observe(k * RequestNs, Buffered, Buffered + Request);
        EXPECT_EQ(drift.TakeCorrection(), 0) << k;
        EXPECT_FALSE(drift.Settled()) << k;
    }
    drift.Observe(2'000'000'000, Buffered, Buffered + Request);
    EXPECT_TRUE(drift.Settled());
    EXPECT_EQ(drift.TakeCorrection(), Buffered);
}

TEST(SinkDrift, ReachCoversTheLargestWriteOnceSettled) {
    SinkDrift drift(Rate);
    std::int64_t now = 0;
    const auto observe = [&](std::int64_t before, std::int64_t written) {
        drift.Observe(now, before, before + written);
        now += RequestNs;
    };
    // While the server fills its buffers at the start, nothing counts.
    observe(0, 1920);
    while (now < 500'000'000)
        observe(Buffered, Request);
    EXPECT_EQ(drift.Reach(), 0);
    while (now < 1'000'000'000)
        observe(Buffered, Request);
    observe(Buffered, Request);
    EXPECT_EQ(drift.Reach(), Request);
    // A late request writes more but starts lower: it reaches no further.
    observe(Buffered - 600, 600 + Request);
    // A server that starts asking for more at a time reaches further.
    while (now < 2'000'000'000)
        observe(Buffered, 3 * Request);
    EXPECT_EQ(drift.Reach(), 3 * Request);
    // and it stays covered when the requests shrink again.
    while (now < 3'000'000'000)
        observe(Buffered, Request);
    EXPECT_EQ(drift.Reach(), 3 * Request);
}

TEST(SinkDrift, AServerRunningAheadForAMomentMovesNothing) {
    SinkDrift drift(Rate);
    std::vector<std::int64_t> corrections;
    for (std::int64_t k = 0; k * RequestNs < 10'000'000'000; ++k) {
        const std::int64_t now = k * RequestNs;
        // Ten milliseconds ahead for half a second, twice.
        const bool ahead = (now >= 3'000'000'000 && now < 3'500'000'000) ||
                           (now >= 6'200'000'000 && now < 6'700'000'000);
        const std::int64_t before = Buffered + (ahead ? 480 : 0);
        drift.Observe(now, before, before + Request);
        if (const std::int64_t c = drift.TakeCorrection()) corrections.push_back(c);
    }
    EXPECT_EQ(corrections, std::vector<std::int64_t>{Buffered});
}

TEST(SinkDrift, RestartForgetsTheOldOutput) {
    SinkDrift drift(Rate);
    for (std::int64_t k = 0; k < 1000; ++k)
        drift.Observe(k * RequestNs, Buffered, Buffered + Request);
    EXPECT_EQ(drift.TakeCorrection(), Buffered);
    drift.Restart();
    std::int64_t total = 0;
    for (std::int64_t k = 0; k < 1000; ++k) {
        drift.Observe(k * RequestNs, 300, 300 + Request);
        total += drift.TakeCorrection();
    }
    EXPECT_EQ(total, 300);
}

} // namespace
