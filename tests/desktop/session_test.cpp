// The outline on the desktops people run: window managers that stack, frame and raise windows
// of their own, compositors of all kinds, and their restarts.
#include "desktop.h"
#include "outline_probes.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

#include <csignal>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> region{"-p", "100x50", "-s", "200x100"};
// A second outline that overlaps the first: 150,80 200x100.
const std::vector<std::string> otherRegion{"-p", "150x80", "-s", "200x100"};
const std::vector<Probe> otherProbes{{150, 130, 1}, {348, 130, 1}, {250, 80, 1}, {250, 179, 1}};
constexpr uint32_t plain = 0x208020, shade = 0x602080;

// A window of one colour that asks the window manager to fill the monitor with it. Without a
// window manager it covers the first monitor as it is.
Window mapFullscreenWindow(Display* x, uint32_t colour) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = colour;
    const Window w = XCreateWindow(x, DefaultRootWindow(x), 0, 0, 1920, 1080, 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWBackPixel, &attributes);
    const Atom fullscreen = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(x, w, XInternAtom(x, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&fullscreen), 1);
    XMapRaised(x, w);
    XSync(x, False);
    return w;
}

// Maps an override-redirect window, as a menu or a tooltip is, of one colour.
Window mapMenu(Display* x, int left, int top, int width, int height, uint32_t colour) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = colour;
    attributes.override_redirect = True;
    const Window w = XCreateWindow(x, DefaultRootWindow(x), left, top, unsigned(width),
                                   unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWBackPixel | CWOverrideRedirect, &attributes);
    XMapRaised(x, w);
    XSync(x, False);
    return w;
}

