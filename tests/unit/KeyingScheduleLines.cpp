// Where the schedule puts each raise and drop of a keyed element, as the
// device sees them (the line-watch library preloaded): every key-down
// starts with its tone and ends with it, in one change for both lines,
// whatever the window's thread or the sound output does between the tone
// and the drops. Only order and the moments the schedule chose are
// checked; how late the line thread came is the benchmark's.
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/KeyingSchedule.h"
#include "tests/support/linux/WatchedPort.h"

namespace {
using namespace platform::linux_backend;

class PlacedSound final : public SoundOutput {
  public:
    struct Placed {
        MonoNs at;
        std::uint32_t ms;
    };
    std::vector<Placed> placed;
    MonoNs lead = 20 * NsPerMs;
    void Play(MonoNs at, std::uint32_t ms, std::uint32_t) override { placed.push_back({at, ms}); }
    MonoNs Lead() const override { return lead; }
    void Wake() override {}
};

using KeyingScheduleOnPty = keyer_test::WatchedPort;

struct Between {
    std::string what;
    // Done after the tone was asked for and before its drops are.
    std::function<void(PlacedSound &)> act;
};

TEST_F(KeyingScheduleOnPty, EveryKeyDownIsItsToneWhateverComesBeforeItsDrops) {
    const auto heldUp = [](int ms) { return [ms](PlacedSound &) { Pause(ms); }; };
    const std::vector<Between> cases = {
        {"nothing", [](PlacedSound &) {}},
        // The window's thread held up after the tone call, up to and past
        // the room the schedule leaves it.
        {"held up 50 ms", heldUp(50)},
        {"held up 100 ms", heldUp(100)},
        {"held up 115 ms", heldUp(115)},
        {"held up 300 ms", heldUp(300)},
        // The sound server appears, or its room grows, under a dash.
        {"lead jumps", [](PlacedSound &s) { s.lead += 200 * NsPerMs; }},
    };
    for (const Between &c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = Changes().size();
        PlacedSound sound;
        {
            KeyingSchedule schedule(sound);
            for (std::uint32_t ms : {50u, 150u}) {
                schedule.KeyNextTone();
                schedule.Switch(fd, Dtr, true);
                schedule.Switch(fd, Rts, true);
                schedule.Beep(800, ms);
                c.act(sound);
                schedule.Switch(fd, Dtr, false);
                schedule.Switch(fd, Rts, false);
                schedule.Sleep(50);
            }
            schedule.Drain();
        }
        auto seen = Changes();
        seen.erase(seen.begin(), seen.begin() + std::ptrdiff_t(before));
        ASSERT_EQ(sound.placed.size(), 2u);
        ASSERT_EQ(seen.size(), 4u) << "a raise and a drop of both lines per tone";
        for (std::size_t k = 0; k < 2; ++k) {
            const auto &tone = sound.placed[k];
            const auto &up = seen[2 * k];
            const auto &down = seen[2 * k + 1];
            EXPECT_TRUE(up.dtr && up.rts) << "tone " << k;
            EXPECT_TRUE(!down.dtr && !down.rts) << "tone " << k;
            EXPECT_GE(up.at, tone.at) << "tone " << k << " keyed before it sounds";
            EXPECT_GE(down.at, tone.at + MonoNs{tone.ms} * NsPerMs)
                << "tone " << k << " keyed " << double(down.at - up.at) / NsPerMs << " ms of "
                << tone.ms;
        }
    }
}

TEST_F(KeyingScheduleOnPty, APinRaisedByHandHoldsNothingBack) {
    KeyingSchedule schedule;
    schedule.Switch(fd, Rts, true);
    EXPECT_FALSE(schedule.KeyIsDown())
        << "no tone to wait for: the window may wait for the operator";
    schedule.KeyNextTone();
    schedule.Switch(fd, Dtr, true);
    EXPECT_TRUE(schedule.KeyIsDown());
    schedule.Beep(800, 20);
    schedule.Switch(fd, Dtr, false);
    EXPECT_FALSE(schedule.KeyIsDown());
    schedule.Drain();
    const auto seen = Changes();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().rts) << "the pin's line stays raised";
}

} // namespace
