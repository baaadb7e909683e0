// SPDX-License-Identifier: GPL-3.0-or-later
// What every character byte sends, keyed by the keyer's own sender and
// read off the keyed tones: a short tone is a dot, a long one a dash; a
// lone wait of the word gap is a word pause. The pattern shown is checked
// beside it.
#include <array>
#include <sstream>
#include <string>

#include "tests/support/CoreFixture.h"

namespace keyer_test {
namespace {

constexpr std::uint16_t Dot = 11, Dash = 33, WordGap = 777;

struct Row {
    const char *bytes; // hex bytes and ranges "80..95", blank separated
    const char *sends; // dots and dashes, "word pause" or "nothing"
};

// clang-format off
const Row Cyrillic[] = {
    {"C0 E0", "._"},    {"C1 E1", "_..."},  {"C2 E2", ".__"},   {"C3 E3", "__."},
    {"C4 E4", "_.."},   {"C5 E5", "."},     {"A8 B8", "."},     {"C6 E6", "..._"},
    {"C7 E7", "__.."},  {"C8 E8", ".."},    {"C9 E9", ".___"},  {"CA EA", "_._"},
    {"CB EB", "._.."},  {"CC EC", "__"},    {"CD ED", "_."},    {"CE EE", "___"},
    {"CF EF", ".__."},  {"D0 F0", "._."},   {"D1 F1", "..."},   {"D2 F2", "_"},
    {"D3 F3", ".._"},   {"D4 F4", ".._."},  {"D5 F5", "...."},  {"D6 F6", "_._."},
    {"D7 F7", "___."},  {"D8 F8", "____"},  {"D9 F9", "__._"},  {"DA FA", "_.._"},
    {"DB FB", "_.__"},  {"DC FC", "_.._"},  {"DD FD", ".._.."}, {"DE FE", "..__"},
    {"DF FF", "._._"},
};
// The international code (ITU-R M.1677-1).
const Row Latin[] = {
    {"41 61", "._"},   {"42 62", "_..."}, {"43 63", "_._."}, {"44 64", "_.."},  {"45 65", "."},
    {"46 66", ".._."}, {"47 67", "__."},  {"48 68", "...."}, {"49 69", ".."},   {"4A 6A", ".___"},
    {"4B 6B", "_._"},  {"4C 6C", "._.."}, {"4D 6D", "__"},   {"4E 6E", "_."},   {"4F 6F", "___"},
    {"50 70", ".__."}, {"51 71", "__._"}, {"52 72", "._."},  {"53 73", "..."},  {"54 74", "_"},
    {"55 75", ".._"},  {"56 76", "..._"}, {"57 77", ".__"},  {"58 78", "_.._"}, {"59 79", "_.__"},
    {"5A 7A", "__.."},
};
const Row Digits[] = {
    {"30", "_____"}, {"31", ".____"}, {"32", "..___"}, {"33", "...__"}, {"34", "...._"},
    {"35", "....."}, {"36", "_...."}, {"37", "__..."}, {"38", "___.."}, {"39", "____."},
};
// The signs of the international code, and the procedure signals as
// network keyers take them: * AR, < SK, > BK, ! SN, & AS.
const Row Signs[] = {
    {"20", "word pause"}, {"21", "..._."},  {"22", "._.._."}, {"23", "."},
    {"24", "."},          {"25", "."},      {"26", "._..."},  {"27", ".____."},
    {"28", "_.__."},      {"29", "_.__._"}, {"2A", "._._."},  {"2B", "._._."},
    {"2C", "__..__"},     {"2D", "_...._"}, {"2E", "._._._"}, {"2F", "_.._."},
    {"3A", "___..."},     {"3B", "_"},      {"3C", "..._._"}, {"3D", "_..._"},
    {"3E", "_..._._"},    {"3F", "..__.."}, {"40", ".__._."}, {"5B 5C 5D", "__"},
    {"5E", "."},          {"5F", "......"}, {"60", "."},      {"7B..7F", "."},
};
// Windows-1251's quotation marks, apostrophes and dashes send the signs
// they stand for.
const Row HighSigns[] = {
    {"80..83 85..90 95 98..A5 A9 AA AC..B5 BA BC..BF", "."},
    {"84 93 94 AB BB", "._.._."}, {"91 92", ".____."}, {"96 97", "_...._"},
    {"A6 B6", "_.__"},            {"A7 B7", "_.__"},   {"B9", "_"},
};
const Row ControlBytes[] = {
    {"00..09 0B 0C 0E..1F", "word pause"},
    {"0A 0D", "nothing"},
};
// clang-format on

std::vector<int> Bytes(const char *list) {
    std::vector<int> out;
    std::istringstream in(list);
    std::string token;
    while (in >> token) {
        const auto dots = token.find("..");
        const int first = std::stoi(token.substr(0, dots), nullptr, 16);
        const int last =
            dots == std::string::npos ? first : std::stoi(token.substr(dots + 2), nullptr, 16);
        for (int b = first; b <= last; ++b)
            out.push_back(b);
    }
    return out;
}

// The pattern panel's text for a code: each element behind a blank,
// padded with blanks to fourteen characters.
QString PatternOf(const std::string &sends) {
    std::string s;
    for (char c : sends)
        s += {' ', c};
    return QString::fromStdString(s).leftJustified(14, QLatin1Char(' '));
}

using platform::testing::Ev;
using platform::testing::Event;

class CodeTableSends : public CoreFixture {
  protected:
    CodeTableSends() {
        keyer.timing().Use({800, Dot, Dash, 5, 7, WordGap, 1000});
        view.pattern = QStringLiteral("before");
    }