// Maps a window over the given one and then raises the given one again with XRaiseWindow, as its
// program may; the outline must show over each. Returns the new window.
Window raiseOneOverAnother(const Desktop& desktop, Window w) {
    const Window v = desktop.mapWindow(20, 0, 1300, 900, shade);
    EXPECT_TRUE(waitFor([&] { return shows(desktop, scaleOneProbes(0), shade); }))
        << "the outline must show over a window mapped over it";
    if (desktop.running().followsClientRaise) {
        XRaiseWindow(desktop.x(), w);
    } else {
        // As a pager asks for it (source 2).
        XEvent activate{};
        activate.xclient.type = ClientMessage;
        activate.xclient.window = w;
        activate.xclient.message_type = XInternAtom(desktop.x(), "_NET_ACTIVE_WINDOW", False);
        activate.xclient.format = 32;
        activate.xclient.data.l[0] = 2;
        XSendEvent(desktop.x(), DefaultRootWindow(desktop.x()), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    }
    XSync(desktop.x(), False);
    EXPECT_TRUE(waitFor([&] { return near(desktop.pixel(200, 100), plain); }));
    EXPECT_TRUE(waitFor([&] { return shows(desktop, scaleOneProbes(0), plain); }))
        << "the outline must show over a window raised over it";
    return v;
}

class OnEveryDesktop : public testing::TestWithParam<Session> {};

TEST_P(OnEveryDesktop, TheOutlineStaysOnTopOfWindowsAndLetsClicksThrough) {
    Desktop desktop(GetParam());
    Display* x = desktop.x();
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return shows(desktop, scaleOneProbes(0)); })) << program.err();

    // The window manager places the window and raises it when it is clicked; clicks on the
    // stroke and inside it reach the window.
    // Large enough to lie under all the probes, wherever the window manager puts its frame.
    const Window w = desktop.mapWindow(20, 0, 1300, 900, plain);
    ASSERT_TRUE(waitFor([&] { return near(desktop.pixel(200, 100), plain); }));
    EXPECT_TRUE(waitFor([&] { return shows(desktop, scaleOneProbes(0), plain); }))
        << "the outline must show over a window mapped over it";
    for (const auto& [px, py] : {std::pair{200, 100}, std::pair{100, 100}}) {
        desktop.click(px, py);
        XEvent event;
        EXPECT_TRUE(waitFor([&] { return XCheckTypedWindowEvent(x, w, ButtonPress, &event); }))
            << "the click at " << px << "," << py << " did not reach the window below";
        EXPECT_TRUE(waitFor([&] { return shows(desktop, scaleOneProbes(0), plain); }))
            << "the outline must show over the window raised by the click at " << px << "," << py;
    }
    // A window that its program raises, and one that asks to fill the monitor, which window
    // managers stack in a layer above the others.
    const Window v = raiseOneOverAnother(desktop, w);
    const Window full = mapFullscreenWindow(x, shade);
    ASSERT_TRUE(waitFor([&] { return near(desktop.pixel(200, 100), shade); }));
    EXPECT_TRUE(waitFor([&] { return shows(desktop, scaleOneProbes(0), shade); }))
        << "the outline must show over a fullscreen window";
    // A menu mapped over the outline stays over it: the overlay raises itself over managed
    // windows only. Were it to take the menu for one, it would raise itself within a few of its
    // pauses between reads; a second is many of them.
    const Window menu = mapMenu(x, 90, 90, 40, 40, plain);
    ASSERT_TRUE(waitFor([&] { return near(desktop.pixel(100, 100), plain); }));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(near(desktop.pixel(100, 100), plain)) << "the outline rose over a menu";
    for (const Window each : {w, v, full, menu})
        XDestroyWindow(x, each);

    // Two overlays and a storm of windows mapped and raised over them: neither overlay raises
    // itself over the other. (What following the storm costs each overlay is measured in the
    // bench.)
    Process other(overlayCommand(otherRegion), desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return shows(desktop, otherProbes); })) << other.err();
    std::vector<Window> storm;
    for (int i = 0; i < 100; ++i) {
        storm.push_back(desktop.mapWindow(20 + i % 10, i % 7, 1300, 900, plain));
        XRaiseWindow(x, storm.back());
    }
    XSync(x, False);
    // mutter, drawing in software beside a loaded machine's other suites, has taken close to 30 s
    // to map and show the hundred windows.
    EXPECT_TRUE(waitFor(
        [&] {
            return desktop.viewable(storm) && near(desktop.pixel(200, 100), plain) &&
                   shows(desktop, scaleOneProbes(0), plain) && shows(desktop, otherProbes, plain);
        },
        90s))
        << "both outlines must end on top";
    // Then the overlays settle: one that raised itself over the other would have the other raise
    // itself in turn, and so on for ever, at least every few hundred milliseconds. On a busy
    // machine each may still be reading the last of the storm when the screen shows it on top,
    // and raise itself once more over the other; more than that is the overlays taking turns.
    const std::vector<Window> overlays = desktop.overlays();
    EXPECT_EQ(overlays.size(), 2u);
    for (const Window o : overlays)
        XSelectInput(x, o, StructureNotifyMask);
    XSync(x, False);
    std::this_thread::sleep_for(2s);
    XSync(x, False);
    int restacks = 0;
    for (XEvent event; XCheckTypedEvent(x, ConfigureNotify, &event);)
        ++restacks;
    EXPECT_LE(restacks, 2) << "the overlays took turns raising themselves";

    for (Process* p : {&program, &other}) {
        p->signal(SIGQUIT);
        EXPECT_EQ(p->wait(), 0);
        EXPECT_EQ(p->err(), "");
    }
}

