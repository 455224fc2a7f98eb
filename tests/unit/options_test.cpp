/*
 * Checks how command-line words become a position, a size and an outcome. A helper lays the words
 * out as main would receive them and hands them to readOptions, and the tests examine the Options
 * that come back. The grammar of a number pair is tested on its own through readPair, so the
 * option tests get by with a few simple pairs.
 */
#include "options.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The words come by value: argv needs writable characters, and a test table's own list must stay
// as it was. getopt keeps its scan position in a global that nothing here resets, so repeated
// calls rely on readOptions to start each scan anew.
Options parse(std::vector<std::string> words) {
    // Options are looked for after index 0, which holds the program name. The insertion must
    // precede the taking of pointers, because it moves the strings.
    words.insert(words.begin(), "rect-overlay");
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    // The closing null is not counted in argc: for -p 1x2 argv has four entries and argc is 3.
    argv.push_back(nullptr);
    static std::vector<std::string> keep; // badArgument points into argv
    Options result = readOptions(int(argv.size()) - 1, argv.data());
    // The words die when this call returns, so the text is copied to storage that outlives them
    // and the pointer is turned to the copy.
    if (result.badArgument)
        keep.push_back(result.badArgument), result.badArgument = keep.back().c_str();
    return result;
}

// The numbers are compared only for accepted texts; rejected rows carry zeros that nothing reads.
struct PairCase {
    const char* text;
    bool accepted;
    int32_t first, second;
};

void PrintTo(const PairCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ReadPair : public testing::TestWithParam<PairCase> {};

TEST_P(ReadPair, ReadsLikeScanfButRejectsOverflow) {
    const PairCase& c = GetParam();
    // No row expects -7, so accepting a text without storing both numbers fails the test.
    int32_t first = -7, second = -7;
    ASSERT_EQ(readPair(c.text, first, second), c.accepted) << c.text;
    if (c.accepted) {
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

// As with scanf's %dx%d, blanks may precede a number but not the x, and anything after the second
// number is ignored. Overflow is refused rather than cut down: 1x4294967296 would otherwise read
// as 1 and 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadPair,
    testing::Values(PairCase{"10x20", true, 10, 20}, PairCase{"10x20junk", true, 10, 20},
                    PairCase{" 10x 20", true, 10, 20}, PairCase{"+3x-4", true, 3, -4},
                    PairCase{"0x0", true, 0, 0}, PairCase{"-1x5", true, -1, 5},
                    PairCase{"2147483647x-2147483648", true, 2147483647, -2147483648},
                    PairCase{"10,20", false, 0, 0}, PairCase{"10X20", false, 0, 0},
                    PairCase{"10 x20", false, 0, 0}, PairCase{"10x", false, 0, 0},
                    PairCase{"x20", false, 0, 0}, PairCase{"", false, 0, 0},
                    PairCase{"2147483648x1", false, 0, 0}, PairCase{"1x-2147483649", false, 0, 0},
                    PairCase{"99999999999x1", false, 0, 0}, PairCase{"1x4294967296", false, 0, 0},
                    PairCase{"1x99999999999999999999999999", false, 0, 0}));

TEST(ReadOptions, AcceptsPositionAndSizeInAnyOrder) {
    for (const auto& words : {std::vector<std::string>{"-p", "100x50", "-s", "200x100"},
                              std::vector<std::string>{"-s", "200x100", "-p", "100x50"},
                              std::vector<std::string>{"-s200x100", "-p100x50"}}) {
        const Options o = parse(words);
        ASSERT_EQ(o.outcome, OptionsOutcome::run);
        EXPECT_EQ(o.rect.left, 100);
        EXPECT_EQ(o.rect.top, 50);
        EXPECT_EQ(o.rect.width, 200u);
        EXPECT_EQ(o.rect.height, 100u);
    }
}

TEST(ReadOptions, LaterOccurrenceReplacesEarlier) {
    const Options o = parse({"-p", "1x1", "-p", "5x6", "-s", "2x2", "-s", "7x8"});
    ASSERT_EQ(o.outcome, OptionsOutcome::run);
    EXPECT_EQ(o.rect.left, 5);
    EXPECT_EQ(o.rect.top, 6);
    EXPECT_EQ(o.rect.width, 7u);
    EXPECT_EQ(o.rect.height, 8u);
}

// Zero cannot double as the mark of an absent size: 0x0 runs, while a command line without the
// options gives missing.
TEST(ReadOptions, ZeroSizeIsValid) {
    EXPECT_EQ(parse({"-p", "3x4", "-s", "0x0"}).outcome, OptionsOutcome::run);
}

TEST(ReadOptions, UnknownOptionsAndOperandsAreSkipped) {
    const Options o = parse({"stray", "-z", "-p", "1x2", "other", "-s", "3x4"});
    ASSERT_EQ(o.outcome, OptionsOutcome::run);
    EXPECT_EQ(o.rect.left, 1);
    EXPECT_EQ(o.rect.height, 4u);
}

struct OutcomeCase {
    std::vector<std::string> words;
    OptionsOutcome outcome;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    for (const auto& w : c.words)
        *os << w << ' ';
}

// Short options may be run together, which explains the row for -version: v, e and r are passed
// over, then s takes the remaining "ion" as its size, which is no pair, hence badSize.
class ReadOptionsOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(ReadOptionsOutcome, ActsOnTheFirstDecisiveOption) {
    // Silences getopt's own messages about unknown options. The check below does not leave the
    // test when it fails, so the global is set back to 1 either way.
    opterr = 0;
    EXPECT_EQ(parse(GetParam().words).outcome, GetParam().outcome);
    opterr = 1;
}

// The long options follow getopt_long's rules (a unique prefix counts); the short ones, -v
// included, read as they always have.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadOptionsOutcome,
    testing::Values(OutcomeCase{{"--help"}, OptionsOutcome::usage},
                    OutcomeCase{{"--he"}, OptionsOutcome::usage},
                    OutcomeCase{{"--version"}, OptionsOutcome::version},
                    OutcomeCase{{"--v"}, OptionsOutcome::version},
                    OutcomeCase{{"--version", "-h"}, OptionsOutcome::version},
                    OutcomeCase{{"-h", "--version"}, OptionsOutcome::usage},
                    OutcomeCase{{"-p", "1x1", "-s", "1x1", "--version"}, OptionsOutcome::version},
                    OutcomeCase{{"-p", "bad", "--version"}, OptionsOutcome::badPosition},
                    OutcomeCase{{"--version", "-p", "bad"}, OptionsOutcome::version},
                    OutcomeCase{{"-v", "-p", "1x1", "-s", "1x1"}, OptionsOutcome::run},
                    OutcomeCase{{"-version"}, OptionsOutcome::badSize},
                    OutcomeCase{{"--help=1", "-p", "1x1", "-s", "1x1"}, OptionsOutcome::run},
                    OutcomeCase{{"--other", "-p", "1x1", "-s", "1x1"}, OptionsOutcome::run},
                    OutcomeCase{{"--", "--version"}, OptionsOutcome::missing}));

} // namespace
