// SPDX-License-Identifier: GPL-3.0-or-later
// The keyed tone's sample math: where each edge lands, how long a tone
// lasts at half amplitude, and that nothing clicks.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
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
    const auto x = Render(r, c.first, std::size_t(c.start + c.ms * FramesPerMs + Rate / 10.0));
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
    // Known until all of it is both written and played.
    r.Forget(span.last - 1);
    r.Played(span.last);
    EXPECT_FALSE(r.Idle());
    r.Forget(span.last);
    r.Played(span.last - 1);
    EXPECT_FALSE(r.Idle());
    r.Played(span.last);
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

// A stream written up to `floor`, then a withdrawal: the frames handed
// back are written again, and the stream goes on from the floor. What the
// server ends up with must be exactly the kept tones, whole, and nothing
// before `keep` may be written again (the card may be playing it).
struct Withdrawal {
    const char *what;
    std::vector<std::pair<std::int64_t, std::int64_t>> tones; // start, length
    std::int64_t floor;
    std::int64_t from;
    std::int64_t keep;
    std::int64_t played; // the card's place
    std::int64_t across; // what the sink has taken
    std::vector<bool> kept;
    std::int64_t rewrittenFrom; // -1: nothing written again
};

class ToneRendererWithdrawal : public ::testing::TestWithParam<Withdrawal> {};

TEST_P(ToneRendererWithdrawal, LeavesTheKeptTonesWholeAndSilenceAfter) {
    const Withdrawal c = GetParam();
    constexpr std::size_t Total = 16000;
    ToneRenderer r(Rate, Amplitude), expected(Rate, Amplitude);
    for (std::size_t i = 0; i < c.tones.size(); ++i) {
        r.Add(c.tones[i].first, c.tones[i].second, 800);
        if (c.kept[i]) expected.Add(c.tones[i].first, c.tones[i].second, 800);
    }
    std::vector<float> server(Total);
    const std::span<float> all(server);
    r.Render(0, all.first(std::size_t(c.floor)));
    r.Forget(c.floor);
    r.Played(c.played);
    const auto again = r.Withdraw(c.from, c.keep, c.across);
    if (c.rewrittenFrom < 0) {
        EXPECT_GE(again.first, again.last) << "nothing written had to change";
    } else {
        EXPECT_EQ(again.first, c.rewrittenFrom);
        EXPECT_EQ(again.last, c.floor);
        EXPECT_GE(again.first, c.keep) << "frames the card may be playing are written again";
        r.Render(again.first,
                 all.subspan(std::size_t(again.first), std::size_t(again.last - again.first)));
    }
    r.Render(c.floor, all.subspan(std::size_t(c.floor)));
    EXPECT_EQ(server, Render(expected, 0, Total));
    EXPECT_LE(LargestStep(server), SineStep(800) * 1.001);
}

// Tones at 1000, 5000 and 9000 of 2400 frames: with their edges they span
// 904..3496, 4904..7496 and 8904..11496.
const std::vector<std::pair<std::int64_t, std::int64_t>> Three{
    {1000, 2400}, {5000, 2400}, {9000, 2400}};

INSTANTIATE_TEST_SUITE_P(
    Tones, ToneRendererWithdrawal,
    ::testing::Values(
        Withdrawal{
            "not_written_yet", Three, 4000, 3400, 4000, 3900, 3900, {true, false, false}, -1},
        Withdrawal{"partly_written_sounds_whole",
                   Three,
                   4914,
                   3400,
                   4914,
                   4900,
                   4900,
                   {true, true, false},
                   -1},
        Withdrawal{"written_but_not_played",
                   Three,
                   10000,
                   3400,
                   4000,
                   3900,
                   3900,
                   {true, false, false},
                   4904},
        Withdrawal{
            "about_to_sound", Three, 10000, 3400, 4950, 4800, 4800, {true, true, false}, 8904},
        Withdrawal{"the_one_on_the_air_stays",
                   Three,
                   10000,
                   5000,
                   4000,
                   3900,
                   3900,
                   {true, true, false},
                   8904},
        Withdrawal{"all_played", Three, 12000, 3400, 12000, 12000, 12000, {true, true, true}, -1},
        // Part of it in a sink that may never give it back.
        Withdrawal{"across_what_the_sink_has",
                   Three,
                   10000,
                   3400,
                   4000,
                   3900,
                   5000,
                   {true, true, false},
                   8904},
        // All of it there: a sink that rewinds takes it back, one that does
        // not plays it whole.
        Withdrawal{
            "wholly_in_the_sink", Three, 10000, 3400, 4000, 3900, 8000, {true, false, false}, 4904},
        // The rise of a tone that touches the one kept is that one's fall.
        Withdrawal{"touching_the_kept",
                   {{1000, 2400}, {3400, 2400}},
                   6000,
                   3000,
                   2000,
                   1900,
                   1900,
                   {true, true},
                   -1},
        // Even once the kept one is no longer known, as played (and the
        // server's word on its sink lags behind the card, as PipeWire's).
        Withdrawal{"touching_one_played",
                   {{1000, 2400}, {3400, 7200}},
                   8000,
                   3000,
                   2000,
                   3600,
                   3000,
                   {true, true},
                   -1}),
    [](const auto &info) { return std::string(info.param.what); });

