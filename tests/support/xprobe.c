/* Reads a rectangle of a window's pixels for the script tests, in a few milliseconds: a
 * screenshot tool writes and decodes a whole picture each time, which a loaded machine
 * turns into seconds between looks at the game.
 * Usage: xprobe WINDOW_ID X Y W H            the mean grey (0 to 1) of the rectangle
 *        xprobe WINDOW_ID X Y W H PERCENT    the share of pixels at least PERCENT % grey
 *        xprobe WINDOW_ID X Y W H PERCENT bits
 *                                            those pixels as a line of 0 and 1, row by row
 *        xprobe WINDOW_ID X Y W H PERCENT changes SECONDS
 *                                            looks as often as it can for SECONDS and prints
 *                                            "CHANGES LOOKS": how often those pixels changed
 *                                            by more than a passing star (15 pixels)
 * Grey is Rec. 709 luma. Status 1 when the display, the window or its pixels cannot be had. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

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

static double now_seconds(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* The pixels at least `cut` grey, one byte each, into `out` (w * h bytes); 0 when the
 * window's pixels cannot be had. */
static int look(Display* d, Window win, int x, int y, int w, int h, double cut, unsigned char* out)
{
    XImage* img = XGetImage(d, win, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (img == NULL || img->red_mask == 0 || img->green_mask == 0 || img->blue_mask == 0) {
        if (img != NULL)
            XDestroyImage(img);
        return 0;
    }
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            out[j * w + i] = grey_of(img, i, j) >= cut;
    XDestroyImage(img);
    return 1;
}

/* The game's clock text changes once every tenth of a second of game time, so its changes
 * against the wall clock tell the ticks (and frames) a second the game really runs at. */
static int count_changes(Display* d, Window win, int x, int y, int w, int h, double cut, double seconds)
{
    const size_t n = (size_t)w * (size_t)h;
    unsigned char* last = malloc(n);
    unsigned char* now = malloc(n);
    if (last == NULL || now == NULL || !look(d, win, x, y, w, h, cut, last)) {
        free(last);
        free(now);
        return 0;
    }
    long changes = 0, looks = 1;
    const struct timespec pause = {0, 4 * 1000 * 1000};
    for (const double end = now_seconds() + seconds; now_seconds() < end;) {
        nanosleep(&pause, NULL);
        if (!look(d, win, x, y, w, h, cut, now))
            break;
        ++looks;
        size_t differ = 0;
        for (size_t k = 0; k < n; ++k)
            differ += now[k] != last[k];
        if (differ > 15) {
            ++changes;
            memcpy(last, now, n);
        }
    }
    printf("%ld %ld\n", changes, looks);
    free(last);
    free(now);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc == 9 && strcmp(argv[7], "changes") == 0) {
        Display* d = XOpenDisplay(NULL);
        if (d == NULL) {
            fprintf(stderr, "xprobe: cannot open the display\n");
            return 1;
        }
        XSetErrorHandler(quiet_errors);
        const int ok = count_changes(d, (Window)strtoul(argv[1], NULL, 0), atoi(argv[2]), atoi(argv[3]),
                                     atoi(argv[4]), atoi(argv[5]), atof(argv[6]) / 100.0, atof(argv[8]));
        XCloseDisplay(d);
        if (!ok)
            fprintf(stderr, "xprobe: no pixels from window %s\n", argv[1]);
        return ok ? 0 : 1;
    }
    if (argc < 6 || argc > 8) {
        fprintf(stderr, "usage: xprobe WINDOW_ID X Y W H [PERCENT [bits | changes SECONDS]]\n");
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
