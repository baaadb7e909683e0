// SPDX-License-Identifier: GPL-3.0-or-later
// The key-line analyser the line test trusts: logs of line changes decoded
// into key-downs and codes, holes in a recorded tone, and the plan the
// codes are checked against.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/KeyedElements.h"

namespace {
using audio_tools::Codes;
using audio_tools::Heard;
using audio_tools::Line;

constexpr audio_tools::Timing Start{50, 150, 50, 150, 350};

struct LogCase {
    const char *what;
    const char *log; // "MS DTR RTS" per change, as liblinewatch writes it (in ns)
    const char *dtr, *rts;
    bool endsDown;
};

std::string InNs(const char *msLog) {
    std::istringstream in(msLog);
    std::ostringstream out;
    double ms;
    int dtr, rts;
    while (in >> ms >> dtr >> rts)
        out << std::int64_t(ms * 1e6) << ' ' << dtr << ' ' << rts << '\n';
    return out.str();
}

std::string TestName(const char *what) {
    std::string name;
    for (const char *p = what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

class LineLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(LineLog, DecodesEachLineOnItsOwn) {
    const LogCase c = GetParam();
    std::istringstream in(InNs(c.log));
    const auto log = audio_tools::ReadLineLog(in);
    EXPECT_EQ(Codes(audio_tools::KeyDowns(log, Line::Dtr), Start), c.dtr);
    EXPECT_EQ(Codes(audio_tools::KeyDowns(log, Line::Rts), Start), c.rts);
    EXPECT_EQ(audio_tools::EndsDown(log), c.endsDown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineLog,
    ::testing::Values(
        // DTR leads RTS at each edge by a tenth of a millisecond.
        LogCase{"A, a word space, E",
                "0 1 0  0.1 1 1  50 0 1  50.1 0 0  100 1 0  100.1 1 1  250 0 1  250.1 0 0 "
                "600 1 0  600.1 1 1  650 0 1  650.1 0 0",
                ".- / .", ".- / .", true},
        // Gaps just past the midpoints (100 and 250 ms) between the silences.
        LogCase{"E E, then T", "0 1 1  50 0 0  151 1 1  201 0 0  452 1 1  602 0 0", ". . / -",
                ". . / -", true},
        LogCase{"RTS alone, left raised", "0 0 1  50 0 0  100 0 1  260 0 1", "", ".-", false},
        LogCase{"nothing logged", "", "", "", true}),
    [](const auto &info) { return TestName(info.param.what); });

TEST(JoinHoles, JoinsOnlySilenceNoSenderAsksFor) {
    // A dash with 15 ms of zeros in its middle, then a dot after an element gap.
    std::vector<Heard> tones = {{0, 60}, {75, 150}, {200, 250}};
    const auto holes = audio_tools::JoinHoles(tones, Start.element / 2);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_DOUBLE_EQ(holes[0], 15);
    EXPECT_EQ(Codes(tones, Start), "-.");
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_DOUBLE_EQ(tones[0].endMs, 150);
}

TEST(JoinToPlan, JoinsHolesLongerThanAGap) {
    // Dash, dot, dot asked; the dash has an 80 ms hole, longer than the gaps.
    const audio_tools::Plan plan{Start, {{150, 50}, {50, 50}, {50, 50}}};
    std::vector<Heard> tones = {{0, 40}, {120, 150}, {200, 250}, {300, 350}};
    const auto holes = audio_tools::JoinToPlan(tones, plan);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_DOUBLE_EQ(holes[0], 80);
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_DOUBLE_EQ(tones[0].endMs, 150);
    EXPECT_EQ(Codes(tones, Start), "-..");
}

struct StretchCase {
    const char *what;
    std::vector<Heard> elements;
    const char *log; // as the program writes it, other lines among them
    double originMs;
    const char *codes;
};

class Stretches : public ::testing::TestWithParam<StretchCase> {};

TEST_P(Stretches, AreReadAsAskedOnlyWhereTheProgramOwnsToThem) {
    const StretchCase &c = GetParam();
    std::istringstream log(c.log);
    const auto stretches = audio_tools::ReadStretches(log);
    EXPECT_EQ(
        Codes(audio_tools::Unstretched(c.elements, stretches, c.originMs, Start.dot / 2), Start),
        c.codes);
}

// "...-" keyed with the pause after its second dot 80 ms longer than asked.
const std::vector<Heard> StretchedV = {{0, 50}, {100, 150}, {280, 330}, {380, 530}};

INSTANTIATE_TEST_SUITE_P(
    KeyingAnalyser, Stretches,
    ::testing::Values(
        StretchCase{"not owned to", StretchedV, "", 0, ".. .-"},
        StretchCase{"owned where the tone ended", StretchedV,
                    "QStandardPaths: a warning\nkeyer.timing: a pause stretched by 80.000 ms at "
                    "150000000 ns: the sound needs more lead\n",
                    0, "...-"},
        StretchCase{"owned where the next tone was to start", StretchedV,
                    "keyer.timing: a pause stretched by 80.000 ms at 200000000 ns: the "
                    "window's thread came late\n",
                    0, "...-"},
        StretchCase{"on a clock of its own", StretchedV,
                    "keyer.timing: a pause stretched by 80.000 ms at 1150000000 ns: x\n", 1000,
                    "...-"},
        StretchCase{"owned to in another gap", StretchedV,
                    "keyer.timing: a pause stretched by 80.000 ms at 50000000 ns: x\n", 0, ".. .-"},
        StretchCase{"owned to where none was: characters run together",
                    {{0, 150}, {300, 450}},
                    "keyer.timing: a pause stretched by 80.000 ms at 150000000 ns: x\n",
                    0,
                    "--"}),
    [](const auto &info) { return TestName(info.param.what); });

TEST(Plan, ReadsBackWhatItWrote) {
    const audio_tools::Plan plan{Start, {{50, 50}, {150, 150}, {50, 350}, {150, 50}}};
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    audio_tools::WritePlan(file, plan);
    std::rewind(file);
    std::string text;
    for (int ch; (ch = std::fgetc(file)) != EOF;)
        text += char(ch);
    std::fclose(file);
    std::istringstream in(text);
    const auto back = audio_tools::ReadPlan(in);
    EXPECT_EQ(Codes(back), ".- . / -");
    ASSERT_EQ(back.elements.size(), 4u);
    EXPECT_DOUBLE_EQ(back.elements[2].gapMs, 350);
    EXPECT_DOUBLE_EQ(back.timing.word, 350);
}

} // namespace