TEST_P(OnEveryDesktop, TheOutlineComesBackAfterTheDesktopRestarts) {
    Desktop desktop(GetParam());
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return shows(desktop, scaleOneProbes(0)); })) << program.err();
    desktop.restartSession();
    // Nothing of the monitor but the outline differs from the desktop: no black.
    EXPECT_TRUE(waitFor([&] {
        return shows(desktop, scaleOneProbes(0)) &&
               desktop.changedPixels(0, 0, 1920, 1080) == footprint(200, 100);
    })) << "changed pixels: "
        << desktop.changedPixels(0, 0, 1920, 1080) << ", expected " << footprint(200, 100);
    // And it stays on top of the windows that come after, on a window of its own if the restart
    // brought a new one.
    const Window w = desktop.mapWindow(20, 0, 1300, 900, plain);
    EXPECT_TRUE(waitFor([&] { return shows(desktop, scaleOneProbes(0), plain); }))
        << "the outline must show over a window mapped after the restart";
    raiseOneOverAnother(desktop, w);
    // A window manager that restarts in place (i3), or beside a compositor that stays, frames
    // its windows anew, and the new frames are stacked over the outline; the compositor draws
    // them there. Either window may end on top. The new frames need not be where the old ones
    // were (xfwm4 may put each window one title bar lower), so a title bar may lie under an
    // edge of the outline: the pixels it covers whole show it whatever lies below.
    desktop.restartWindowManager();
    std::vector<Probe> solid;
    for (const Probe& p : scaleOneProbes(0))
        if (p.coverage == 1)
            solid.push_back(p);
    EXPECT_TRUE(waitFor([&] {
        const uint32_t under = desktop.pixel(200, 100);
        return (near(under, plain) || near(under, shade)) && shows(desktop, solid);
    })) << "the outline must show over the windows the new window manager framed";
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), "");
}

// A sequence of moves ends with the screen showing the last region's outline and nothing else:
// no earlier outline, no shadow, nothing on the other monitor. On each monitor in turn, since a
// region is drawn on the monitor the overlay started on; and once from a region that strokes
// nothing, so that the window is first mapped by a move, after another window has come above it
// (xcompmgr shadows the whole extent of a window restacked before it was ever mapped; whether it
// shows the shadow depends on when it reads the events, so the order is also read from the server).
TEST_P(OnEveryDesktop, AfterMovesOnlyTheLastOutlineShows) {
    Desktop desktop(GetParam());
    Display* x = desktop.x();
    struct Pass {
        int monitor;
        bool shownAtStart;
    };
    for (const Pass pass : {Pass{0, true}, Pass{1, true}, Pass{1, false}}) {
        const int left = pass.monitor * 1920;
        // The first region differs from the last: a compositor that kept the first shape would
        // otherwise show the last outline by chance.
        const std::vector<std::string> start =
            pass.shownAtStart
                ? std::vector<std::string>{std::to_string(left + 600), "400", "300", "200"}
                : std::vector<std::string>{std::to_string(left + 600), "400", "2", "2"};
        Process client(clientCommand(start), desktopEnvironment(desktop));
        std::optional<Window> later;
        if (pass.shownAtStart) {
            ASSERT_TRUE(waitFor([&] {
                return shows(desktop, {{left + 601, 500, 1}});
            })) << client.err();
        } else {
            // The overlay's window is made by now; this one, never mapped, shows nothing.
            ASSERT_TRUE(waitFor([&] { return client.lines("ready") == 1; })) << client.err();
            XSetWindowAttributes attributes{};
            later = XCreateWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, CopyFromParent,
                                  InputOutput, CopyFromParent, 0, &attributes);
            XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
            XSync(x, False);
        }
        const std::vector<std::string> moves{"set " + std::to_string(left + 1000) + " 600 300 200",
                                             "set " + std::to_string(left + 200) + " 300 250 150",
                                             "set " + std::to_string(left + 100) + " 50 200 100"};
        for (size_t i = 0; i < moves.size(); ++i) {
            client.send(moves[i]);
            ASSERT_TRUE(waitFor([&] { return client.lines("ok") == i + 1; })) << moves[i];
        }
        EXPECT_TRUE(waitFor([&] {
            return shows(desktop, scaleOneProbes(left)) &&
                   desktop.changedPixels(0, 0, 3840, 1080) == footprint(200, 100);
        })) << "on monitor "
            << pass.monitor << (pass.shownAtStart ? "" : ", from nothing shown")
            << ", changed pixels: " << desktop.changedPixels(0, 0, 1920, 1080) << " and "
            << desktop.changedPixels(1920, 0, 1920, 1080) << ", expected " << footprint(200, 100);
        if (later) {
            // The overlay's window is mapped before anything restacks it.
            const std::vector<Window> overlays = desktop.overlays();
            ASSERT_EQ(overlays.size(), 1u);
            XSync(x, False);
            int first = 0;
            for (XEvent event; !first && XCheckMaskEvent(x, SubstructureNotifyMask, &event);)
                if ((event.type == MapNotify && event.xmap.window == overlays[0]) ||
                    (event.type == ConfigureNotify && event.xconfigure.window == overlays[0]))
                    first = event.type;
            EXPECT_EQ(first, MapNotify) << "the window was restacked before it was mapped";
            XSelectInput(x, DefaultRootWindow(x), NoEventMask);
            for (XEvent rest; XCheckMaskEvent(x, SubstructureNotifyMask, &rest);) {
            }
        }
        client.send("destroy");
        EXPECT_EQ(client.wait(), 0);
        EXPECT_EQ(client.err(), "");
        if (later)
            XDestroyWindow(x, *later);
        ASSERT_TRUE(waitFor([&] { return desktop.changedPixels(0, 0, 3840, 1080) == 0; }));
    }
}

