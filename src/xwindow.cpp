// The window on X11: name, class, icon, process id, and the ends without a close message.
#include "xwindow.h"

#include "common_report.h"
#include "datafile.h"

#include <allegro.h>
#include <xalleg.h>
#include <X11/Xatom.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* XWINDOW_SRC = "src/xwindow";
constexpr int LINE_LOST_DISPLAY = 41;
constexpr int LINE_ICON_MISSING = 57;
constexpr int LINE_ICON_UNREADABLE = 58;
constexpr int LINE_NO_WATCH = 66;
constexpr int LINE_X_ERROR = 73;
constexpr int LINE_DESTROYED = 80;

// A save under way when the display goes is given this long to finish: far longer than
// writing three bytes and an fsync takes, short enough that the game still ends.
constexpr auto XWINDOW_SAVE_WAIT = std::chrono::seconds(5);
constexpr auto XWINDOW_SAVE_LOOK = std::chrono::milliseconds(1);
// Errors reported before the rest are passed over in silence: a fault that repeats every
// frame would otherwise bury everything else on stderr.
constexpr int XWINDOW_ERRORS_REPORTED = 8;

// _NET_WM_ICON as the property holds it: per size, width, height, then ARGB rows, each
// value in a long (Xlib's format 32).
constexpr int xwindow_icon_longs()
{
    int n = 0;
    for (const int size : XWINDOW_ICON_SIZES)
        n += 2 + size * size;
    return n;
}
unsigned long xwindow_icon[xwindow_icon_longs()];

Display* xwindow_watch = nullptr;   // our own connection: main thread only
Window xwindow_window = 0;
std::atomic<bool> xwindow_destroyed{false};
std::atomic<int> xwindow_errors{0};
// Raised by the first thread to meet the lost display, for the rest of the run: that thread
// ends the process, any other waits for it.
std::atomic<bool> xwindow_ending{false};
// The destruction is reported once per run, by the first XWINDOW_gone to see it.
bool xwindow_destruction_reported = false;
// The count of work an end at once waits for (XWINDOW_wait_at_end_for); none until handed over.
std::atomic<const std::atomic<int>*> xwindow_under_way{nullptr};

// Whichever thread meets the lost connection first ends the game; Xlib would call exit(),
// whose handlers wait on the library's locks or unload it under the drawing thread.
int xwindow_on_lost_display(Display*)
{
    if (xwindow_ending.exchange(true)) {
        for (;;)
            pause();   // the first thread is ending the process
    }
    COMMON_report(true, XWINDOW_SRC, __func__, LINE_LOST_DISPLAY,
                  "the display is gone (its connection was lost); the game ends.");
    const std::atomic<int>* under_way = xwindow_under_way.load();
    const auto give_up = std::chrono::steady_clock::now() + XWINDOW_SAVE_WAIT;
    while (under_way != nullptr && under_way->load() > 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(XWINDOW_SAVE_LOOK);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    _exit(XWINDOW_LOST_DISPLAY_STATUS);
}

// Once the window is gone, the library's own end unmaps and destroys it again, and any
// frame drawn before the loop noticed goes to it: those errors are the expected echo. A
// window or drawable refused by its own id is itself news that the window is gone.
int xwindow_on_error(Display*, XErrorEvent* error)
{
    if (xwindow_window != 0 && error->resourceid == xwindow_window &&
        (error->error_code == BadWindow || error->error_code == BadDrawable))
        xwindow_destroyed = true;
    if (xwindow_destroyed.load())
        return 0;
    if (xwindow_errors.fetch_add(1) < XWINDOW_ERRORS_REPORTED)
        COMMON_report(true, XWINDOW_SRC, __func__, LINE_X_ERROR,
                      "the display refused a request (error %d, request %d.%d, resource 0x%lx); going on.",
                      error->error_code, error->request_code, error->minor_code, error->resourceid);
    return 0;
}

// One size of the icon into the property at `at`; the number of longs written, 0 when the
// picture is missing or unreadable (reported) or not of that size.
int xwindow_load_icon(int size, unsigned long* at)
{
    char path[64];
    std::snprintf(path, sizeof path, "./gfx/icon/%d.tga", size);
    std::vector<unsigned char> bytes;
    const int got = DATAFILE_read(path, &bytes);
    if (got == DATAFILE_MISSING) {
        COMMON_report(true, XWINDOW_SRC, __func__, LINE_ICON_MISSING, "missing image: %s", path);
        return 0;
    }
    // The alpha is kept (every texture load then sets depth and conversion again).
    set_color_depth(32);
    set_color_conversion(COLORCONV_KEEP_ALPHA);
    BITMAP* bmp = got == DATAFILE_OK ? DATAFILE_decode_image(bytes.data(), bytes.size(), DATAFILE_TGA, size) : nullptr;
    if (bmp == nullptr || bmp->w != size || bmp->h != size || bitmap_color_depth(bmp) != 32) {
        if (bmp != nullptr)
            destroy_bitmap(bmp);
        COMMON_report(true, XWINDOW_SRC, __func__, LINE_ICON_UNREADABLE, "unreadable image: %s", path);
        return 0;
    }
    int n = 0;
    at[n++] = static_cast<unsigned long>(size);
    at[n++] = static_cast<unsigned long>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int c = getpixel(bmp, x, y);
            at[n++] = static_cast<unsigned long>(geta32(c)) << 24 | static_cast<unsigned long>(getr32(c)) << 16 |
                      static_cast<unsigned long>(getg32(c)) << 8 | static_cast<unsigned long>(getb32(c));
        }
    }
    destroy_bitmap(bmp);
    return n;
}

