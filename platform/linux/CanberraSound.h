// SPDX-License-Identifier: GPL-3.0-or-later
// System sounds as the desktop plays them: each box icon's sound is one of
// the sound theme's event sounds, played through libcanberra by the
// desktop's sound server.
#pragma once

#include <memory>

#include "platform/Platform.h"
#include "platform/linux/KeyingSchedule.h"

namespace platform::linux_backend {

class CanberraSound final : public SystemSound {
  public:
    // A sound asked for while keying is heard in its place among the tones:
    // the end of a send after its last tone.
    explicit CanberraSound(const KeyingSchedule &schedule);
    CanberraSound(const CanberraSound &) = delete;
    CanberraSound &operator=(const CanberraSound &) = delete;
    ~CanberraSound() override;

    // Hands the sound to a player thread and returns at once: reaching a
    // sound server can take long (or forever, if it is frozen), and the
    // window must not wait for it. Without a server nothing is heard.
    void Chime(BoxIcon icon) override;

    // The theme's event sound for a box icon's sound.
    static const char *EventId(BoxIcon icon);

  private:
    struct Player;
    const KeyingSchedule &schedule_;
    std::shared_ptr<Player> player_;
};

} // namespace platform::linux_backend