// A stream written up to `floor`, then a fade from frame `at`: what the
// server ends up with is what was written before `at`, then the frames
// handed back written again: the tone on the air falls over its edge from
// there with no step larger than its sine's, and silence follows.
struct Fade {
    const char *what;
    std::int64_t floor;
    std::int64_t at;
    std::int64_t silentFrom; // -1: silent throughout from `at`
    std::int64_t halfAt;     // where the fall passes half amplitude (-1: not looked at)
};

class ToneRendererFade : public ::testing::TestWithParam<Fade> {};

TEST_P(ToneRendererFade, FallsOverItsEdgeFromWhereItCanStillChange) {
    const Fade c = GetParam();
    constexpr std::size_t Total = 16000;
    ToneRenderer r(Rate, Amplitude), whole(Rate, Amplitude);
    for (const auto &[start, length] : Three) {
        r.Add(start, length, 800);
        whole.Add(start, length, 800);
    }
    std::vector<float> server(Total);
    const std::span<float> all(server);
    r.Render(0, all.first(std::size_t(c.floor)));
    r.Forget(c.floor);
    const auto again = r.FadeOut(c.at);
    EXPECT_EQ(again.first, c.at);
    EXPECT_EQ(again.last, std::max(c.at, c.floor));
    r.Render(again.first,
             all.subspan(std::size_t(again.first), std::size_t(again.last - again.first)));
    r.Render(c.floor, all.subspan(std::size_t(c.floor)));
    const auto before = Render(whole, 0, std::size_t(c.at));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), server.begin()))
        << "what was heard before the fade is as written";
    EXPECT_LE(LargestStep(server), SineStep(800) * 1.001);
    const auto silent = std::size_t(c.silentFrom < 0 ? c.at : c.silentFrom);
    EXPECT_TRUE(std::all_of(server.begin() + std::ptrdiff_t(silent), server.end(), [](float v) {
        return v == 0.0f;
    })) << "silence after the fall";
    if (c.halfAt >= 0) {
        // The fall is the tone's own edge: its level halves half way down.
        const auto heard = audio_tools::FindTones(server, Rate, 800, Amplitude);
        ASSERT_FALSE(heard.empty());
        EXPECT_NEAR(heard.back().startMs + heard.back().LengthMs(), c.halfAt / FramesPerMs, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Tones, ToneRendererFade,
                         ::testing::Values(
                             // Tones span 904..3496, 4904..7496 and 8904..11496; a ramp is 192.
                             Fade{"mid_tone_written_ahead", 10000, 2000, 2000 + 192, 2000 + 96},
                             Fade{"mid_tone_not_written_yet", 1500, 2000, 2000 + 192, 2000 + 96},
                             // It falls from where its rise has got to.
                             Fade{"in_its_rise", 10000, 950, 950 + 192, -1},
                             Fade{"in_its_own_fall", 10000, 3450, 3497, 3400},
                             Fade{"in_a_gap", 10000, 4000, -1, -1},
                             Fade{"after_all", 12000, 12500, -1, -1}),
                         [](const auto &info) { return std::string(info.param.what); });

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
        EXPECT_GE(heard[1].startMs - heard[0].startMs - 150, pause / 2.0 / FramesPerMs - 0.01);
    }
    // Asked where they belong, they keep their frames, and touching ones
    // still touch.
    ToneRenderer r(Rate, Amplitude);
    r.Add(1000, 2400, 800);
    EXPECT_EQ(r.AddAfter(3400, 2400, 800, 0).first, 3400 - r.RampFrames() / 2);
    EXPECT_EQ(r.AddAfter(8200, 2400, 800, 2400).first, 8200 - r.RampFrames() / 2);
}

TEST(ToneRenderer, AToneTakenBackHoldsOffNoneAfterIt) {
    // A stop takes back the dash; the next send's first tone, asked for
    // where that dash was to sound, keeps its frame.
    ToneRenderer r(Rate, Amplitude);
    r.Add(1000, 2400, 800);
    r.Add(6000, 7200, 800);
    r.Withdraw(5000, 0, 0);
    EXPECT_EQ(r.AddAfter(8000, 2400, 800, 2400).first, 8000 - r.RampFrames() / 2);
}

} // namespace
