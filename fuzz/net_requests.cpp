// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as one datagram to the network keyer, parsed as the keyer
// started on /dev/ttyUSB0 parses it. Rules: no crash; the same bytes give
// the same request and notes; a datagram that starts with ESC is never a
// text and one that does not is never anything else; what is read is at
// most 256 bytes, up to the first zero byte; a text's characters never hold
// a speed mark, a gap mark or a zero byte, and its pieces put back together
// with their marks are the text as it came (in Windows-1251 the same
// characters as the UTF-8 it came in); an echo is asked exactly by a final
// caret; every value set is within its range; a device is taken only when
// it is the one started; a datagram that holds something and asks nothing
// says why.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <QStringDecoder>

#include "fuzz/FuzzSupport.h"
#include "net/Requests.h"
#include "text/Cp1251.h"
#include "text/Utf8Text.h"

namespace {
using namespace net;

const ParseContext Started{"/dev/ttyUSB0"};

// The text a text request stands for, its marks put back.
QByteArray Rebuilt(const KeyedText &pieces) {
    QByteArray text;
    QByteArray::value_type previous = 0;
    for (const TextPiece &p : pieces) {
        switch (p.kind) {
        case TextPiece::Kind::Characters:
            fuzz::Require(!p.characters.isEmpty(), "no empty run of characters");
            fuzz::Require(previous != 'c', "runs of characters are merged");
            for (const char c : p.characters)
                fuzz::Require(c != '+' && c != '-' && c != '~' && c != '\0',
                              "characters hold no mark and no zero byte");
            text += p.characters;
            previous = 'c';
            continue;
        case TextPiece::Kind::Faster: text += '+'; break;
        case TextPiece::Kind::Slower: text += '-'; break;
        case TextPiece::Kind::HalfGap: text += '~'; break;
        }
        previous = 'm';
    }
    return text;
}

void CheckText(const Text &text, const QByteArray &read) {
    const bool caret = read.endsWith('^');
    fuzz::Require(text.echo.has_value() == caret, "an echo is asked exactly by a final caret");
    const QByteArray body = caret ? read.chopped(1) : read;
    if (caret) fuzz::Require(*text.echo == body, "the echo is the text as it came");
    const QByteArray keyed = Rebuilt(text.pieces);
    if (textfile::IsUtf8Text(body)) {
        fuzz::Require(cp1251::Decode(keyed) == QStringDecoder(QStringDecoder::Utf8).decode(body),
                      "UTF-8 is keyed as the same characters in Windows-1251");
    } else {
        fuzz::Require(keyed == body, "the text is keyed as it came");
    }
}

void CheckValue(const Request &request) {
    const auto within = [](const Range &r, int v, const char *rule) {
        fuzz::Require(r.Holds(v), rule);
    };
    if (auto *r = std::get_if<Speed>(&request)) within(SpeedWpm, r->wpm, "speed in range");
    if (auto *r = std::get_if<Tone>(&request)) within(ToneHz, r->hz, "tone in range");
    if (auto *r = std::get_if<Volume>(&request))
        within(VolumePercent, r->percent, "volume in range");
    if (auto *r = std::get_if<Weighting>(&request))
        within(WeightingPercent, r->percent, "weighting in range");
    if (auto *r = std::get_if<PttLead>(&request)) within(PttLeadMs, r->ms, "lead-in in range");
    if (auto *r = std::get_if<Tune>(&request)) within(TuneSeconds, r->seconds, "tune in range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    const Parsed parsed = Parse(datagram, Started);
    const Parsed again = Parse(datagram, Started);
    fuzz::Require(parsed.request == again.request && parsed.notes == again.notes,
                  "the same bytes, the same request");

    // What is read: the first 256 bytes at most (fewer where a UTF-8 text's
    // character would be split), up to a zero byte.
    qsizetype cut = std::min(datagram.size(), MaxDatagram);
    if (datagram.size() > MaxDatagram && textfile::IsUtf8Text(datagram)) {
        while ((uchar(datagram[cut]) & 0xC0) == 0x80)
            --cut;
    }
    QByteArray most = datagram.left(cut);
    if (const qsizetype zero = most.indexOf('\0'); zero >= 0) most.truncate(zero);
    if (datagram.size() > MaxDatagram)
        fuzz::Require(!parsed.notes.isEmpty(), "a datagram cut is said");
    if (most.isEmpty()) {
        fuzz::Require(!parsed.request, "nothing read asks nothing");
        return 0;
    }
    if (!parsed.request) {
        fuzz::Require(!parsed.notes.isEmpty(), "a request not taken is said");
        return 0;
    }
    const Request &request = *parsed.request;
    const bool escape = most.front() == '\x1b';
    const Text *text = std::get_if<Text>(&request);
    fuzz::Require(escape != (text != nullptr), "ESC starts every request but a text");
    if (text) {
        CheckText(*text, most);
        return 0;
    }
    CheckValue(request);
    if (auto *r = std::get_if<ReplyText>(&request)) {
        fuzz::Require(!r->text.contains('\0') && r->text.size() <= MaxDatagram - 2,
                      "a reply text is what followed ESC h, read");
        fuzz::Require(most.sliced(2).startsWith(r->text), "a reply text is as it came");
    }
    if (std::holds_alternative<KeyingDevice>(request)) {
        const QByteArray name = most.sliced(2).trimmed();
        fuzz::Require(name == "/dev/ttyUSB0" || name == "ttyUSB0",
                      "only the device started with is taken");
    }
    return 0;
}
