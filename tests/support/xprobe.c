/* Reads a rectangle of a window's pixels for the script tests, in a few milliseconds: a
 * screenshot tool writes and decodes a whole picture each time, which a loaded machine
 * turns into seconds between looks at the game.
 * Usage: xprobe WINDOW_ID X Y W H            the mean grey (0 to 1) of the rectangle
 *        xprobe WINDOW_ID X Y W H PERCENT    the share of pixels at least PERCENT % grey
 *        xprobe WINDOW_ID X Y W H PERCENT bits
 *                                            those pixels as a line of 0 and 1, row by row
 * Grey is Rec. 709 luma. Status 1 when the display, the window or its pixels cannot be had. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int quiet_errors(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0;
}

static double grey_of(XImage* img, int x, int y)
{
    const unsigned long p = XGetPixel(img, x, y);
    const double r = (double)((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
    const double g = (double)((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
    const double b = (double)((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
    const double rmax = (double)(img->red_mask >> __builtin_ctzl(img->red_mask));
    const double gmax = (double)(img->green_mask >> __builtin_ctzl(img->green_mask));
    const double bmax = (double)(img->blue_mask >> __builtin_ctzl(img->blue_mask));
    return 0.2126 * r / rmax + 0.7152 * g / gmax + 0.0722 * b / bmax;
}

int main(int argc, char** argv)
{
    if (argc < 6 || argc > 8) {
        fprintf(stderr, "usage: xprobe WINDOW_ID X Y W H [PERCENT [bits]]\n");
        return 1;
    }
    const Window win = (Window)strtoul(argv[1], NULL, 0);
    const int x = atoi(argv[2]), y = atoi(argv[3]), w = atoi(argv[4]), h = atoi(argv[5]);
    const double cut = argc >= 7 ? atof(argv[6]) / 100.0 : -1.0;
    const int bits = argc == 8 && strcmp(argv[7], "bits") == 0;
    if (w <= 0 || h <= 0) {
        fprintf(stderr, "xprobe: empty rectangle\n");
        return 1;
    }
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "xprobe: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(quiet_errors);
    XImage* img = XGetImage(d, win, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (img == NULL || img->red_mask == 0 || img->green_mask == 0 || img->blue_mask == 0) {
        fprintf(stderr, "xprobe: no pixels from window %s\n", argv[1]);
        XCloseDisplay(d);
        return 1;
    }
    double sum = 0.0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const double grey = grey_of(img, i, j);
            if (cut < 0.0)
                sum += grey;
            else if (grey >= cut)
                sum += 1.0;
            if (bits)
                putchar(grey >= cut ? '1' : '0');
        }
    if (bits)
        putchar('\n');
    else
        printf("%f\n", sum / ((double)w * h));
    XDestroyImage(img);
    XCloseDisplay(d);
    return 0;
}
