// The command line as a user meets it: statuses, standard output and standard error.
#include "desktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs the built program as a child process and compares its exit status, standard output and
// standard error with the expected ones. A table of cases feeds one parameterised test. A second
// test starts the program through a symbolic link to see which name its messages carry, and the
// last one leaves it running without a display until SIGQUIT ends it.
struct CliCase {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err; // the whole of standard error, or its last line when it starts with "..."
    std::string output = ""; // a file standard output goes to instead, such as /dev/full
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case with it. Arguments
// are cut after 20 bytes so that the ones thousands of digits long don't flood the report.
void PrintTo(const CliCase& c, std::ostream* os) {
    if (c.arguments.empty())
        *os << "no arguments";
    for (const auto& a : c.arguments)
        *os << (a.size() > 20 ? a.substr(0, 20) + "..." : a) << ' ';
    if (!c.output.empty())
        *os << "> " << c.output;
}

class CommandLine : public testing::TestWithParam<CliCase> {};

TEST_P(CommandLine, EndsWithTheRightStatusAndMessage) {
    const CliCase& c = GetParam();
    std::vector<std::string> command = overlayCommand(c.arguments);
    // The shell takes the word after its script as $0 and the rest as "$@", so the arguments
    // arrive without being quoted again. With exec the program replaces the shell, and the status
    // waited for is its own.
    if (!c.output.empty())
        command.insert(command.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >" + c.output});
    Process program(command, {});
    ASSERT_EQ(program.wait(), c.status);
    EXPECT_EQ(program.out(), c.out);
    const std::string err = program.err();
    // Searching backwards from position 0 can match only there, so this asks whether the text
    // starts with the dots.
    if (c.err.rfind("...", 0) == 0) {
        const std::string tail = c.err.substr(3);
        // Sizes are unsigned: with less output than the expected tail, the subtraction below would
        // wrap round, so the test stops here.
        ASSERT_GE(err.size(), tail.size());
        EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << err;
        // The first newline must not be the last character, which means at least two lines:
        // "a\nb\n" has them at 1 and 3, while a lone "b\n" has its only one at the end.
        EXPECT_NE(err.find('\n'), err.size() - 1) << "getopt should have spoken first";
    } else {
        EXPECT_EQ(err, c.err);
    }
}

const std::string usage = "Usage: rect-overlay -p <left>x<top> -s <width>x<height>\n";
const std::string required = "rect-overlay: position and size are required arguments\n";
const std::string writeError = "rect-overlay: write error: No space left on device\n";

std::string badPosition(const std::string& a) {
    return "rect-overlay: failed reading position from " + a + "\n";
}
std::string badSize(const std::string& a) {
    return "rect-overlay: failed reading size from " + a + "\n";
}

// Options act in the order given: -h before a bad position prints the usage with status 0, after
// it the position fails with 255. The single-dash -version is read letter by letter, v, e and r
// being refused before s takes "ion" as its size.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(
        CliCase{{"-h"}, 0, usage, ""}, CliCase{{"-h", "-p", "bad"}, 0, usage, ""},
        CliCase{{"-h", "-h"}, 0, usage, ""},
        CliCase{{"-p", "bad", "-h"}, 255, "", badPosition("bad")},
        CliCase{{"-p", "-1x5", "-s", "1x1"}, 255, "", badPosition("-1x5")},
        CliCase{{"-p", "10,20", "-s", "1x1"}, 255, "", badPosition("10,20")},
        CliCase{{"-p", "10X20", "-s", "1x1"}, 255, "", badPosition("10X20")},
        CliCase{{"-s", "1x1", "-p", "99999999999x1"}, 255, "", badPosition("99999999999x1")},
        CliCase{{"-p", "-2147483648x0", "-s", "1x1"}, 255, "", badPosition("-2147483648x0")},
        CliCase{{"-p", "1x1", "-s", "1x4294967296"}, 255, "", badSize("1x4294967296")},
        CliCase{{"-s", "1x-1", "-p", "bad"}, 255, "", badSize("1x-1")},
        CliCase{{"-p", "%n%s%s%s", "-s", "1x1"}, 255, "", badPosition("%n%s%s%s")},
        CliCase{{"-p", "1x" + std::string(4998, '9'), "-s", "1x1"},
                255,
                "",
                badPosition("1x" + std::string(4998, '9'))},
        CliCase{
            {"-p", "1x1", "-s", std::string(5000, '1')}, 255, "", badSize(std::string(5000, '1'))},
        CliCase{{"-p", "\xff\xfe\x80x1", "-s", "1x1"}, 255, "", badPosition("\xff\xfe\x80x1")},
        CliCase{{"-p", "1x1"}, 255, "", required}, CliCase{{}, 255, "", required},
        CliCase{{"-s", "1x1", "-p"}, 255, "", "..." + required},
        CliCase{{"-p", "1x1", "-z"}, 255, "", "..." + required}, CliCase{{"--help"}, 0, usage, ""},
        CliCase{{"--version"}, 0, "rect-overlay " RECT_OVERLAY_VERSION "\n", ""},
        CliCase{{"-p", "bad", "--version"}, 255, "", badPosition("bad")},
        CliCase{{"-version"}, 255, "", "..." + badSize("ion")},
        CliCase{{"--help"}, 2, "", writeError, "/dev/full"},
        CliCase{{"--version"}, 2, "", writeError, "/dev/full"}));

TEST(CommandLine, ProgramNameIsTheLastPathComponentOfTheInvocation) {
    namespace fs = std::filesystem;
    const ScratchDirectory scratch;
    const fs::path dir = scratch.path();
    fs::create_directories(dir / "bin");
    // The link gives the same binary another last path component, so "tool" in a message can only
    // come from the invocation. The version line keeps its fixed name even so.
    fs::create_symlink(RECT_OVERLAY_BINARY, dir / "bin" / "tool");
    for (const auto& [args, status, out, err, output] : std::vector<CliCase>{
             {{"-h"}, 0, "Usage: tool -p <left>x<top> -s <width>x<height>\n", ""},
             {{"-p", "x"}, 255, "", "tool: failed reading position from x\n"},
             {{}, 255, "", "tool: position and size are required arguments\n"},
             {{"--version"}, 0, "rect-overlay " RECT_OVERLAY_VERSION "\n", ""},
             {{"-z", "-p", "x"},
              255,
              "",
              "tool: invalid option -- 'z'\ntool: failed reading position from x\n"},
             {{"--bogus", "-s"},
              255,
              "",
              "tool: unrecognized option '--bogus'\n"
              "tool: option requires an argument -- 's'\n"
              "tool: position and size are required arguments\n"}}) {
        std::vector<std::string> argv{(dir / "bin" / "tool").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        Process program(argv, {});
        EXPECT_EQ(program.wait(), status);
        EXPECT_EQ(program.out(), out);
        EXPECT_EQ(program.err(), err);
    }
}

// The stray word stands before -s, so the size is found only if parsing goes on past both it and
// the unknown option; otherwise the program would end with the message about required arguments.
TEST(CommandLine, UnknownOptionDoesNotStopTheProgram) {
    // With no display the overlay reports it and keeps running until SIGQUIT.
    Process program(overlayCommand({"-z", "-p", "1x1", "stray", "-s", "2x2"}), {});
    EXPECT_TRUE(waitFor([&] {
        // Searched for rather than compared whole, because the complaint about -z is already on
        // standard error.
        return program.err().find("rect-overlay: failed gdk_init_check\n") != std::string::npos;
    }));
    EXPECT_TRUE(program.running());
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_NE(program.err().find("invalid option -- 'z'"), std::string::npos) << program.err();
}

} // namespace
