// SPDX-License-Identifier: GPL-3.0-or-later
// Keyed sound written to a file rather than played, and the progress of a
// long job with the operator's way to stop it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include <QString>

class QWidget;

namespace platform {

// One sound file being written. Times count from the start of the keying;
// the file holds each at its nearest sample. Destroyed without Commit,
// it leaves nothing behind and the file it was to replace untouched.
class SoundFile {
  public:
    virtual ~SoundFile() = default;
    // A tone passing half amplitude at `at` rising and `at + length`
    // falling. Tones come in the order they were keyed and never overlap.
    virtual void Tone(std::chrono::microseconds at, std::uint32_t hz,
                      std::chrono::microseconds length) = 0;
    // Ends the keying at `end` and puts the file in place.
    virtual void Commit(std::chrono::microseconds end) = 0;
};

class SoundFiles {
  public:
    virtual ~SoundFiles() = default;
    // The file dialog filter ("Description|patterns") of the formats that
    // can be written.
    virtual QString Filter() const = 0;
    // Starts writing `name` in the format its extension names, for keying
    // that lasts `total`. Every failure, a format that cannot hold that
    // much sound among them, throws std::runtime_error with a message for
    // the operator.
    virtual std::unique_ptr<SoundFile> Create(const QString &name,
                                              std::chrono::microseconds total) = 0;
};

// A long job's progress in front of `owner` (none: nothing is shown).
class Progress {
  public:
    virtual ~Progress() = default;
    virtual void Begin(QWidget *owner, const QString &text, std::uint64_t total) = 0;
    // False once the operator has asked to stop.
    virtual bool Advance(std::uint64_t done) = 0;
    virtual void End() = 0;
};

} // namespace platform