    // Sends one byte and reads back what came out.
    std::string Send(int byte) {
        vp.clearTimeline();
        keyer.code().TakeChar(std::uint8_t(byte));
        keyer.sender().SendChar();
        EXPECT_EQ(keyer.code().CurChar(), byte) << "the sender keeps the character for its caller";
        // Everything but what the view noted: that is the pattern, checked apart.
        std::vector<Event> events;
        for (const Event &e : vp.timeline()) {
            if (e.kind != Ev::Note) events.push_back(e);
        }
        if (events.empty()) return "nothing";
        if (events.size() == 1 && events[0].kind == Ev::Sleep &&
            Length(events[0]) == std::chrono::milliseconds(WordGap))
            return "word pause";
        std::string sends;
        for (const Event &e : events) {
            if (e.kind == Ev::ToneOn)
                sends += Length(e) == std::chrono::milliseconds(Dot)    ? '.'
                         : Length(e) == std::chrono::milliseconds(Dash) ? '_'
                                                                        : '?';
        }
        return sends;
    }
};

TEST_F(CodeTableSends, EveryByteSendsWhatItsCharacterTableSays) {
    const std::pair<const char *, std::vector<Row>> tables[] = {
        {"Cyrillic", {std::begin(Cyrillic), std::end(Cyrillic)}},
        {"Latin", {std::begin(Latin), std::end(Latin)}},
        {"digits", {std::begin(Digits), std::end(Digits)}},
        {"signs", {std::begin(Signs), std::end(Signs)}},
        {"80..BF", {std::begin(HighSigns), std::end(HighSigns)}},
        {"control", {std::begin(ControlBytes), std::end(ControlBytes)}},
    };
    std::array<int, 256> covered{};
    for (const auto &[table, rows] : tables) {
        for (const Row &row : rows) {
            for (int byte : Bytes(row.bytes)) {
                ++covered[byte];
                const std::string expected = row.sends;
                const QString shownBefore = view.pattern;
                EXPECT_EQ(Send(byte), expected) << table << " byte " << std::hex << byte << "\n"
                                                << ::testing::PrintToString(StepsOf());
                const bool keyed = expected != "nothing" && expected != "word pause";
                EXPECT_EQ(view.pattern, keyed ? PatternOf(expected) : shownBefore)
                    << table << " byte " << std::hex << byte;
            }
        }
    }
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(covered[byte], 1) << "byte " << std::hex << byte << " in the tables above";
}

TEST_F(CodeTableSends, LengthClassSetsExactlyOneFlagWhateverTheFlagsHeld) {
    const struct {
        std::uint8_t code;
        int cls;
    } cases[] = {{0x00, 0}, {0x1F, 0}, {0x21, 1}, {0x5D, 2}, {0x7C, 3},
                 {0x97, 4}, {0xBF, 5}, {0xC6, 6}, {0xE0, 7}, {0xFF, 7}};
    for (const auto &c : cases) {
        keyer::CharacterCode::Values held = keyer.code().values();
        held.ClassFlags.fill(1);
        held.CurCode = c.code;
        keyer.code().Restore(held);
        keyer.code().DecodeLengthClass();
        std::array<std::uint8_t, 8> expected{};
        expected[c.cls] = 1;
        EXPECT_EQ(keyer.code().ClassFlags(), expected) << "code " << std::hex << int(c.code);
    }
}

} // namespace
} // namespace keyer_test
