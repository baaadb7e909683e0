// The real wait and tone never hold up the keying: the wait is never short
// and zero returns at once; with no sound server to be had the tone is
// silent, keeps a small lead, and neither it nor the blocking tone on top
// of it waits for a server. Upper bounds here only catch a hang; how close
// the timing comes is measured by the benchmark.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "platform/linux/ImmediateTone.h"
#include "platform/linux/MonotonicWait.h"
#include "platform/linux/PulseTone.h"
#include "platform/linux/ToneLead.h"

namespace {
using namespace platform::linux_backend;

constexpr MonoNs Hang = 2000 * NsPerMs;

double MsSince(MonoNs start) { return double(MonotonicNow() - start) / double(NsPerMs); }

TEST(MonotonicWait, NeverReturnsEarlyAndZeroReturnsAtOnce) {
    MonotonicWait wait;
    for (std::uint32_t ms : {1u, 7u, 50u}) {
        const MonoNs start = MonotonicNow();
        wait.Sleep(ms);
        const double took = MsSince(start);
        EXPECT_GE(took, ms);
        EXPECT_LT(took, ms + Hang / NsPerMs);
    }
    const MonoNs start = MonotonicNow();
    wait.Sleep(0);
    EXPECT_LT(MsSince(start), 50.0);
}

class ToneWithoutServer : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        const char *old = std::getenv("PULSE_SERVER");
        if (old) saved_ = old;
        had_ = old != nullptr;
        setenv("PULSE_SERVER", GetParam(), 1);
    }
    void TearDown() override {
        if (had_)
            setenv("PULSE_SERVER", saved_.c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }

  private:
    std::string saved_;
    bool had_ = false;
};

TEST_P(ToneWithoutServer, BeepLastsItsTimeAndNothingHangs) {
    const MonoNs made = MonotonicNow();
    auto output = std::make_unique<PulseTone>();
    ImmediateTone beeps(*output);
    EXPECT_LT(MsSince(made), Hang / NsPerMs);
    // Long enough for the first connection attempt to fail and a retry to
    // be under way while tones are asked for.
    for (std::uint32_t ms : {50u, 150u, 50u, 1200u, 50u}) {
        EXPECT_EQ(output->Lead(), ToneLead::Silent);
        const MonoNs start = MonotonicNow();
        output->Wake();
        output->Play(start + output->Lead(), ms, 800);
        EXPECT_LT(MsSince(start), 50.0);
        beeps.Beep(800, ms);
        const double took = MsSince(start);
        EXPECT_GE(took, ms);
        EXPECT_LT(took, ms + Hang / NsPerMs);
    }
    const MonoNs start = MonotonicNow();
    beeps.Beep(800, 0);
    EXPECT_LT(MsSince(start), 50.0);
    const MonoNs ending = MonotonicNow();
    output.reset();
    EXPECT_LT(MsSince(ending), Hang / NsPerMs);
}

INSTANTIATE_TEST_SUITE_P(Servers, ToneWithoutServer,
                         ::testing::Values("unix:/nonexistent/pulse/native",
                                           // A documentation address nobody answers.
                                           "tcp:192.0.2.1:4713"));

} // namespace
