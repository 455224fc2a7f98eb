// Moving and resetting the outline from other threads while it shows, through the library.
#include "desktop.h"
#include "outline_probes.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool solid(const Desktop& desktop, int x, int y) {
    return near(desktop.pixel(x, y), outlineOver(backdrop, 1));
}

class Update : public testing::Test {
  protected:
    void start(int left, int top, int width, int height, int probeX, int probeY) {
        start(clientCommand({std::to_string(left), std::to_string(top), std::to_string(width),
                             std::to_string(height)}),
              probeX, probeY);
    }
    void start(const std::vector<std::string>& command, int probeX, int probeY) {
        client = std::make_unique<Process>(command, desktopEnvironment(desktop));
        ASSERT_TRUE(waitFor([&] { return client->lines("ready") == 1; })) << client->err();
        ASSERT_TRUE(waitFor([&] { return solid(desktop, probeX, probeY); }));
    }
    void command(const std::string& line, size_t answers) {
        client->send(line);
        ASSERT_TRUE(waitFor([&] { return client->lines("ok") == answers; }, 30s)) << line;
    }
    // The first monitor ends up differing from the desktop in exactly `count` pixels. Waiting for
    // it, rather than reading once, rides out a compositor frame caught half-painted.
    bool firstMonitorChanges(int count) {
        const bool reached =
            waitFor([&] { return desktop.changedPixels(0, 0, 1920, 1080) == count; });
        if (!reached)
            ADD_FAILURE() << "changed pixels: " << desktop.changedPixels(0, 0, 1920, 1080)
                          << ", expected " << count;
        return reached;
    }
    void destroy(const std::string& messages = "") {
        client->send("destroy");
        EXPECT_EQ(client->wait(), 0);
        EXPECT_EQ(client->lines("destroyed"), 1u);
        EXPECT_TRUE(desktop.overlays().empty());
        EXPECT_EQ(client->err(), messages);
    }

    Desktop desktop;
    std::unique_ptr<Process> client;
};

TEST_F(Update, SetRectFromAnotherThreadMovesTheOutline) {
    start(100, 50, 200, 100, 100, 100);
    command("set 600 400 200 100", 1);
    ASSERT_TRUE(waitFor([&] { return !solid(desktop, 100, 100) && solid(desktop, 600, 450); }));
    EXPECT_TRUE(firstMonitorChanges(footprint(200, 100)));
    destroy();
}

