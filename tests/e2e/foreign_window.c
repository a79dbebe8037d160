/* A plain X window for the saver to draw into, as a screen-saver daemon
 * makes one: it prints the window's id, then follows commands on standard
 * input ("size W H", "clear", "destroy") until end of input. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <width> <height>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 2;
    }
    /* White, so that a picture that does not cover it shows. */
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, (unsigned)atoi(argv[1]),
                                        (unsigned)atoi(argv[2]), 0, 0, WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, "foreign");
    XMapWindow(display, window);
    XSync(display, False);
    printf("0x%lx\n", window);
    fflush(stdout);
    char line[128];
    while (fgets(line, sizeof line, stdin) != NULL) {
        unsigned width = 0, height = 0;
        if (sscanf(line, "size %u %u", &width, &height) == 2 && width > 0 && height > 0) {
            XResizeWindow(display, window, width, height);
        } else if (strncmp(line, "clear", 5) == 0) {
            XClearWindow(display, window);
        } else if (strncmp(line, "destroy", 7) == 0) {
            XDestroyWindow(display, window);
        }
        XSync(display, False);
        printf("done\n");
        fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
