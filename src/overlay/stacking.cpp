/*
 * Mirrors the root's children in a vector from bottom to top, so that a child's position is its
 * height in the stack. The constructor fills it from a listing and each event then edits it, often
 * by taking a record out and putting it back at its new height. covered() reads the result from
 * the top down to the overlay's own record, which is kept present so that the walk has its
 * stopping point. Events must be fed in the order they happened.
 */
#include "stacking.h"

#include <algorithm>

namespace rectoverlay {

StackingOrder::StackingOrder(WindowId own, const std::vector<WindowId>& bottomToTop,
                             const std::vector<WindowId>& framing)
    : own(own) {
    children.reserve(bottomToTop.size() + 1);
    for (const WindowId id : bottomToTop)
        children.push_back({id, false, true});
    for (const WindowId id : framing) {
        const auto at = find(id);
        if (at != children.end())
            at->framing = true;
    }
    // When the listing lacks the overlay's own window, it joins at the top, so covered() is false
    // until a later event puts something above it.
    if (find(own) == children.end())
        children.push_back({own, true, true});
}

std::vector<StackingOrder::Child>::iterator StackingOrder::find(WindowId window) {
    return std::find_if(children.begin(), children.end(),
                        [window](const Child& c) { return c.id == window; });
}

StackingOrder::Child StackingOrder::take(WindowId window, bool overrideRedirect) {
    const auto at = find(window);
    if (at == children.end())
        return {window, overrideRedirect, true};
    // Copied before the erase, so that the mapped and framing marks survive the move; only
    // overrideRedirect is taken from the event.
    Child child = *at;
    children.erase(at);
    child.overrideRedirect = overrideRedirect;
    return child;
}

void StackingOrder::created(WindowId window, bool overrideRedirect) {
    // The server announces a child once, but a window created before the first listing of the
    // children may also be in it.
    Child child = take(window, overrideRedirect);
    child.mapped = false;
    children.push_back(child);
}

void StackingOrder::destroyed(WindowId window) {
    const auto at = find(window);
    if (at != children.end() && window != own)
        children.erase(at);
}

void StackingOrder::mapped(WindowId window, bool overrideRedirect) {
    const auto at = find(window);
    if (at != children.end()) {
        at->mapped = true;
        at->overrideRedirect = overrideRedirect;
    } else {
        children.push_back({window, overrideRedirect, true});
    }
}

void StackingOrder::unmapped(WindowId window) {
    const auto at = find(window);
    if (at != children.end())
        at->mapped = false;
}

void StackingOrder::configured(WindowId window, WindowId sibling, bool overrideRedirect) {
    const Child child = take(window, overrideRedirect);
    // Looked up only after take(), whose erase shifts positions and invalidates iterators. With A,
    // B, C and A placed above C, take() leaves B, C and the insert gives B, C, A.
    const auto below = sibling ? find(sibling) : children.end();
    if (!sibling)
        children.insert(children.begin(), child);
    else if (below != children.end())
        children.insert(below + 1, child);
    else // a sibling never seen: it lies somewhere; the top is the safe guess for a raise
        children.push_back(child);
}

void StackingOrder::circulated(WindowId window, bool onTop) {
    const auto at = find(window);
    if (at == children.end())
        return;
    const Child child = *at;
    children.erase(at);
    children.insert(onTop ? children.end() : children.begin(), child);
}

void StackingOrder::reparented(WindowId window, WindowId parent, bool underRoot,
                               bool overrideRedirect) {
    if (!underRoot) {
        destroyed(window);
        const auto frame = find(parent);
        if (frame != children.end() && parent != own)
            frame->framing = true;
        return;
    }
    Child child = take(window, overrideRedirect);
    child.mapped = false; // reparenting unmaps a mapped window first
    children.push_back(child);
}

bool StackingOrder::covered() const {
    // With own, a mapped managed window and a plain menu from bottom to top, the menu is passed
    // over and the managed window gives true.
    for (auto c = children.rbegin(); c != children.rend() && c->id != own; ++c)
        if (c->mapped && (!c->overrideRedirect || c->framing))
            return true;
    return false;
}

void StackingOrder::raiseOwn() {
    circulated(own, true);
}

} // namespace rectoverlay
