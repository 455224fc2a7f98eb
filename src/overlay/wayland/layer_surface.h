// The overlay under a Wayland compositor with a layer shell: a surface on the overlay layer of
// the chosen output, drawn by GTK at the output's scale. It survives the compositor's going.
#pragma once

#include "../handles.h"
#include "../surface.h"

#include <gdk/gdk.h>

typedef struct _GtkWidget GtkWidget;

class LayerSurface final : public Surface {
  public:
    // Starts GTK on the display GDK has opened; false when it cannot.
    static bool ready();

    LayerSurface(SurfaceHost& host, const Outline& outline);
    ~LayerSurface() override;

    void createWindow(const Monitor& monitor, const Rect& region) override;
    void redraw(const Rect& region) override;

  private:
    // Clears GTK's buffer, then strokes rect.
    void paint(cairo_t* cr);

    static gboolean onLayerDraw(GtkWidget* widget, cairo_t* cr, gpointer data);
    static gboolean onLost(gpointer data);

    SurfaceHost& host;
    const Outline outline;
    Monitor monitor;
    Rect rect; // the region the next draw shows
    GtkWidget* window = nullptr;
    OwnedSource lossWatch;
    bool lost = false; // the compositor is gone, and the surface with it
};