// Keeps a stopped process from staying stopped when a check fails.
struct Stopped {
    explicit Stopped(pid_t process) : process(process) { kill(process, SIGSTOP); }
    ~Stopped() { kill(process, SIGCONT); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    const pid_t process;
};

// mutter shows nothing of a window whose frame counter it reads odd, a frame under way, until the
// counter next changes. It may read the counter just as a frame ends; the overlay, which draws a
// frame only when it moves, must show all the same. mutter is held while the overlay starts, and
// any frame counter on the overlay's window is then left odd, as at such a read.
TEST(Mutter, ShowsAnOutlineWhoseFrameItCaughtUnderWay) {
    Desktop desktop(mutterAlone);
    Display* x = desktop.x();
    std::optional<Stopped> held(desktop.windowManagerProcess());
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    std::vector<Window> overlays;
    ASSERT_TRUE(waitFor([&] { return (overlays = desktop.overlays()).size() == 1; }))
        << program.err();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XSyncQueryExtension(x, &eventBase, &errorBase) &&
                XSyncInitialize(x, &major, &minor));
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, overlays[0], XInternAtom(x, "_NET_WM_SYNC_REQUEST_COUNTER", False), 0, 2,
                       False, XA_CARDINAL, &type, &format, &count, &after, &data);
    if (type == XA_CARDINAL && count == 2) {
        const XSyncCounter counter = XSyncCounter(reinterpret_cast<const long*>(data)[1]);
        XSyncValue value;
        // The first frame ends, and the overlay sits idle.
        ASSERT_TRUE(waitFor([&] {
            return XSyncQueryCounter(x, counter, &value) && XSyncValueLow32(value) % 2 == 0 &&
                   XSyncValueLow32(value) > 0;
        }));
        XSyncIntToValue(&value, int(XSyncValueLow32(value)) + 1);
        XSyncSetCounter(x, counter, value);
        XSync(x, False);
    }
    XFree(data);
    held.reset();
    EXPECT_TRUE(waitFor([&] { return shows(desktop, scaleOneProbes(0)); }))
        << "mutter never drew the outline";
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
}

// openbox never puts a window over the overlay, whenever either started: it keeps every frame,
// fullscreen or raised, below a window of its own that it lowers to the bottom as it starts. Its
// row checks the clicks and that nothing it does to its windows hides the outline. mutter (43)
// likewise keeps the windows it manages below the override-redirect ones: an overlay that never
// read the stacking again after its start still stays on top there (tried by hand), so the stays-
// on-top row on Mutter cannot fail for that; it fails for a menu taken for a managed window.
// i3 (4.22) stacks a frame only directly above another frame of its own, so a frame that lay below
// the overlay's window when the overlay listed the root's children (every frame there was then,
// the window being newer) stays below it however i3 raises it, also while the overlay is too busy
// to look (tried with the overlay stopped); i3-msg restart hands its clients back to the root and
// frames them anew, in frames the overlay hears of. So the I3Picom rows cannot fail for an
// overlay that does not know the frames it lists as frames: only another program that raised one
// of i3's frames itself would put it over the outline.
INSTANTIATE_TEST_SUITE_P(Desktops, OnEveryDesktop, testing::ValuesIn(sessions),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
