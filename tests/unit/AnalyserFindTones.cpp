// SPDX-License-Identifier: GPL-3.0-or-later
// The analyser that the audio tests trust: signals with a known envelope,
// and the comparison of heard tones with the calls that asked for them.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/KeyingCalls.h"
#include "tests/tools/ToneAnalysis.h"

namespace {
using audio_tools::Call;
using audio_tools::FindTones;
using audio_tools::Heard;

constexpr double Rate = 48000;

// Tones with straight 3 ms edges: each edge passes half amplitude exactly
// at the given millisecond, between samples as often as not.
struct Synth {
    double hz = 800;
    double amplitude = 0.5;
    double phase = 0;
    std::vector<float> x = std::vector<float>(std::size_t(Rate)); // one second

    void Tone(double startMs, double endMs) {
        const double edge = 3.0;
        for (std::size_t s = 0; s < x.size(); ++s) {
            const double t = double(s) * 1000.0 / Rate;
            const double env = std::clamp(std::min(t - startMs, endMs - t) / edge + 0.5, 0.0, 1.0);
            x[s] +=
                float(amplitude * env * std::sin(2 * std::numbers::pi * hz * t / 1000.0 + phase));
        }
    }
};

struct Case {
    const char *what;
    double hz, phase, startMs, lengthMs;
};

class FindTonesCase : public ::testing::TestWithParam<Case> {};

TEST_P(FindTonesCase, MeasuresAtHalfAmplitude) {
    const Case c = GetParam();
    Synth s;
    s.hz = c.hz;
    s.phase = c.phase;
    s.Tone(c.startMs, c.startMs + c.lengthMs);
    const auto heard = FindTones(s.x, Rate, c.hz);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NEAR(heard[0].startMs, c.startMs, 0.02);
    EXPECT_NEAR(heard[0].LengthMs(), c.lengthMs, 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, FindTonesCase,
    ::testing::Values(Case{"on a sample", 800, 0, 100, 50},
                      Case{"between samples", 800, 0, 100.0104, 150.0312},
                      Case{"starting at the crest", 800, std::numbers::pi / 2, 100.37, 50},
                      Case{"starting at a trough", 800, 3.9, 200.5, 49.98},
                      Case{"no whole period in samples", 700, 1.1, 123.4567, 50.1234},
                      Case{"higher pitch", 1000, 0.3, 300.02, 10}),
    [](const auto &info) {
        std::string n = info.param.what;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(FindTones, SeparatesTonesAndSkipsThoseCutOffByTheRecording) {
    Synth s;
    s.Tone(-20, 30); // already sounding when the recording starts
    s.Tone(100, 150);
    s.Tone(200.5, 350.5);
    s.Tone(980, 1100); // still sounding when it ends
    const auto heard = FindTones(s.x, Rate, s.hz);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(heard[0].startMs, 100, 0.02);
    EXPECT_NEAR(heard[1].startMs - heard[0].endMs, 50.5, 0.02);
    EXPECT_NEAR(heard[1].LengthMs(), 150, 0.02);
}

TEST(FindTones, HalfOfAGivenFullAmplitudeOrOfTheLoudest) {
    Synth s;
    s.amplitude = 0.4;
    s.Tone(100, 200);
    // Against a full amplitude of 1 this tone never reaches half.
    EXPECT_TRUE(FindTones(s.x, Rate, s.hz, 1.0).empty());
    EXPECT_EQ(FindTones(s.x, Rate, s.hz, 0.4).size(), 1u);
    EXPECT_EQ(FindTones(s.x, Rate, s.hz).size(), 1u);
    EXPECT_TRUE(FindTones(std::vector<float>(1000, 0.0f), Rate, s.hz, 0.5).empty());
}

// A call made at `atMs` that took `tookMs`, on the monotonic clock.
Call At(Call::Kind kind, double atMs, double tookMs, double ms) {
    return {kind, std::llround(atMs * 1e6), std::llround((atMs + tookMs) * 1e6), 800, ms};
}

TEST(Compare, PairsTonesWithSoundingBeepsInOrder) {
    const std::vector<Call> calls = {
        At(Call::Beep, 1000, 50.1, 50),      At(Call::Sleep, 1050.1, 50, 50),
        At(Call::Beep, 1100.3, 0, 0), // sounds nothing
        At(Call::Sleep, 1100.3, 100.2, 100), At(Call::Beep, 1200.6, 150, 150),
    };
    // Heard 40 ms after each call, the first tone 0.2 ms long, the second
    // starting 0.1 ms late.
    const std::vector<Heard> heard = {{1040, 1090.2}, {1240.7, 1390.7}};
    const auto c = audio_tools::Compare(heard, calls);
    ASSERT_TRUE(c.mismatch.empty());
    ASSERT_EQ(c.toneError.size(), 2u);
    EXPECT_NEAR(c.toneError[0], 0.2, 1e-9);
    EXPECT_NEAR(c.toneError[1], 0.0, 1e-9);
    ASSERT_EQ(c.gapError.size(), 1u);
    // Heard gap 150.5; the calls were 1200.6 - 1050 = 150.6 apart.
    EXPECT_NEAR(c.gapError[0], -0.1, 1e-9);
    EXPECT_NEAR(c.nominalGapError[0], 0.5, 1e-9); // 150 ms of waits asked
    EXPECT_NEAR(c.onset[1] - c.onset[0], 0.1, 1e-9);
    EXPECT_NEAR(c.totalMs, 350.6, 1e-9);
    EXPECT_NEAR(c.nominalTotalMs, 350, 1e-9);
    EXPECT_NEAR(c.returnDelay[0], 0.1, 1e-9);
}

TEST(Compare, ReportsAToneMissingOrTooMany) {
    const std::vector<Call> calls = {At(Call::Beep, 0, 50, 50), At(Call::Beep, 100, 50, 50)};
    EXPECT_FALSE(audio_tools::Compare({{10, 60}}, calls).mismatch.empty());
    EXPECT_FALSE(audio_tools::Compare({{10, 60}, {110, 160}, {210, 260}}, calls).mismatch.empty());
}

TEST(Calls, ReadBackAsWritten) {
    const std::vector<Call> calls = {
        At(Call::Beep, 21630041.000001, 1234.5678, 1234.5678),
        At(Call::Sleep, 21630042.5, 28.571428571428573, 28.571428571428573)};
    std::stringstream file;
    audio_tools::WriteCalls(file, calls);
    const std::vector<Call> back = audio_tools::ReadCalls(file);
    ASSERT_EQ(back.size(), calls.size());
    for (std::size_t k = 0; k < calls.size(); ++k) {
        EXPECT_EQ(back[k].kind, calls[k].kind);
        EXPECT_EQ(back[k].atNs, calls[k].atNs);
        EXPECT_EQ(back[k].returnedNs, calls[k].returnedNs);
        EXPECT_EQ(back[k].ms, calls[k].ms);
    }
}

} // namespace
