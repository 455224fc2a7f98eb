// The overlay's core without a display: the surface here is a fake, linked in place of the one
// choose_surface starts, that records what the core asks of it, can be held inside a redraw, and
// loses its display when told to.
#include "choose_surface.h"
#include "surface.h"
#include <rect-overlay/rect_overlay.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace rectoverlay;

namespace {

constexpr std::chrono::seconds patience{10};

// What the fake surface does as the core starts it, and in each redraw.
enum class AtStart { show, markLostTwice, strand };
enum class InRedraw { draw, markLostTwice };

// The fake's script, set by a case before it creates the overlay, and what the fake saw.
struct Fake {
    std::mutex mutex;
    std::condition_variable changed;
    AtStart atStart = AtStart::show;
    InRedraw inRedraw = InRedraw::draw;
    bool held = false;      // redraws wait inside the surface until the case lets them go
    int redrawing = 0;      // redraws under way
    int redraws = 0;        // redraws finished
    Rect lastRegion;        // what the last of them drew
    int alive = 0;          // surfaces made and not yet destroyed
    bool ownerDone = false; // the overlay's destructor has returned
    int lateCalls = 0;      // calls on a surface after that
    int lostCalls = 0;      // calls of the overlay's lost callback

    template <class Predicate> bool waitFor(Predicate predicate) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, patience, predicate);
    }
    void update(const std::function<void()>& change) {
        std::lock_guard<std::mutex> lock(mutex);
        change();
        changed.notify_all();
    }
};

Fake fake;

class FakeSurface final : public Surface {
  public:
    explicit FakeSurface(SurfaceHost& host) : host(host) {
        fake.update([] { ++fake.alive; });
    }
    ~FakeSurface() override {
        fake.update([] {
            --fake.alive;
            fake.lateCalls += fake.ownerDone;
        });
    }
    void redraw(const Rect& region) override {
        bool lose = false;
        {
            std::unique_lock<std::mutex> lock(fake.mutex);
            fake.lateCalls += fake.ownerDone;
            ++fake.redrawing;
            fake.changed.notify_all();
            fake.changed.wait(lock, [] { return !fake.held; });
            --fake.redrawing;
            ++fake.redraws;
            fake.lastRegion = region;
            lose = fake.inRedraw == InRedraw::markLostTwice;
            fake.changed.notify_all();
        }
        if (lose) {
            host.markLost();
            host.markLost();
        }
    }

  private:
    SurfaceHost& host;
};

