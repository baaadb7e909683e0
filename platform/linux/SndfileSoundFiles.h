// SPDX-License-Identifier: GPL-3.0-or-later
// Keyed sound written to files through libsndfile, the tone rendered by
// the same sample math as the sound card's.
#pragma once

#include "platform/SoundFiles.h"

namespace platform::linux_backend {

class SndfileSoundFiles final : public SoundFiles {
  public:
    // 48 kHz mono everywhere: the one rate Opus and the sound card share.
    static constexpr std::uint32_t Rate = 48000;

    QString Filter() const override;
    std::unique_ptr<SoundFile> Create(const QString &name,
                                      std::chrono::microseconds total) override;

    // Frames a file of `total` keying holds: the keying with half a ramp of
    // silence before and after, so that every edge is whole.
    static std::uint64_t Frames(std::chrono::microseconds total);
};

} // namespace platform::linux_backend