// With no window manager a newly mapped window goes on top of everything, the overlay too; the
// overlay's next paint must put the outline back above it.
TEST_F(Update, APaintPutsTheOutlineBackAboveAWindowMappedOverIt) {
    start(100, 50, 200, 100, 100, 100);
    Display* x = desktop.x();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x208020;
    const Window cover = XCreateWindow(x, DefaultRootWindow(x), 50, 25, 300, 150, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XMapRaised(x, cover);
    XSync(x, False);
    command("set 100 50 200 100", 1);
    // The outline on top, and the window still showing inside it.
    EXPECT_TRUE(waitFor([&] {
        return solid(desktop, 100, 100) && solid(desktop, 200, 50) &&
               near(desktop.pixel(200, 100), 0x208020);
    })) << std::hex
        << desktop.pixel(100, 100) << " " << desktop.pixel(200, 100);
    destroy();
}

// Each paint starts from a transparent window: after a move by one pixel, a pixel that the old
// outline covered whole is half covered by the new one, not left solid.
TEST_F(Update, AOnePixelMoveLeavesNoTraceOfTheOldOutline) {
    start(100, 50, 200, 100, 100, 100);
    command("set 101 50 200 100", 1);
    const uint32_t half = outlineOver(backdrop, 0.5);
    auto newEdge = [&] {
        return near(desktop.pixel(99, 100), backdrop) && near(desktop.pixel(100, 100), half, 12) &&
               solid(desktop, 101, 100) && solid(desktop, 102, 100) &&
               near(desktop.pixel(103, 100), half, 12);
    };
    EXPECT_TRUE(waitFor(newEdge, 20s)) << std::hex << desktop.pixel(99, 100) << " "
                                       << desktop.pixel(100, 100) << " " << desktop.pixel(103, 100);
    EXPECT_TRUE(firstMonitorChanges(footprint(200, 100)));
    destroy();
}

TEST_F(Update, ResetRectLeavesAMarkInTheCornerOfAMonitorAtTheOrigin) {
    start(100, 50, 200, 100, 100, 100);
    command("reset", 1);
    // The path 1,1 -2x-2 stroked 3 wide covers -2.5..2.5 in both directions.
    ASSERT_TRUE(waitFor([&] { return !solid(desktop, 100, 100) && solid(desktop, 0, 0); }));
    EXPECT_TRUE(solid(desktop, 1, 1));
    EXPECT_TRUE(firstMonitorChanges(9));
    destroy();
}

TEST_F(Update, ResetRectOnAMonitorAwayFromTheOriginDrawsNothingVisible) {
    start(2020, 50, 200, 100, 2020, 100);
    command("reset", 1);
    ASSERT_TRUE(waitFor([&] { return desktop.changedPixels(0, 0, 3840, 1080) == 0; }));
    destroy();
}

// Under the sanitizers resident memory says nothing about the overlay's: ThreadSanitizer's records
// of the threads and the lock they share take megabytes, more for more calls, and
// AddressSanitizer keeps freed blocks in quarantine rather than giving them back. The normal
// build holds the bound.
#ifdef RECT_OVERLAY_SANITIZED
constexpr bool residentMemoryTells = false;
#else
constexpr bool residentMemoryTells = true;
#endif

// Regression: every move queued a request of its own, and the memory that a burst took stayed
// taken: a million moves kept over 100 MB.
TEST_F(Update, AStormFromManyThreadsEndsShowingExactlyTheLastRegionInBoundedMemory) {
    start(100, 50, 200, 100, 100, 100);
    const long before = client->residentKilobytes();
    command("storm 8 125000", 1);
    command("set 700 400 100 100", 2);
    ASSERT_TRUE(firstMonitorChanges(footprint(100, 100)));
    EXPECT_TRUE(solid(desktop, 700, 450));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(desktop.changedPixels(0, 0, 1920, 1080), footprint(100, 100));
    if (residentMemoryTells) {
        EXPECT_LT(client->residentKilobytes() - before, 5 * 1024);
    }
    EXPECT_TRUE(client->running());
    destroy();
}

// Regions whose centres lie on no monitor hide the outline, said once; the next one on a monitor
// brings it back there.
TEST_F(Update, ExtremeRegionsAreDrawnWithoutHarm) {
    start(100, 50, 200, 100, 100, 100);
    command("set 2147483647 2147483647 4294967295 4294967295", 1);
    command("set 0 0 4294967295 4294967295", 2);
    command("set 1000 500 100 100", 3);
    ASSERT_TRUE(firstMonitorChanges(footprint(100, 100)));
    destroy("overlay_client: could not identify monitor\n");
}

// Regression: cairo's fixed-point coordinates end at 2^23 pixels, and a region with a side beyond
// them lost the sides on the monitor too. Regions stretched about as far as they go both ways,
// their centres on the first monitor, show the edges that cross it, and nothing on the second.
TEST_F(Update, AHugeRegionShowsItsEdgesOnTheMonitor) {
    start(100, 50, 200, 100, 100, 100);
    // From x -2147483000 to 2147484000, centre 500: the top and bottom across the whole monitor.
    command("set -2147483000 50 4294967000 100", 1);
    const std::vector<Probe> across{{0, 48, 0},    {0, 49, 0.5},    {0, 50, 1},     {0, 52, 0.5},
                                    {0, 53, 0},    {0, 147, 0.5},   {0, 149, 1},    {0, 150, 0.5},
                                    {0, 151, 0},   {0, 100, 0},     {1919, 48, 0},  {1919, 49, 0.5},
                                    {1919, 50, 1}, {1919, 52, 0.5}, {1919, 149, 1}, {1919, 151, 0},
                                    {960, 100, 0}};
    EXPECT_TRUE(waitFor([&] { return shows(desktop, across); }));
    EXPECT_TRUE(firstMonitorChanges(8 * 1920));
    // The same from top to bottom, centre 500: the left and right edges down the whole monitor.
    command("set 100 -2147483000 200 4294967000", 2);
    const std::vector<Probe> down{
        {98, 0, 0},       {99, 0, 0.5},    {100, 0, 1},    {102, 0, 0.5},    {103, 0, 0},
        {98, 1079, 0},    {99, 1079, 0.5}, {101, 1079, 1}, {297, 1079, 0.5}, {298, 1079, 1},
        {300, 1079, 0.5}, {301, 1079, 0},  {297, 0, 0.5},  {300, 0, 0.5},    {200, 500, 0}};
    EXPECT_TRUE(waitFor([&] { return shows(desktop, down); }));
    EXPECT_TRUE(firstMonitorChanges(8 * 1080));
    EXPECT_EQ(desktop.changedPixels(1920, 0, 1920, 1080), 0);
    destroy();
}

// The same overlay through each of the library's interfaces: the C++ one, the C one from C, and
// the C one from Python's ctypes.
struct ClientCase {
    std::string name;
    std::vector<std::string> command; // less the region
};

void PrintTo(const ClientCase& c, std::ostream* os) {
    *os << c.name;
}

class Interface : public Update, public testing::WithParamInterface<ClientCase> {};

TEST_P(Interface, ShowsMovesResetsAndEndsTheOutline) {
#ifdef RECT_OVERLAY_SANITIZED
    // The build tree's library, sanitized here, needs its runtime loaded first, which the Python
    // interpreter is not (the installed one is not sanitized).
    if (GetParam().command.back() == RECT_OVERLAY_LIBRARY)
        GTEST_SKIP() << "Python cannot load a sanitized library";
#endif
    std::vector<std::string> argv = GetParam().command;
    argv.insert(argv.end(), {"100", "50", "200", "100"});
    start(argv, 100, 100);
    EXPECT_TRUE(firstMonitorChanges(footprint(200, 100)));
    command("set 600 400 200 100", 1);
    ASSERT_TRUE(waitFor([&] { return !solid(desktop, 100, 100) && solid(desktop, 600, 450); }));
    EXPECT_TRUE(firstMonitorChanges(footprint(200, 100)));
    command("reset", 2);
    ASSERT_TRUE(waitFor([&] { return !solid(desktop, 600, 450) && solid(desktop, 0, 0); }));
    EXPECT_TRUE(firstMonitorChanges(9));
    destroy();
    EXPECT_TRUE(waitFor([&] { return desktop.changedPixels(0, 0, 1920, 1080) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Interface,
    testing::Values(ClientCase{"Cpp", clientCommand({})}, ClientCase{"C", {C_CLIENT_BINARY}},
                    ClientCase{"PythonCtypes",
                               {"/usr/bin/python3", CTYPES_CLIENT_SCRIPT, RECT_OVERLAY_LIBRARY}},
                    // Loaded as "./librect-overlay.so.1", and the directory left before the
                    // overlay comes: the X11 module is still found beside the library.
                    ClientCase{"PythonCtypesByARelativePath",
                               {"/usr/bin/python3", CTYPES_CLIENT_SCRIPT, "--relative",
                                RECT_OVERLAY_LIBRARY}}),
    [](const auto& info) { return info.param.name; });

// The clients that the install test built against the installed packages: one a line in the
// file that RECT_OVERLAY_INSTALLED_CLIENTS names, its name, a tab, and its command, in words
// separated by blanks. None unless it is set.
std::vector<ClientCase> installedClients() {
    std::vector<ClientCase> clients;
    const char* list = getenv("RECT_OVERLAY_INSTALLED_CLIENTS");
    std::ifstream in(list ? list : "");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        ClientCase c;
        std::getline(fields, c.name, '\t');
        std::replace(c.name.begin(), c.name.end(), '-', '_');
        for (std::string word; fields >> word;)
            c.command.push_back(word);
        clients.push_back(c);
    }
    return clients;
}

INSTANTIATE_TEST_SUITE_P(Installed, Interface, testing::ValuesIn(installedClients()),
                         [](const auto& info) { return info.param.name; });

TEST_F(Update, DestroyingWithRequestsStillQueuedEndsCleanly) {
    start(100, 50, 200, 100, 100, 100);
    client->send("pending 8 500");
    EXPECT_EQ(client->wait(10s), 0);
    EXPECT_EQ(client->lines("destroyed"), 1u);
    EXPECT_TRUE(desktop.overlays().empty());
    EXPECT_EQ(client->err(), "");
}

} // namespace
