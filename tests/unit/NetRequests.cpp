// SPDX-License-Identifier: GPL-3.0-or-later
// A logging program's datagrams as the network keyer reads them: what each
// asks to key, set or answer, and which are cut, ignored or refused with a
// word in the log. Every expected text is written out as bytes (the
// Windows-1251 ones as the code page's table has them), not made by the
// converter under test.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/Requests.h"

namespace net {

// Failures show the request, not its bytes.
void PrintTo(const Request &request, std::ostream *os) {
    // The generic lambda is instantiated once per alternative of Request, so the type tests inside
    // are settled at compile time and a branch may name a field that only its own type has. An
    // alternative without a branch below still prints its type name.
    std::visit(
        [os](const auto &r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, Text>) {
                *os << "Text{";
                for (const TextPiece &p : r.pieces) {
                    switch (p.kind) {
                    // Keyed characters are Windows-1251 bytes, which would be unreadable or
                    // invalid in a UTF-8 log, so they are printed as hex.
                    case TextPiece::Kind::Characters:
                        *os << '"' << p.characters.toHex(' ').toStdString() << "\" ";
                        break;
                    case TextPiece::Kind::Faster: *os << "+ "; break;
                    case TextPiece::Kind::Slower: *os << "- "; break;
                    case TextPiece::Kind::HalfGap: *os << "~ "; break;
                    }
                }
                // An echo that is present but empty prints as echo "", while an absent one prints
                // nothing. The two are different requests, so a failure has to show which it was.
                if (r.echo) *os << "echo \"" << r.echo->toStdString() << '"';
                *os << '}';
            } else {
                *os << typeid(R).name();
                if constexpr (std::is_same_v<R, Speed>) *os << ' ' << r.wpm;
                if constexpr (std::is_same_v<R, Tone>) *os << ' ' << r.hz;
                if constexpr (std::is_same_v<R, Volume> || std::is_same_v<R, Weighting>)
                    *os << ' ' << r.percent;
                // These flags come out as 1 or 0, since the stream is not set to boolalpha.
                if constexpr (std::is_same_v<R, Ptt> || std::is_same_v<R, SoundSystem>)
                    *os << ' ' << r.on;
                if constexpr (std::is_same_v<R, PttLead>) *os << ' ' << r.ms;
                if constexpr (std::is_same_v<R, Tune>) *os << ' ' << r.seconds;
                if constexpr (std::is_same_v<R, ReplyText>)
                    *os << " \"" << r.text.toStdString() << '"';
                if constexpr (std::is_same_v<R, Unused>) *os << ' ' << r.code;
            }
        },
        request);
}

} // namespace net

namespace {
using namespace net;

// One datagram and the whole result expected of it. A request of nullopt means Parse must hand
// back nothing to carry out; the note is checked separately, because a request may be accepted and
// still be remarked on.
struct Case {
    std::string name;
    QByteArray datagram;
    std::optional<Request> request;
    // What the log must say of it ("": nothing at all).
    QString note = {};
};

// Kept apart from the text that follows because a hex escape in a literal takes in every hex digit
// after it: "\x1b225" would be read as one oversized escape, not as ESC and "225". Joining with +
// also keeps the code and value readable in the tables.
const QByteArray Esc("\x1b");
// The device the keyer counts as started with in every case; the ESC 8 cases are judged against
// it.
const ParseContext Started{"/dev/ttyUSB0"};

TextPiece Chars(const QByteArray &c) { return {TextPiece::Kind::Characters, c}; }
const TextPiece Faster{TextPiece::Kind::Faster, {}};
const TextPiece Slower{TextPiece::Kind::Slower, {}};
const TextPiece HalfGap{TextPiece::Kind::HalfGap, {}};

QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }

// Runs Parse on each case and compares both the request and the notes. A wrong number of notes
// where one is expected ends the function, so the later cases of that table are not run until it
// is mended; other mismatches let the loop go on.
void Check(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = Parse(c.datagram, Started);
        EXPECT_EQ(parsed.request, c.request);
        // An empty note is a demand for silence, not a missing expectation: a case that leaves it
        // out fails if Parse logs anything.
        if (c.note.isEmpty()) {
            EXPECT_TRUE(parsed.notes.isEmpty()) << parsed.notes.join(u'\n').toStdString();
        } else {
            // ASSERT rather than EXPECT, since the next line reads notes[0] and must not run on an
            // empty list.
            ASSERT_EQ(parsed.notes.size(), 1) << parsed.notes.join(u'\n').toStdString();
            // Only a fragment is looked for, usually the offending value, the allowed range or a
            // byte count, so the wording around it can change freely.
            EXPECT_TRUE(parsed.notes[0].contains(c.note))
                << parsed.notes[0].toStdString() << " lacks " << c.note.toStdString();
        }
    }
}

// Each mark becomes a piece of its own and splits the characters around it: "CQ+TEST-DE~K" gives
// four runs of characters with three marks between them. Runs with nothing in them are left out,
// so "++-~" is four marks and no characters. ESC introduces a request only as the first byte.
TEST(NetRequests, TextIsKeyedWithItsSpeedMarksAndGaps) {
    Check({
        {"plain", "CQ TEST DE UA3ABC", Text{{Chars("CQ TEST DE UA3ABC")}}},
        {"speed up, down and a half gap", "CQ+TEST-DE~K",
         Text{{Chars("CQ"), Faster, Chars("TEST"), Slower, Chars("DE"), HalfGap, Chars("K")}}},
        {"marks only", "++-~", Text{{Faster, Faster, Slower, HalfGap}}},
        {"a mark first and last", "+5NN-", Text{{Faster, Chars("5NN"), Slower}}},
        {"blanks and line breaks are the text's", " TU\r\n", Text{{Chars(" TU\r\n")}}},
        {"ESC inside a text is a character",
         "A\x1b"
         "2",
         Text{{Chars("A\x1b"
                     "2")}}},
        {"a single byte", "E", Text{{Chars("E")}}},
    });
}

// One final caret is taken off, and what stood before it is both keyed and set as the echo. "TU^^"
// therefore keys "TU^" and echoes the same. For a lone caret the echo is set but empty, which must
// stay distinct from no echo. The pieces lose the marks, while the echo keeps them.
TEST(NetRequests, ACaretAtTheEndAsksForTheTextBack) {
    Check({
        {"caret", "TU^", Text{{Chars("TU")}, QByteArray("TU")}},
        {"caret alone: nothing keyed, still answered", "^", Text{{}, QByteArray("")}},
        {"marks in the echo as sent", "5+NN^",
         Text{{Chars("5"), Faster, Chars("NN")}, QByteArray("5+NN")}},
        {"only the last caret asks", "TU^^", Text{{Chars("TU^")}, QByteArray("TU^")}},
        {"a caret inside is a character", "A^B", Text{{Chars("A^B")}}},
        {"a caret before the terminating zero", QByteArray("TU^\0", 4),
         Text{{Chars("TU")}, QByteArray("TU")}},
        // The echo is the sender's own bytes, UTF-8 as it came.
        {"UTF-8 caret text", "ТЕСТ^", Text{{Chars(Hex("d2c5d1d2"))}, QByteArray("ТЕСТ")}},
    });
}

// Valid UTF-8 is converted and anything else is taken as Windows-1251 already, so the 12 UTF-8
// bytes of the second case and the 6 bytes of the first give the same text. One character without
// a place in the code page refuses the whole datagram: the "CQ " before it is not keyed either.
TEST(NetRequests, CyrillicIsKeyedInWindows1251FromEitherEncoding) {
    Check({
        {"Windows-1251 bytes as they are", Hex("cfd0c8c2c5d2"), Text{{Chars(Hex("cfd0c8c2c5d2"))}}},
        {"UTF-8 converted", "ПРИВЕТ", Text{{Chars(Hex("cfd0c8c2c5d2"))}}},
        {"UTF-8 with marks", "РА+ДИО ЁЖ",
         Text{{Chars(Hex("d0c0")), Faster, Chars(Hex("c4c8ce20a8c6"))}}},
        {"UTF-8 beyond the code page refused", "CQ ☺", std::nullopt, "U+263A"},
        {"a character outside the basic plane refused", "TU \xf0\x9f\x93\xbb", std::nullopt,
         "U+1F4FB"},
        // Not valid UTF-8: read as the code page's bytes.
        {"a lone UTF-8 lead byte is Windows-1251", Hex("d0"), Text{{Chars(Hex("d0"))}}},
    });
}

