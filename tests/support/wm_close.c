/* What a window manager does when its close button is pressed: send the window the ICCCM
 * WM_DELETE_WINDOW message, for windows that take part in that protocol. The game's tests
 * run on a bare virtual display with no window manager, so they send it with this.
 * Usage: wm_close WINDOW_ID   (on $DISPLAY; the id as xdotool prints it, decimal or 0x hex)
 * Status 0 sent, 1 the display or the window cannot be reached, 2 the window does not take
 * WM_DELETE_WINDOW (a window manager would then kill the client instead). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

static int takes_delete(Display* d, Window w, Atom delete_window)
{
    Atom* protocols = NULL;
    int n = 0, found = 0;
    if (XGetWMProtocols(d, w, &protocols, &n) == 0)
        return 0;
    for (int i = 0; i < n; ++i)
        found = found || protocols[i] == delete_window;
    XFree(protocols);
    return found;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: wm_close WINDOW_ID\n");
        return 1;
    }
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "wm_close: cannot open the display\n");
        return 1;
    }
    const Window w = (Window)strtoul(argv[1], NULL, 0);
    const Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    if (!takes_delete(d, w, delete_window)) {
        fprintf(stderr, "wm_close: window %s does not take WM_DELETE_WINDOW\n", argv[1]);
        XCloseDisplay(d);
        return 2;
    }
    XEvent ev = {0};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)delete_window;
    ev.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(d, w, False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
    if (sent == 0) {
        fprintf(stderr, "wm_close: the message could not be sent to window %s\n", argv[1]);
        return 1;
    }
    return 0;
}