int xwindow_load_icons()
{
    int longs = 0;
    for (const int size : XWINDOW_ICON_SIZES)
        longs += xwindow_load_icon(size, xwindow_icon + longs);
    return longs;
}

void xwindow_set_icon(Display* d, Window w, int longs)
{
    if (longs == 0)
        return;
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(xwindow_icon), longs);
}

// _NET_WM_PID means something only with the machine it is on.
void xwindow_set_pid(Display* d, Window w)
{
    char host[256] = {0};
    if (gethostname(host, sizeof host - 1) == 0) {
        char* list[] = {host};
        XTextProperty machine;
        if (XStringListToTextProperty(list, 1, &machine) != 0) {
            XSetWMClientMachine(d, w, &machine);
            XFree(machine.value);
        }
    }
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

// A connection of our own hears of the window's destruction: the library's connection is
// read by its input thread, under its lock, and passes over events it does not know.
void xwindow_watch_window(Window w)
{
    xwindow_watch = XOpenDisplay(nullptr);
    if (xwindow_watch == nullptr) {
        COMMON_report(true, XWINDOW_SRC, __func__, LINE_NO_WATCH,
                      "cannot open a second display connection; a destroyed window will not be noticed.");
        return;
    }
    XSelectInput(xwindow_watch, w, StructureNotifyMask);
    XFlush(xwindow_watch);
}

} // namespace

void XWINDOW_wait_at_end_for(const std::atomic<int>* under_way)
{
    xwindow_under_way = under_way;
}

void XWINDOW_name()
{
    XSetIOErrorHandler(xwindow_on_lost_display);
    // Set before the display opens: the OpenGL driver puts back, when it closes the window,
    // the handler it found when it opened it.
    XSetErrorHandler(xwindow_on_error);
    set_window_title(XWINDOW_TITLE);
    xwin_set_window_name(XWINDOW_CLASS_NAME, XWINDOW_CLASS);
}

void XWINDOW_dress()
{
    // Read before the lock is taken: the library's input thread waits for it.
    const int icon_longs = xwindow_load_icons();
    XLOCK();
    // The OpenGL driver shows a window of its own (_xwin.window); the library's first window
    // (_xwin.wm_window) stays unmapped, and was made before the class could be named.
    Display* d = _xwin.display;
    const Window w = _xwin.window;
    if (d != nullptr && w != None) {
        xwindow_window = w;
        xwindow_set_icon(d, w, icon_longs);
        xwindow_set_pid(d, w);
        if (_xwin.wm_window != None && _xwin.wm_window != w) {
            XClassHint hint = {const_cast<char*>(XWINDOW_CLASS_NAME), const_cast<char*>(XWINDOW_CLASS)};
            XSetClassHint(d, _xwin.wm_window, &hint);
        }
        XFlush(d);
    }
    XUNLOCK();
    if (xwindow_window != 0)
        xwindow_watch_window(xwindow_window);
}

bool XWINDOW_gone()
{
    while (xwindow_watch != nullptr && XPending(xwindow_watch) > 0) {
        XEvent event;
        XNextEvent(xwindow_watch, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == xwindow_window)
            xwindow_destroyed = true;
    }
    if (xwindow_destroyed.load() && !xwindow_destruction_reported) {
        xwindow_destruction_reported = true;
        COMMON_report(false, XWINDOW_SRC, __func__, LINE_DESTROYED,
                      "the window was destroyed (no close message came); the game ends.");
    }
    return xwindow_destroyed.load();
}
