/* Preloaded into a compositor that takes the compositing manager's selection only while no one
 * holds it (xfwm4): whoever holds _NET_WM_CM_Sn, the compositor sees no owner, so it takes the
 * selection straight from its holder, as mutter and kwin_x11 take it from another compositor.
 * The owners it set itself it sees as they are, so that it knows it holds the selection. */
#define _GNU_SOURCE
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <string.h>

static Window ownWindows[16];
static int ownCount;

static int isCompositorSelection(Display* display, Atom selection) {
    char* name = XGetAtomName(display, selection);
    const int found = name && strncmp(name, "_NET_WM_CM_S", strlen("_NET_WM_CM_S")) == 0;
    XFree(name);
    return found;
}

Window XGetSelectionOwner(Display* display, Atom selection) {
    Window (*next)(Display*, Atom) = (Window(*)(Display*, Atom))dlsym(RTLD_NEXT, __func__);
    const Window owner = next(display, selection);
    if (owner == None || !isCompositorSelection(display, selection))
        return owner;
    for (int i = 0; i < ownCount; ++i)
        if (ownWindows[i] == owner)
            return owner;
    return None;
}

int XSetSelectionOwner(Display* display, Atom selection, Window owner, Time time) {
    int (*next)(Display*, Atom, Window, Time) =
        (int (*)(Display*, Atom, Window, Time))dlsym(RTLD_NEXT, __func__);
    if (owner != None && ownCount < (int)(sizeof ownWindows / sizeof *ownWindows) &&
        isCompositorSelection(display, selection))
        ownWindows[ownCount++] = owner;
    return next(display, selection, owner, time);
}
