/* The test client's commands set, reset and destroy (see overlay_client.cpp), through the C
 * interface, as a C program uses the library. */
#include <rect-overlay/rect_overlay_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Draws one outline from four numbers on the command line, then obeys one command per line of
   standard input, answering each with a word on standard output. The lost callback writes to that
   same stream, which main hands over as its user data. */
static void onLost(void* userData) {
    fprintf((FILE*)userData, "lost\n");
    fflush((FILE*)userData);
}

static void say(const char* word) {
    printf("%s\n", word);
    /* Standard output into a pipe is fully buffered, so without the flush a reader waiting for the
       answer would not see it. */
    fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    const rect_overlay_rect region = {atoi(argv[1]), atoi(argv[2]), (uint32_t)atol(argv[3]),
                                      (uint32_t)atol(argv[4])};
    const rect_overlay_color color = {0.8, 0.0, 0.0, 1.0};
    rect_overlay* overlay = rect_overlay_create(&region, &color, 3.0, onLost, stdout);
    if (!overlay)
        return 3;
    say("ready");
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        rect_overlay_rect r;
        if (sscanf(line, "set %d %d %u %u", &r.left, &r.top, &r.width, &r.height) == 4)
            rect_overlay_set_rect(overlay, &r);
        else if (strcmp(line, "reset\n") == 0)
            rect_overlay_reset_rect(overlay);
        else if (strcmp(line, "destroy\n") == 0)
            break;
        else
            return 2;
        say("ok");
    }
    rect_overlay_destroy(overlay);
    say("destroyed");
    return 0;
}
