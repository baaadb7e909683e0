// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/tools/KeyingHarness.h"

#include "platform/linux/LinuxPlatform.h"
#include "tests/support/StartTiming.h"
#include "ui/TForm1.h"

namespace audio_tools {

namespace {
using platform::linux_backend::MonotonicNow;

double Ms(std::chrono::microseconds length) { return double(length.count()) / 1000; }

class NotedTone final : public platform::Tone {
  public:
    NotedTone(platform::Tone &inner, std::vector<Call> &calls) : inner_(inner), calls_(calls) {}
    bool KeyTone(std::uint32_t hz, std::chrono::microseconds length, platform::PortHandleT port,
                 platform::LineSet lines) override {
        const auto at = MonotonicNow();
        const bool answered = inner_.KeyTone(hz, length, port, lines);
        calls_.push_back({Call::Beep, at, MonotonicNow(), hz, Ms(length)});
        return answered;
    }

  private:
    platform::Tone &inner_;
    std::vector<Call> &calls_;
};

class NotedWait final : public platform::Wait {
  public:
    NotedWait(platform::Wait &inner, std::vector<Call> &calls) : inner_(inner), calls_(calls) {}
    void Pause(std::chrono::microseconds length) override {
        const auto at = MonotonicNow();
        inner_.Pause(length);
        calls_.push_back({Call::Sleep, at, MonotonicNow(), 0, Ms(length)});
    }

  private:
    platform::Wait &inner_;
    std::vector<Call> &calls_;
};

// The sound output connects and settles in the background: a local server
// answers within milliseconds, and the tones' distance ahead of what it
// buffers is set once the first half second and five more have passed:
// keying starts well after that, so the one move falls before the text.
constexpr std::int64_t ConnectNs = 4'500'000'000;
} // namespace

std::vector<Call> KeyText(const QByteArray &cp1251) {
    platform::linux_backend::LinuxPlatform system;
    platform::Platform &real = system.platform();
    std::vector<Call> calls;
    NotedTone tone(real.tone, calls);
    NotedWait wait(real.wait, calls);
    platform::Platform noted{tone,         wait,        real.pump,       real.sound,    real.boxes,
                             real.dialogs, real.serial, real.soundFiles, real.progress, real.files};
    TForm1 form(noted);
    form.Core().timing().Use(keyer_test::StartTiming);
    platform::linux_backend::WaitUntil(MonotonicNow() + ConnectNs);
    calls.clear();
    for (qsizetype pos = 1; pos <= cp1251.size(); ++pos)
        form.Core().SendCharOf(cp1251, std::uint16_t(pos));
    return calls;
}

} // namespace audio_tools
