// The keyed tone's sample math: where each edge lands, how long a tone
// lasts at half amplitude, and that nothing clicks.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/ToneRenderer.h"
#include "tests/tools/ToneAnalysis.h"

namespace {
using platform::linux_backend::ToneRenderer;

constexpr std::uint32_t Rate = 48000;
constexpr float Amplitude = 0.5f;
constexpr double FramesPerMs = Rate / 1000.0;

std::vector<float> Render(ToneRenderer &r, std::int64_t first, std::size_t frames) {
    std::vector<float> out(frames);
    r.Render(first, out);
    return out;
}

// The largest step between neighbouring samples: a sine of this pitch and
// amplitude never steps further, so anything more is a click.
double LargestStep(const std::vector<float> &x) {
    double step = 0;
    for (std::size_t s = 1; s < x.size(); ++s)
        step = std::max(step, double(std::abs(x[s] - x[s - 1])));
    return step;
}
double SineStep(double hz) { return Amplitude * 2 * std::sin(std::numbers::pi * hz / Rate); }

struct Case {
    const char *what;
    std::int64_t first; // frame the rendering starts at
    std::int64_t start; // half-amplitude rise, frames after `first`
    std::uint32_t ms;
    std::uint32_t hz;
};

class ToneRendererCase : public ::testing::TestWithParam<Case> {};

TEST_P(ToneRendererCase, HalfAmplitudeLengthIsTheAskedOneAndEdgesAreSmooth) {
    const Case c = GetParam();
    ToneRenderer r(Rate, Amplitude);
    const auto span = r.Add(c.first + c.start, std::int64_t(c.ms * FramesPerMs), c.hz);
    const auto x = Render(r, c.first, std::size_t(c.start + c.ms * FramesPerMs + Rate / 10));
    const auto heard = audio_tools::FindTones(x, Rate, c.hz, Amplitude);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NEAR(heard[0].startMs, c.start / FramesPerMs, 0.01);
    EXPECT_NEAR(heard[0].LengthMs(), c.ms, 0.01);
    EXPECT_LE(LargestStep(x), SineStep(c.hz) * 1.001);
    // The frames it sounds in are exactly those it was said to span.
    const auto nonzero = [](float v) { return v != 0.0f; };
    EXPECT_EQ(c.first + (std::find_if(x.begin(), x.end(), nonzero) - x.begin()), span.first + 1);
    EXPECT_EQ(c.first + std::int64_t(x.size()) -
                  (std::find_if(x.rbegin(), x.rend(), nonzero) - x.rbegin()),
              span.last);
    EXPECT_EQ(r.End(), span.last);
    r.Forget(span.last - 1);
    EXPECT_FALSE(r.Idle());
    r.Forget(span.last);
    EXPECT_TRUE(r.Idle());
}

INSTANTIATE_TEST_SUITE_P(
    Tones, ToneRendererCase,
    ::testing::Values(Case{"dot", 0, 1000, 50, 800}, Case{"dash", 0, 4321, 150, 800},
                      Case{"short", 0, 1000, 10, 800}, Case{"low", 0, 1000, 50, 300},
                      Case{"odd_pitch", 0, 777, 50, 733},
                      // Frames counted for a week of continuous output.
                      Case{"after_a_week", std::int64_t(Rate) * 3600 * 24 * 7, 1000, 50, 800}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(ToneRenderer, EdgesLandOnTheirFramesWhateverTheBufferSizes) {
    ToneRenderer whole(Rate, Amplitude), pieces(Rate, Amplitude);
    for (ToneRenderer *r : {&whole, &pieces}) {
        r->Add(1000, 2400, 800);
        r->Add(6000, 7200, 800);
    }
    const auto expected = Render(whole, 0, 20000);
    std::vector<float> got;
    std::int64_t at = 0;
    for (std::size_t size : {1u, 7u, 331u, 960u, 64u, 4096u, 5000u, 9541u}) {
        const auto part = Render(pieces, at, size);
        got.insert(got.end(), part.begin(), part.end());
        at += std::int64_t(size);
    }
    EXPECT_EQ(got, expected);
}

TEST(ToneRenderer, SilentOutsideTheTonesAndForAZeroLength) {
    ToneRenderer r(Rate, Amplitude);
    r.Add(1000, 0, 800);
    EXPECT_TRUE(r.Idle());
    r.Add(2000, 480, 800);
    const auto x = Render(r, 0, 5000);
    const auto ramp = r.RampFrames();
    const auto nonzero = [](float v) { return v != 0.0f; };
    EXPECT_EQ(std::find_if(x.begin(), x.end(), nonzero) - x.begin(), 2000 - ramp / 2 + 1);
    EXPECT_EQ(std::find_if(x.rbegin(), x.rend(), nonzero) - x.rbegin(),
              std::ptrdiff_t(x.size()) - (2480 + ramp / 2));
    // The ramp is about 4 ms.
    EXPECT_NEAR(ramp / FramesPerMs, 4.0, 0.1);
}

TEST(ToneRenderer, AWithdrawnToneIsSilentAndOnePartlyWrittenSoundsWhole) {
    ToneRenderer r(Rate, Amplitude);
    const auto kept = r.Add(1000, 2400, 800);
    const auto begun = r.Add(5000, 2400, 800);
    const auto gone = r.Add(9000, 2400, 800);
    const auto whole = Render(r, 0, 12000);
    // Written up to the second tone's first frames; withdrawn after the first.
    r.Forget(begun.first + 10);
    r.Withdraw(kept.last);
    const auto x = Render(r, begun.first + 10, std::size_t(12000 - begun.first - 10));
    const auto nonzero = [](float v) { return v != 0.0f; };
    EXPECT_TRUE(std::equal(x.begin(), x.begin() + (begun.last - begun.first - 10),
                           whole.begin() + begun.first + 10))
        << "a tone part of which the server has is not cut";
    EXPECT_EQ(std::find_if(x.begin() + (gone.first - begun.first - 10), x.end(), nonzero), x.end())
        << "the withdrawn tone sounds";
}

TEST(ToneRenderer, ToneShorterThanItsEdgesStaysSmoothAndAudible) {
    for (std::int64_t frames : {1, 24, 48, 96, 150}) {
        ToneRenderer r(Rate, Amplitude);
        r.Add(1000, frames, 800);
        const auto x = Render(r, 0, 3000);
        EXPECT_LE(LargestStep(x), SineStep(800) * 1.001) << frames;
        // From a millisecond on, most of a cycle lies above half amplitude.
        const auto loudest = *std::max_element(x.begin(), x.end());
        if (frames >= 48) {
            EXPECT_GE(loudest, Amplitude / 2) << frames;
        }
    }
}

TEST(ToneRenderer, TonesThatTouchMakeOneUnbrokenTone) {
    ToneRenderer r(Rate, Amplitude);
    r.Add(1000, 2400, 800);
    r.Add(3400, 7200, 800);
    const auto x = Render(r, 0, 15000);
    EXPECT_LE(LargestStep(x), SineStep(800) * 1.001);
    const auto heard = audio_tools::FindTones(x, Rate, 800, Amplitude);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NEAR(heard[0].LengthMs(), 200, 0.01);
    // No dip where they meet.
    double peak = 0;
    for (std::size_t s = 3340; s < 3460; ++s)
        peak = std::max(peak, double(std::abs(x[s])));
    EXPECT_NEAR(peak, Amplitude, 0.01);
}

// Each tone is written once it is known, at its own frames; a neighbour
// that touches it later rewrites the edge they share, with both in it.
TEST(ToneRenderer, RewritingASharedEdgeGivesWhatBothAtOnceWould) {
    ToneRenderer both(Rate, Amplitude), oneByOne(Rate, Amplitude);
    both.Add(1000, 2400, 800);
    both.Add(3400, 2400, 800);
    const auto expected = Render(both, 0, 8000);
    std::vector<float> out(8000);
    for (const auto &[start, hz] : {std::pair{1000, 800u}, {3400, 800u}}) {
        const auto span = oneByOne.Add(start, 2400, hz);
        const auto part = Render(oneByOne, span.first, std::size_t(span.last - span.first));
        std::copy(part.begin(), part.end(), out.begin() + span.first);
    }
    EXPECT_EQ(out, expected);
}

TEST(ToneRenderer, ToneAskedForAFrameOutOfReachStartsLateButWhole) {
    ToneRenderer r(Rate, Amplitude);
    r.Forget(1000);
    const auto span = r.Add(900, 2400, 800); // its rise would have begun before frame 1000
    EXPECT_EQ(span.first, 1000);
    const auto x = Render(r, 1000, 6000);
    EXPECT_LE(LargestStep(x), SineStep(800) * 1.001);
    EXPECT_EQ(x.front(), 0.0f);
    const auto heard = audio_tools::FindTones(x, Rate, 800, Amplitude);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NEAR(heard[0].LengthMs(), 50, 0.01);
}

// The card's clock was found 40 ms behind between a dash and the dot after
// it, 50 ms apart as asked: the dot's frame now lies inside the dash. And
// tones handed over late all land at the first frame still free.
TEST(ToneRenderer, ATonePlacedOnTheOneBeforeWaitsHalfThePauseAfterIt) {
    const std::int64_t pause = 2400;
    for (const std::int64_t into : {std::int64_t{1920}, std::int64_t{9000}}) {
        ToneRenderer r(Rate, Amplitude);
        r.Add(1000, 7200, 800);
        r.AddAfter(1000 + 7200 + pause - into, 2400, 800, pause);
        const auto x = Render(r, 0, 20000);
        EXPECT_LE(*std::max_element(x.begin(), x.end()), Amplitude * 1.001) << into;
        const auto heard = audio_tools::FindTones(x, Rate, 800, Amplitude);
        ASSERT_EQ(heard.size(), 2u) << into;
        EXPECT_NEAR(heard[0].LengthMs(), 150, 0.01);
        EXPECT_NEAR(heard[1].LengthMs(), 50, 0.01);
        EXPECT_GE(heard[1].startMs - heard[0].startMs - 150, pause / 2 / FramesPerMs - 0.01);
    }
    // Asked where they belong, they keep their frames, and touching ones
    // still touch.
    ToneRenderer r(Rate, Amplitude);
    r.Add(1000, 2400, 800);
    EXPECT_EQ(r.AddAfter(3400, 2400, 800, 0).first, 3400 - r.RampFrames() / 2);
    EXPECT_EQ(r.AddAfter(8200, 2400, 800, 2400).first, 8200 - r.RampFrames() / 2);
}

} // namespace
