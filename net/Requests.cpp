// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Requests.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>

#include "text/Cp1251.h"
#include "text/Utf8Text.h"

namespace net {

Q_LOGGING_CATEGORY(netLog, "keyer.net", QtInfoMsg)

namespace {

constexpr char Esc = 27;

// Bytes as the log shows them: printable ASCII as it is, the rest as \xNN.
QString Shown(QByteArrayView bytes) {
    QString s;
    for (const char c : bytes) {
        const auto b = uchar(c);
        if (b >= 0x20 && b < 0x7F)
            s.append(QLatin1Char(c));
        else
            s.append(QStringLiteral("\\x%1").arg(uint(b), 2, 16, QLatin1Char('0')));
    }
    return s;
}

// A decimal whole number with an optional sign, blanks around it allowed.
struct Number {
    enum class Is { Malformed, Huge, Value } is = Is::Malformed;
    int value = 0;
};

Number ReadNumber(QByteArrayView bytes) {
    QByteArrayView v = bytes.trimmed();
    // from_chars takes a minus of its own, and no plus.
    const bool plus = v.startsWith('+');
    if (plus) v = v.sliced(1);
    if (v.isEmpty() || (plus && v.startsWith('-'))) return {};
    int value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (end != v.data() + v.size()) return {};
    if (ec == std::errc::result_out_of_range) return {Number::Is::Huge, 0};
    if (ec != std::errc()) return {};
    return {Number::Is::Value, value};
}

// How an escape's value is read.
enum class Takes {
    Nothing, // no value: anything after the code is ignored
    Number,  // a number within `range`
    Bytes,   // the rest of the datagram, as it is
};

using Make = std::optional<Request> (*)(int number, QByteArrayView bytes,
                                        const ParseContext &context, QStringList &notes);

struct Escape {
    char code;
    const char *what; // the setting or command, for the log
    Takes takes;
    Range range;
    // Above the range: cut to its top instead of ignored.
    bool clipsHigh;
    // The request for a value read; none when the value is not taken (the
    // reason is added to `notes`).
    Make make;
};

template <typename R>
constexpr Make Plain = [](int, QByteArrayView, const ParseContext &,
                          QStringList &) -> std::optional<Request> { return R{}; };
template <typename R>
constexpr Make Valued = [](int n, QByteArrayView, const ParseContext &,
                           QStringList &) -> std::optional<Request> { return R{n}; };
template <char Code>
constexpr Make NothingToDo = [](int, QByteArrayView, const ParseContext &,
                                QStringList &) -> std::optional<Request> { return Unused{Code}; };

std::optional<Request> PttSwitched(int n, QByteArrayView, const ParseContext &, QStringList &) {
    return Ptt{n == 1};
}

std::optional<Request> ReplyAsked(int, QByteArrayView bytes, const ParseContext &, QStringList &) {
    return ReplyText{bytes.toByteArray()};
}

// The value names the device the lines are on, as it was started (with
// or without /dev/): nothing from the network ever names a file to open.
std::optional<Request> DeviceNamed(int, QByteArrayView bytes, const ParseContext &context,
                                   QStringList &notes) {
    const QByteArrayView name = bytes.trimmed();
    const QByteArrayView device = context.device;
    const bool same = !name.isEmpty() &&
                      (name == device || (device.startsWith("/dev/") && name == device.sliced(5)));
    if (same) return KeyingDevice{};
    notes << QStringLiteral("устройство «%1» (ESC 8) отброшено: ключ работает только на том, "
                            "с которым запущен (%2)")
                 .arg(Shown(bytes),
                      device.isEmpty() ? QStringLiteral("нет устройства") : Shown(device));
    return std::nullopt;
}

// One letter: `n` for none, any other for a sound system.
std::optional<Request> SoundSystemNamed(int, QByteArrayView bytes, const ParseContext &,
                                        QStringList &notes) {
    const QByteArrayView letter = bytes.trimmed();
    if (letter.size() == 1) return SoundSystem{letter != "n"};
    notes << QStringLiteral("звуковая система «%1» (ESC f) отброшена: ждётся одна буква")
                 .arg(Shown(bytes));
    return std::nullopt;
}

constexpr Range NoRange{0, 0};

constexpr Escape Escapes[] = {
    {'0', "сброс", Takes::Nothing, NoRange, false, Plain<Reset>},
    {'2', "скорость", Takes::Number, SpeedWpm, false, Valued<Speed>},
    {'3', "тон", Takes::Number, ToneHz, false, Valued<Tone>},
    {'4', "прерывание", Takes::Nothing, NoRange, false, Plain<Abort>},
    {'5', "выход", Takes::Nothing, NoRange, false, Plain<Exit>},
    {'6', "пословный режим", Takes::Nothing, NoRange, false, Plain<WordMode>},
    {'7', "вес", Takes::Number, WeightingPercent, false, Valued<Weighting>},
    {'8', "устройство", Takes::Bytes, NoRange, false, DeviceNamed},
    // The port is set at the start only: the request stays for old loggers.
    {'9', "порт", Takes::Bytes, NoRange, false, NothingToDo<'9'>},
    {'a', "PTT", Takes::Number, Range{0, 1}, false, PttSwitched},
    {'b', "выход SSB", Takes::Bytes, NoRange, false, NothingToDo<'b'>},
    {'c', "настройка", Takes::Number, TuneSeconds, false, Valued<Tune>},
    {'d', "упреждение PTT", Takes::Number, PttLeadMs, true, Valued<PttLead>},
    {'e', "переключатель диапазонов", Takes::Bytes, NoRange, false, NothingToDo<'e'>},
    {'f', "звуковая система", Takes::Bytes, NoRange, false, SoundSystemNamed},
    {'g', "громкость", Takes::Number, VolumePercent, false, Valued<Volume>},
    {'h', "ответ", Takes::Bytes, NoRange, false, ReplyAsked},
};

std::optional<Request> ParseEscape(QByteArrayView body, const ParseContext &context,
                                   QStringList &notes) {
    if (body.isEmpty()) {
        notes << QStringLiteral("запрос из одного ESC, без кода, отброшен");
        return std::nullopt;
    }
    const char code = body.front();
    const QByteArrayView value = body.sliced(1);
    const auto *e = std::find_if(std::begin(Escapes), std::end(Escapes),
                                 [&](const Escape &x) { return x.code == code; });
    if (e == std::end(Escapes)) {
        notes << QStringLiteral("неизвестный запрос ESC «%1» отброшен").arg(Shown(body));
        return std::nullopt;
    }
    const QString what = QStringLiteral("запрос «%1» (ESC %2)")
                             .arg(QString::fromUtf8(e->what), Shown(QByteArrayView(&code, 1)));
    switch (e->takes) {
    case Takes::Nothing:
        if (!value.trimmed().isEmpty())
            notes << QStringLiteral("%1: лишнее «%2» после кода не учтено").arg(what, Shown(value));
        return e->make(0, {}, context, notes);
    case Takes::Bytes: return e->make(0, value, context, notes);
    case Takes::Number: break;
    }
    const Number n = ReadNumber(value);
    const QString range = QStringLiteral("%1…%2").arg(e->range.low).arg(e->range.high);
    if (n.is == Number::Is::Malformed) {
        notes << QStringLiteral("%1 отброшен: «%2» — не целое число").arg(what, Shown(value));
        return std::nullopt;
    }
    const bool high =
        n.is == Number::Is::Huge ? !value.trimmed().startsWith('-') : n.value > e->range.high;
    if (high && e->clipsHigh) {
        notes << QStringLiteral("%1: %2 больше %3, взято %3")
                     .arg(what, Shown(value.trimmed()))
                     .arg(e->range.high);
        return e->make(e->range.high, {}, context, notes);
    }
    if (n.is == Number::Is::Huge || !e->range.Holds(n.value)) {
        notes << QStringLiteral("%1 отброшен: %2 вне пределов %3")
                     .arg(what, Shown(value.trimmed()), range);
        return std::nullopt;
    }
    return e->make(n.value, {}, context, notes);
}

// The text in Windows-1251: a datagram of valid UTF-8 with more than ASCII
// is converted, as a text file is; refused, as a file is, when it holds a
// character the code page lacks, rather than keying a wrong word.
std::optional<QByteArray> InCodePage(const QByteArray &bytes, QStringList &notes) {
    if (!textfile::IsUtf8Text(bytes)) return bytes;
    const cp1251::Converted text = cp1251::FromUtf8(bytes);
    if (const std::optional<cp1251::Lacking> &lacking = text.lacking) {
        notes << QStringLiteral("текст отброшен: он в UTF-8, и его знака «%1» (U+%2) нет в "
                                "Windows-1251, в которой он передаётся")
                     .arg(lacking->character, lacking->code);
        return std::nullopt;
    }
    return text.bytes;
}

KeyedText Pieces(const QByteArray &text) {
    KeyedText pieces;
    for (const char c : text) {
        using Kind = TextPiece::Kind;
        const Kind kind = c == '+'   ? Kind::Faster
                          : c == '-' ? Kind::Slower
                          : c == '~' ? Kind::HalfGap
                                     : Kind::Characters;
        if (kind != Kind::Characters) {
            pieces.push_back({kind, {}});
            continue;
        }
        if (pieces.empty() || pieces.back().kind != Kind::Characters)
            pieces.push_back({Kind::Characters, {}});
        pieces.back().characters.append(c);
    }
    return pieces;
}

std::optional<Request> ParseText(const QByteArray &bytes, QStringList &notes) {
    Text text;
    QByteArray body = bytes;
    if (body.endsWith('^')) {
        body.chop(1);
        text.echo = body;
    }
    const std::optional<QByteArray> inCodePage = InCodePage(body, notes);
    if (!inCodePage) return std::nullopt;
    text.pieces = Pieces(*inCodePage);
    return text;
}

// Where the datagram is cut to its longest: at a character's start when it
// is UTF-8 text, so that its last character is not keyed as two wrong ones.
qsizetype CutAt(const QByteArray &datagram) {
    qsizetype at = MaxDatagram;
    if (textfile::IsUtf8Text(datagram)) {
        while (at > 0 && (uchar(datagram[at]) & 0xC0) == 0x80)
            --at;
    }
    return at;
}

} // namespace

Parsed Parse(const QByteArray &datagram, const ParseContext &context) {
    Parsed parsed;
    QByteArray bytes = datagram;
    if (bytes.size() > MaxDatagram) {
        bytes.truncate(CutAt(datagram));
        parsed.notes << QStringLiteral("датаграмма в %1 байт: взяты первые %2, остальное "
                                       "отброшено")
                            .arg(datagram.size())
                            .arg(bytes.size());
    }
    // A zero byte ends a request, as it ends a text: what follows it is
    // not part of it (a sender that counts the terminating zero says so
    // with nothing after it).
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0) {
        const QByteArrayView after = QByteArrayView(bytes).sliced(zero);
        if (std::any_of(after.begin(), after.end(), [](char c) { return c != '\0'; }))
            parsed.notes << QStringLiteral("нулевой байт (байт %1): запрос взят до него, "
                                           "остальное отброшено")
                                .arg(zero + 1);
        bytes.truncate(zero);
    }
    if (bytes.isEmpty()) return parsed;
    if (bytes.front() == Esc)
        parsed.request = ParseEscape(QByteArrayView(bytes).sliced(1), context, parsed.notes);
    else
        parsed.request = ParseText(bytes, parsed.notes);
    return parsed;
}

} // namespace net