bool same(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Runs work on a thread of its own and waits for it with the tests' patience: a core that hangs
// ends the case with a message instead of stalling the run (on standard output: a case may be
// capturing standard error).
void within(const char* what, std::function<void()> work) {
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
    std::future<void> done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (done.wait_for(patience) != std::future_status::ready) {
        printf("%s did not return within %lld s\n", what, static_cast<long long>(patience.count()));
        fflush(stdout);
        std::_Exit(1);
    }
    done.get();
}

class Core : public testing::Test {
  protected:
    void SetUp() override {
        fake.update([] {
            fake.atStart = AtStart::show;
            fake.inRedraw = InRedraw::draw;
            fake.held = false;
            fake.redrawing = fake.redraws = fake.alive = fake.lateCalls = fake.lostCalls = 0;
            fake.lastRegion = Rect{};
            fake.ownerDone = false;
        });
    }
    void TearDown() override {
        fake.update([] { fake.held = false; });
        if (overlay)
            destroy();
    }

    void create() {
        within("the constructor", [this] {
            overlay = std::make_unique<RectOverlay>(Rect{100, 50, 200, 100}, Color{0.5, 0, 0, 1}, 3,
                                                    [] { fake.update([] { ++fake.lostCalls; }); });
        });
    }
    void destroy() {
        within("the destructor", [this] {
            overlay.reset();
            fake.update([] { fake.ownerDone = true; });
        });
    }

    std::unique_ptr<RectOverlay> overlay;
};

// A host that runs the default main context once the overlay is gone must find nothing of the
// overlay's there: a request left behind would run on a core that no longer exists.
bool requestsLeftBehind() {
    return g_main_context_pending(nullptr);
}

TEST_F(Core, ABurstOfMovesFromManyThreadsCostsOneRedrawOfTheLastRegion) {
    create();
    fake.update([] { fake.held = true; });
    overlay->setRect({1, 1, 10, 10});
    ASSERT_TRUE(fake.waitFor([] { return fake.redrawing == 1; }));
    // While the display thread is held in that redraw, every move after the first one finds a
    // request pending: memory stays flat however many come.
    std::vector<std::thread> movers;
    for (int32_t t = 0; t < 8; ++t)
        movers.emplace_back([this, t] {
            for (int32_t i = 0; i < 2000; ++i)
                overlay->setRect({t * 10000 + i, i, 20, 20});
        });
    for (std::thread& mover : movers)
        mover.join();
    const Rect last{4321, 1234, 56, 78};
    overlay->setRect(last);
    fake.update([] { fake.held = false; });
    EXPECT_TRUE(fake.waitFor([&] { return fake.redraws == 2 && same(fake.lastRegion, last); }));
    destroy();
    EXPECT_EQ(fake.redraws, 2) << "the held redraw and one for all 16001 moves after it";
    EXPECT_TRUE(same(fake.lastRegion, last));
}

TEST_F(Core, DestroyedDuringARedrawWithMovesQueuedItWaitsAndLeavesNothingToRunLater) {
    create();
    fake.update([] { fake.held = true; });
    overlay->setRect({1, 1, 10, 10});
    ASSERT_TRUE(fake.waitFor([] { return fake.redrawing == 1; }));
    overlay->setRect({2, 2, 10, 10});
    overlay->setRect({3, 3, 10, 10});
    std::promise<void> destroyed;
    std::future<void> returned = destroyed.get_future();
    std::thread destroyer([&] {
        overlay.reset();
        fake.update([] { fake.ownerDone = true; });
        destroyed.set_value();
    });
    // However long this wait, a destructor that waits for the display thread cannot return
    // while the surface holds it.
    EXPECT_EQ(returned.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the destructor returned while a redraw was under way";
    fake.update([] { fake.held = false; });
    if (returned.wait_for(patience) != std::future_status::ready) {
        printf("the destructor did not return\n");
        fflush(stdout);
        std::_Exit(1);
    }
    destroyer.join();
    EXPECT_EQ(fake.alive, 0) << "the surface outlived the overlay";
    EXPECT_EQ(fake.lateCalls, 0) << "the surface was called after the destructor returned";
    EXPECT_FALSE(requestsLeftBehind());
}

struct LossCase {
    const char* name;
    AtStart atStart;
    InRedraw inRedraw;
};

void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.name;
}

class Loss : public Core, public testing::WithParamInterface<LossCase> {};

// A surface may report its loss more than once, before the loop runs or in a redraw; or the
// display may go while its library is still opening it, and the surface strands the thread.
TEST_P(Loss, IsReportedOnceAndTheOverlayStillEndsCleanly) {
    const LossCase& c = GetParam();
    fake.update([&] {
        fake.atStart = c.atStart;
        fake.inRedraw = c.inRedraw;
    });
    testing::internal::CaptureStderr();
    create();
    overlay->setRect({1, 1, 10, 10});
    const bool reported = fake.waitFor([] { return fake.lostCalls > 0; });
    // Moves after the loss reach no surface, and their requests must not outlive the overlay.
    for (int32_t i = 0; i < 100; ++i)
        overlay->setRect({i, i, 10, 10});
    destroy();
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported) << "the lost callback was not called while the overlay lived";
    EXPECT_EQ(diagnostics, std::string(programName) + ": lost the display\n");
    EXPECT_EQ(fake.lostCalls, 1);
    EXPECT_EQ(fake.redraws, c.inRedraw == InRedraw::markLostTwice ? 1 : 0);
    EXPECT_EQ(fake.alive, 0);
    EXPECT_EQ(fake.lateCalls, 0);
    EXPECT_FALSE(requestsLeftBehind());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Loss,
    testing::Values(LossCase{"MarkedTwiceInARedraw", AtStart::show, InRedraw::markLostTwice},
                    LossCase{"MarkedTwiceBeforeTheLoopRuns", AtStart::markLostTwice,
                             InRedraw::draw},
                    LossCase{"StrandedWhileStarting", AtStart::strand, InRedraw::draw}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// In place of choose_surface.cpp: the fake.
namespace rectoverlay {

std::unique_ptr<Surface> startSurface(SurfaceHost& host, const Outline&) {
    AtStart atStart;
    {
        std::lock_guard<std::mutex> lock(fake.mutex);
        atStart = fake.atStart;
    }
    if (atStart == AtStart::strand)
        host.strand();
    if (atStart == AtStart::markLostTwice) {
        host.markLost();
        host.markLost();
    }
    return std::make_unique<FakeSurface>(host);
}

} // namespace rectoverlay
