// SPDX-License-Identifier: GPL-3.0-or-later
// The requests a logging program sends the network keyer, one per
// datagram, as the network keyers of Linux loggers take them: a datagram
// is a text to key, unless it starts with ESC, when the next byte names
// a setting or a command and the rest of the datagram is its value.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace net {

Q_DECLARE_LOGGING_CATEGORY(netLog)

// A datagram beyond this is cut to it.
constexpr qsizetype MaxDatagram = 256;

// The ranges the settings are taken in; a value outside is ignored.
struct Range {
    int low;
    int high;
    bool Holds(int v) const { return v >= low && v <= high; }
};
constexpr Range SpeedWpm{4, 60};
constexpr Range ToneHz{0, 4000};
constexpr Range VolumePercent{0, 100};
constexpr Range WeightingPercent{-50, 50};
// A longer lead-in is cut to the longest, not ignored.
constexpr Range PttLeadMs{0, 50};
constexpr Range TuneSeconds{0, 10};
// What `+` and `-` in a text change the speed by.
constexpr int SpeedStepWpm = 2;

// A text's own characters, in Windows-1251, and the marks between them.
struct TextPiece {
    enum class Kind {
        Characters,
        Faster,  // `+`: the speed 2 wpm up from here on
        Slower,  // `-`: 2 wpm down
        HalfGap, // `~`: half a character's gap
    };
    Kind kind = Kind::Characters;
    QByteArray characters; // Characters only
    bool operator==(const TextPiece &) const = default;
};
using KeyedText = std::vector<TextPiece>;

// A text to key after what is queued.
struct Text {
    KeyedText pieces;
    // A text ending in `^` is answered, once keyed, with this (the text as
    // it came, without the caret) and CR LF.
    std::optional<QByteArray> echo = std::nullopt;
    bool operator==(const Text &) const = default;
};
// The start values back, the queue emptied, PTT dropped.
struct Reset {
    bool operator==(const Reset &) const = default;
};
// The element on the air ends now, the queue is emptied.
struct Abort {
    bool operator==(const Abort &) const = default;
};
// The daemon ends, lines down.
struct Exit {
    bool operator==(const Exit &) const = default;
};
// From now on an abort is ignored.
struct WordMode {
    bool operator==(const WordMode &) const = default;
};
struct Speed {
    int wpm;
    bool operator==(const Speed &) const = default;
};
// 0: the lines alone, no tone.
struct Tone {
    int hz;
    bool operator==(const Tone &) const = default;
};
struct Volume {
    int percent;
    bool operator==(const Volume &) const = default;
};
// Dots and dashes longer (or shorter) by this percentage of a dot, the
// gaps the other way, the speed kept.
struct Weighting {
    int percent;
    bool operator==(const Weighting &) const = default;
};
// Raised now, or dropped once the queue is keyed.
struct Ptt {
    bool on;
    bool operator==(const Ptt &) const = default;
};
struct PttLead {
    int ms;
    bool operator==(const PttLead &) const = default;
};
// Key down with the tone for this long.
struct Tune {
    int seconds;
    bool operator==(const Tune &) const = default;
};
// The next text, once keyed, is answered with `h`, this and CR LF.
struct ReplyText {
    QByteArray text;
    bool operator==(const ReplyText &) const = default;
};
// The device the daemon keys, named as it was started: nothing to change.
struct KeyingDevice {
    bool operator==(const KeyingDevice &) const = default;
};
// The tone on, or off for the sound system "none".
struct SoundSystem {
    bool on;
    bool operator==(const SoundSystem &) const = default;
};
// A request for hardware this keyer has not (parallel-port outputs) or a
// setting that no longer does anything (the port): taken, and nothing done.
struct Unused {
    char code;
    bool operator==(const Unused &) const = default;
};

using Request = std::variant<Text, Reset, Abort, Exit, WordMode, Speed, Tone, Volume, Weighting,
                             Ptt, PttLead, Tune, ReplyText, KeyingDevice, SoundSystem, Unused>;

// What the parse knows of the daemon it parses for.
struct ParseContext {
    // The device the keying lines are on, as it was opened ("/dev/ttyUSB0").
    QByteArray device;
};

// One datagram's request, if it holds one, and what is to be said about it
// (what was cut, ignored or refused), for the log.
struct Parsed {
    std::optional<Request> request;
    QStringList notes;
};

Parsed Parse(const QByteArray &datagram, const ParseContext &context);

} // namespace net