// Sizes in the notes are those of the datagram as received, and the position of a zero byte counts
// from 1: in "CQ\0DE" it is byte 3. Zeros with nothing else after them are dropped silently.
// Literals with a zero inside need the explicit length, or QByteArray would stop at it.
TEST(NetRequests, EmptyZeroAndOversizeDatagrams) {
    const QByteArray longest(256, 'A');
    // 128 Cyrillic letters in 256 bytes of UTF-8, then more.
    QByteArray cyrillic;
    // 150 letters of two bytes make the 300 bytes named in the note; the first 256 bytes hold 128
    // whole letters.
    for (int i = 0; i < 150; ++i)
        cyrillic += "Ж";
    // With 255 letters A and a two-byte Ж, a cut at 256 would leave half a character and the rest
    // would no longer be valid UTF-8, so only 255 bytes stay. The limit counts ESC and the code
    // too: of the 302 bytes in the last case 256 remain, which leaves 254 for the reply text.
    Check({
        {"empty", "", std::nullopt},
        {"a zero byte alone", QByteArray(1, '\0'), std::nullopt},
        {"zeros alone", QByteArray(5, '\0'), std::nullopt},
        {"the terminating zero says nothing", QByteArray("CQ\0", 3), Text{{Chars("CQ")}}},
        {"a zero byte cuts the rest", QByteArray("CQ\0DE", 5), Text{{Chars("CQ")}}, "байт 3"},
        {"a zero first cuts everything", QByteArray("\0CQ", 3), std::nullopt, "байт 1"},
        {"256 bytes whole", longest, Text{{Chars(longest)}}},
        {"257 bytes cut to 256", longest + "B", Text{{Chars(longest)}}, "257"},
        {"64 KiB cut to 256", QByteArray(65000, 'A'), Text{{Chars(longest)}}, "65000"},
        {"a caret past the cut asks nothing", longest + "^", Text{{Chars(longest)}}, "257"},
        {"UTF-8 cut between characters", cyrillic, Text{{Chars(QByteArray(128, '\xc6'))}}, "300"},
        {"UTF-8 cut before a character it would split", QByteArray(255, 'A') + "Ж",
         Text{{Chars(QByteArray(255, 'A'))}}, "257"},
        {"an escape cut to 256", Esc + "h" + QByteArray(300, 'x'), ReplyText{QByteArray(254, 'x')},
         "302"},
    });
}

TEST(NetRequests, EscapesWithoutAValue) {
    // The code is the character after ESC, so "0" is the digit and not a zero byte. In the last
    // case the second ESC is itself the unknown code, and the note must show it as the four
    // printable characters \x1b, not as a raw control byte.
    Check({
        {"reset", Esc + "0", Reset{}},
        {"abort", Esc + "4", Abort{}},
        {"exit", Esc + "5", Exit{}},
        {"word mode", Esc + "6", WordMode{}},
        {"a line break after it", Esc + "4\r\n", Abort{}},
        // Taken whatever follows: an abort or reset must never be lost.
        {"abort with more after it", Esc + "4now", Abort{}, "now"},
        {"reset with more after it", Esc + "0 1", Reset{}, "1"},
        {"ESC alone", Esc, std::nullopt, "ESC"},
        {"ESC and the terminating zero", Esc + QByteArray(1, '\0'), std::nullopt, "ESC"},
        {"unknown code", Esc + "x12", std::nullopt, "x12"},
        {"upper case is another code", Esc + "H", std::nullopt, "H"},
        {"ESC ESC", Esc + Esc + "4", std::nullopt, "\\x1b4"},
    });
}

