// SPDX-License-Identifier: GPL-3.0-or-later
// The keying target of the network keyer on the keyer's own core: the
// texts a logging program sends are keyed in order by the core's character
// sender, on the same schedule, lines and tone as the window's.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include <QObject>
#include <QTimer>

#include "core/Keyer.h"
#include "daemon/Elements.h"
#include "daemon/SwitchedSound.h"
#include "net/KeyingTarget.h"

namespace daemon_keyer {

// What a reset puts back: the settings file's and the command line's.
struct StartValues {
    int wpm = 24;
    int toneHz = 800;
    int weighting = 0;
    int volume = 100;
    int pttLeadMs = 0;
    // The lines the elements key, and the push-to-talk line with its tail.
    platform::LineSet keyLines{true, false, {}};
    std::optional<platform::Line> pttLine = platform::Line::Rts;
    std::uint16_t pttTailMs = 200;
    // The push-to-talk line goes with every transmission, whatever the
    // lead-in (the operator named it); else only while the lead-in is
    // above 0.
    bool pttAlways = false;
};

class DaemonKeyer final : public QObject, public net::KeyingTarget {
  public:
    // `keyer` keys through `keying` onto `schedule`, its tone `tone`;
    // `sound` is the tone it hears.
    DaemonKeyer(keyer::Keyer &keyer, platform::Keying keying, ToldTone &tone,
                platform::linux_backend::KeyingSchedule &schedule, SwitchedSound &sound,
                StartValues start);

    // Told once a text and every text before it are keyed, at its last
    // key-up on the air.
    void WhenKeyed(std::function<void(net::TextId)> keyed) { keyed_ = std::move(keyed); }
    // Told when the daemon is to end.
    void WhenExit(std::function<void()> exit) { exit_ = std::move(exit); }

    void Queue(net::TextId id, const net::KeyedText &text) override;
    void Abort() override;
    void Reset() override;
    void SetSpeed(int wpm) override;
    void SetTone(int hz) override;
    void SetVolume(int percent) override;
    void SetWeighting(int percent) override;
    void SetSoundOn(bool on) override;
    void SetPtt(bool on) override;
    void SetPttLeadIn(int ms) override;
    void Tune(int seconds) override;
    void Exit() override;

  private:
    struct Item {
        net::TextId id = 0;
        net::KeyedText text;
        int tuneSeconds = 0; // a tune in place of a text
        int elements = 0;    // the text's, counted beforehand
    };
    void Apply();
    void SetLines();
    void KeyQueued();
    void KeyText(const Item &item);
    void KeyTune(int seconds);
    void ElementKeyed();
    void SayKeyed(net::TextId id);
    // Says the words back that are due once the keying has ended.
    void SayHeldLater();
    void HandPtt(bool raise);
    void DropPttAfterKeying();
    bool Stopped() const { return stopGeneration_ != keyingGeneration_; }

    keyer::Keyer &keyer_;
    platform::Keying parts_;
    platform::linux_backend::KeyingSchedule &schedule_;
    SwitchedSound &sound_;
    const StartValues start_;
    StartValues now_;
    // The speed the logging program set, which its texts' marks step from.
    int setWpm_;
    bool soundOn_ = true;
    bool pttHeld_ = false;     // a1
    bool pttDropOwed_ = false; // a0 while keying
    std::deque<Item> queue_;
    bool keying_ = false;
    ElementCount count_;
    // The text being keyed, and its elements still to key.
    net::TextId keyingId_ = 0;
    int elementsLeft_ = 0;
    QTimer heldTimer_;
    // An abort or reset during a send bumps it: the send ends there.
    unsigned stopGeneration_ = 0;
    unsigned keyingGeneration_ = 0;
    std::function<void(net::TextId)> keyed_;
    std::function<void()> exit_;
};

} // namespace daemon_keyer
