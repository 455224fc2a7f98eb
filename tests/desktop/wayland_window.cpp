// A plain Wayland client window for the tests: filled with one colour, it prints "shown" once it
// has been drawn and "press X Y" for every press of a pointer button, in window coordinates.
//   wayland_window RRGGBB
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

double red, green, blue;

gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_paint(cr);
    static bool shown = false;
    if (!shown) {
        shown = true;
        printf("shown\n");
        fflush(stdout);
    }
    return TRUE;
}

gboolean onPress(GtkWidget*, GdkEventButton* event, gpointer) {
    printf("press %d %d\n", int(event->x), int(event->y));
    fflush(stdout);
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !gtk_init_check(nullptr, nullptr))
        return 2;
    const unsigned long rgb = strtoul(argv[1], nullptr, 16);
    red = double(rgb >> 16 & 0xff) / 255;
    green = double(rgb >> 8 & 0xff) / 255;
    blue = double(rgb & 0xff) / 255;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window, "draw", G_CALLBACK(onDraw), nullptr);
    g_signal_connect(window, "button-press-event", G_CALLBACK(onPress), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show(window);
    gtk_main();
    return 0;
}