// The value ranges as the protocol gives them, with the edges and just
// past them, and the ways a value is malformed.
TEST(NetRequests, NumericSettingsTakeTheirRangeAndNothingElse) {
    // The first character is the code and the rest its value: "225" is code 2 with 25, "30" is
    // code 3 with 0. Blanks around a number are dropped, but "3 0" must not close up into 30.
    // Values too large for an int must be refused, not wrapped into the range. Where a zero byte
    // cuts the value, the 25 before it still counts.
    Check({
        {"speed", Esc + "225", Speed{25}},
        {"speed lowest", Esc + "24", Speed{4}},
        {"speed highest", Esc + "260", Speed{60}},
        {"speed below", Esc + "23", std::nullopt, "4…60"},
        {"speed above", Esc + "261", std::nullopt, "61"},
        {"speed zero", Esc + "20", std::nullopt, "4…60"},
        {"speed negative", Esc + "2-30", std::nullopt, "-30"},
        {"speed with a plus", Esc + "2+30", Speed{30}},
        {"speed with blanks and a line break", Esc + "2 30 \r\n", Speed{30}},
        {"speed with leading zeros", Esc + "2007", Speed{7}},
        {"speed missing", Esc + "2", std::nullopt, "не целое"},
        {"speed blank", Esc + "2  ", std::nullopt, "не целое"},
        {"speed not a number", Esc + "2fast", std::nullopt, "fast"},
        {"speed with a fraction", Esc + "225.5", std::nullopt, "25.5"},
        {"speed hexadecimal", Esc + "20x1e", std::nullopt, "0x1e"},
        {"speed two numbers", Esc + "23 0", std::nullopt, "3 0"},
        {"speed sign alone", Esc + "2-", std::nullopt, "не целое"},
        {"speed two signs", Esc + "2+-5", std::nullopt, "не целое"},
        {"speed past int", Esc + "299999999999", std::nullopt, "99999999999"},
        {"speed then zero then more", Esc + "225" + QByteArray(1, '\0') + "0", Speed{25}, "байт"},

        {"tone", Esc + "3800", Tone{800}},
        {"tone zero: lines alone", Esc + "30", Tone{0}},
        {"tone highest", Esc + "34000", Tone{4000}},
        {"tone above", Esc + "34001", std::nullopt, "0…4000"},
        {"tone negative", Esc + "3-1", std::nullopt, "-1"},

        {"volume", Esc + "g70", Volume{70}},
        {"volume zero", Esc + "g0", Volume{0}},
        {"volume full", Esc + "g100", Volume{100}},
        {"volume above", Esc + "g101", std::nullopt, "0…100"},
        {"volume negative", Esc + "g-1", std::nullopt, "-1"},

        {"weighting none", Esc + "70", Weighting{0}},
        {"weighting lightest", Esc + "7-50", Weighting{-50}},
        {"weighting heaviest", Esc + "750", Weighting{50}},
        {"weighting with a plus", Esc + "7+25", Weighting{25}},
        {"weighting below", Esc + "7-51", std::nullopt, "-50…50"},
        {"weighting above", Esc + "751", std::nullopt, "51"},
        {"weighting far below", Esc + "7-99999999999", std::nullopt, "-99999999999"},

        {"tune", Esc + "c5", Tune{5}},
        {"tune none", Esc + "c0", Tune{0}},
        {"tune longest", Esc + "c10", Tune{10}},
        {"tune above", Esc + "c11", std::nullopt, "0…10"},
        {"tune negative", Esc + "c-1", std::nullopt, "-1"},
        {"tune missing", Esc + "c", std::nullopt, "не целое"},
    });
}

