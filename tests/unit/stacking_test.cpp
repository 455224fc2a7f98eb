#include "stacking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rectoverlay;

namespace {

constexpr WindowId own = 1;

// One substructure event of the root, as the overlay hands it on.
struct Event {
    enum Kind {
        create,
        destroy,
        map,
        unmap,
        configure,
        circulateUp,
        circulateDown,
        reparentIn,
        reparentOut,
        raise
    } kind;
    WindowId window;
    bool overrideRedirect = false;
    WindowId sibling = 0; // configure: the window now directly below; reparentOut: the parent
};

struct StackCase {
    const char* name;
    std::vector<WindowId> listed; // the root's children at start, bottom to top
    std::vector<Event> events;
    bool covered;
    std::vector<WindowId> framing{}; // listed children that hold a client at start
};

void PrintTo(const StackCase& c, std::ostream* os) {
    *os << c.name;
}

void apply(StackingOrder& order, const Event& e) {
    switch (e.kind) {
    case Event::create:
        order.created(e.window, e.overrideRedirect);
        break;
    case Event::destroy:
        order.destroyed(e.window);
        break;
    case Event::map:
        order.mapped(e.window, e.overrideRedirect);
        break;
    case Event::unmap:
        order.unmapped(e.window);
        break;
    case Event::configure:
        order.configured(e.window, e.sibling, e.overrideRedirect);
        break;
    case Event::circulateUp:
        order.circulated(e.window, true);
        break;
    case Event::circulateDown:
        order.circulated(e.window, false);
        break;
    case Event::reparentIn:
        order.reparented(e.window, 0, true, e.overrideRedirect);
        break;
    case Event::reparentOut:
        order.reparented(e.window, e.sibling, false, e.overrideRedirect);
        break;
    case Event::raise:
        order.raiseOwn();
        break;
    }
}

class Stacking : public testing::TestWithParam<StackCase> {};

TEST_P(Stacking, CoveredOnlyByAMappedManagedWindowAbove) {
    const StackCase& c = GetParam();
    StackingOrder order(own, c.listed, c.framing);
    for (const Event& e : c.events)
        apply(order, e);
    EXPECT_EQ(order.covered(), c.covered);
}

using E = Event;
const std::vector<WindowId> onTop{10, 11, own};
const std::vector<WindowId> underTwo{10, own, 11, 12};

INSTANTIATE_TEST_SUITE_P(
    Table, Stacking,
    testing::Values(
        StackCase{"OnTopAtStart", onTop, {}, false},
        // Listed windows of unknown kind above the overlay count as managed and mapped.
        StackCase{"ListedAboveAtStart", underTwo, {}, true},
        StackCase{"RaisedOverListed", underTwo, {{E::raise, own}}, false},
        StackCase{"CreatedIsNotYetShown", onTop, {{E::create, 20}}, false},
        StackCase{"CreatedThenMapped", onTop, {{E::create, 20}, {E::map, 20}}, true},
        StackCase{
            "OverrideRedirectMapped", onTop, {{E::create, 20, true}, {E::map, 20, true}}, false},
        // A window's kind may change while it is unmapped: each map tells it anew.
        StackCase{"CreatedManagedMappedOverrideRedirect",
                  onTop,
                  {{E::create, 20}, {E::map, 20, true}},
                  false},
        StackCase{"CreatedOverrideRedirectMappedManaged",
                  onTop,
                  {{E::create, 20, true}, {E::map, 20}},
                  true},
        // A listed window's first event tells its kind.
        StackCase{"ListedAboveMappedAgainAsOverrideRedirect",
                  underTwo,
                  {{E::unmap, 11}, {E::unmap, 12}, {E::map, 11, true}, {E::map, 12, true}},
                  false},
        StackCase{"ListedAboveRestackedAsOverrideRedirect",
                  underTwo,
                  {{E::configure, 11, true, 12}, {E::configure, 12, true, own}},
                  false},
        // Another overlay raising itself over this one is left alone, and so is this one's
        // raise over it: neither follows the other.
        StackCase{"AnotherOverlayRaisedAbove",
                  onTop,
                  {{E::configure, 11, true, own}, {E::map, 11, true}},
                  false},
        StackCase{
            "MappedThenUnmapped", onTop, {{E::create, 20}, {E::map, 20}, {E::unmap, 20}}, false},
        StackCase{
            "MappedThenDestroyed", onTop, {{E::create, 20}, {E::map, 20}, {E::destroy, 20}}, false},
        StackCase{"MappedThenOverlayRaised",
                  onTop,
                  {{E::create, 20}, {E::map, 20}, {E::raise, own}},
                  false},
        // The server's own account of the raise puts the overlay above the top window.
        StackCase{"RaiseConfirmed",
                  onTop,
                  {{E::create, 20}, {E::map, 20}, {E::configure, own, true, 20}},
                  false},
        StackCase{"BelowRestackedAbove", onTop, {{E::configure, 10, false, own}}, true},
        StackCase{"AboveRestackedBelow",
                  underTwo,
                  {{E::configure, 11, false, 10}, {E::configure, 12, false, 0}},
                  false},
        StackCase{"RestackedAboveAnotherAbove",
                  underTwo,
                  {{E::configure, 11, false, 10}, {E::configure, 12, false, 11}},
                  false},
        StackCase{"RestackedOverTheTop",
                  onTop,
                  {{E::configure, 10, false, own}, {E::configure, own, true, 10}},
                  false},
        StackCase{"OverlayLoweredToTheBottom", onTop, {{E::configure, own, true, 0}}, true},
        // Restacked above a window the overlay never heard of (made before its list was read,
        // or on its way): taken for the top, where a raise puts it, and not for the bottom.
        StackCase{"RestackedAboveAnUnseenSibling", onTop, {{E::configure, 10, false, 99}}, true},
        StackCase{"CirculatedUp", onTop, {{E::circulateUp, 10}}, true},
        StackCase{
            "CirculatedDown", underTwo, {{E::circulateDown, 11}, {E::circulateDown, 12}}, false},
        // A frame takes the client away from the root, and the frame itself is then mapped.
        StackCase{"ReparentedIntoAFrame",
                  onTop,
                  {{E::create, 20}, {E::create, 21}, {E::reparentOut, 20}, {E::map, 21}},
                  true},
        StackCase{"FrameDestroyedAfterUnmanage",
                  onTop,
                  {{E::create, 21}, {E::map, 21}, {E::reparentIn, 20}, {E::destroy, 21}},
                  false},
        // i3's frames are override-redirect, but hold a client: they cover the outline.
        StackCase{"OverrideRedirectFrameMapped",
                  onTop,
                  {{E::create, 20},
                   {E::create, 21, true},
                   {E::reparentOut, 20, false, 21},
                   {E::map, 21, true}},
                  true},
        StackCase{"OverrideRedirectFrameRestackedAbove",
                  {10, 21, own},
                  {{E::configure, 21, true, own}},
                  true,
                  {21}},
        StackCase{
            "ListedFrameRestackedBelow", {10, 21, own}, {{E::configure, 21, true, 0}}, false, {21}},
        // A client taken into a window that is not the root's child is no sign of a frame.
        StackCase{"ReparentedIntoAnUnknownWindow",
                  onTop,
                  {{E::create, 20},
                   {E::create, 22, true},
                   {E::reparentOut, 20, false, 30},
                   {E::map, 22, true}},
                  false},
        StackCase{"ReparentedBackAndMapped", onTop, {{E::reparentIn, 20}, {E::map, 20}}, true},
        StackCase{"OnlyOverlaysAndUnmappedAbove",
                  onTop,
                  {{E::create, 20, true},
                   {E::map, 20, true},
                   {E::create, 21},
                   {E::create, 22, true},
                   {E::map, 22, true}},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