TEST(NetRequests, PttAndItsLeadIn) {
    // The lead-in is limited at the top only: 51 becomes 50 with a note, while -1 is refused. The
    // two values past int check that the sign still decides when the number itself does not fit:
    // the positive one gives 50, the negative one nothing.
    Check({
        {"PTT on", Esc + "a1", Ptt{true}},
        {"PTT off", Esc + "a0", Ptt{false}},
        {"PTT two", Esc + "a2", std::nullopt, "0…1"},
        {"PTT negative", Esc + "a-1", std::nullopt, "-1"},
        {"PTT missing", Esc + "a", std::nullopt, "не целое"},
        {"PTT a word", Esc + "aon", std::nullopt, "on"},

        {"lead-in", Esc + "d20", PttLead{20}},
        {"lead-in none", Esc + "d0", PttLead{0}},
        {"lead-in longest", Esc + "d50", PttLead{50}},
        // Longer is cut to the longest and said, not ignored.
        {"lead-in above", Esc + "d51", PttLead{50}, "51"},
        {"lead-in far above", Esc + "d1000", PttLead{50}, "1000"},
        {"lead-in past int", Esc + "d99999999999", PttLead{50}, "99999999999"},
        {"lead-in negative", Esc + "d-1", std::nullopt, "-1"},
        {"lead-in far negative", Esc + "d-99999999999", std::nullopt, "-99999999999"},
        {"lead-in malformed", Esc + "d2O", std::nullopt, "2O"},
    });
}

TEST(NetRequests, DeviceSoundSystemAndTheOutputsThisKeyerHasNot) {
    // The device name is compared as text, with "/dev/" optional, so a climbing path is refused
    // even though it would lead to the same device. An Unused request carries its code alone: "b0"
    // and "b1" give equal requests, and a missing value draws no note.
    Check({
        {"the device started with", Esc + "8/dev/ttyUSB0", KeyingDevice{}},
        {"the same without /dev/", Esc + "8ttyUSB0", KeyingDevice{}},
        {"with a line break", Esc + "8ttyUSB0\n", KeyingDevice{}},
        {"another device", Esc + "8ttyS0", std::nullopt, "ttyS0"},
        {"a path to anything", Esc + "8/etc/passwd", std::nullopt, "/dev/ttyUSB0"},
        {"the device by a climbing path", Esc + "8/dev/../dev/ttyUSB0", std::nullopt, "../"},
        {"a parallel port", Esc + "8parport0", std::nullopt, "parport0"},
        {"no device named", Esc + "8", std::nullopt, "ESC 8"},

        {"sound none: the tone off", Esc + "fn", SoundSystem{false}},
        {"PulseAudio: on", Esc + "fp", SoundSystem{true}},
        {"ALSA: on", Esc + "fa", SoundSystem{true}},
        {"console: on", Esc + "fc", SoundSystem{true}},
        {"soundcard: on", Esc + "fs", SoundSystem{true}},
        {"with a line break", Esc + "fn\r\n", SoundSystem{false}},
        {"no system named", Esc + "f", std::nullopt, "одна буква"},
        {"a word", Esc + "fnone", std::nullopt, "none"},

        {"SSB way, microphone", Esc + "b0", Unused{'b'}},
        {"SSB way, soundcard", Esc + "b1", Unused{'b'}},
        {"band switch", Esc + "e5", Unused{'e'}},
        {"band switch without a value", Esc + "e", Unused{'e'}},
        {"the old port request", Esc + "96789", Unused{'9'}},
    });
}

// Unlike keyed text, a reply is neither converted to Windows-1251 nor split at marks, and unlike a
// numeric value it keeps its blanks. An empty one is still a request. The zero in the last case is
// byte 5, after ESC, h, A and B.
TEST(NetRequests, AReplyTextIsTakenAsItCame) {
    Check({
        {"reply text", Esc + "hTU 5NN", ReplyText{"TU 5NN"}},
        {"empty reply text", Esc + "h", ReplyText{""}},
        {"blanks kept", Esc + "h a b ", ReplyText{" a b "}},
        {"UTF-8 kept as it came", Esc + "hТЕСТ", ReplyText{"ТЕСТ"}},
        {"ends at a zero byte", Esc + QByteArray("hAB\0CD", 6), ReplyText{"AB"}, "байт 5"},
    });
}

} // namespace
