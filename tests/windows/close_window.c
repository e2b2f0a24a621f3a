/* What a click on a window's close button does on Windows: post WM_SYSCOMMAND SC_CLOSE to
 * the window (DefWindowProc turns it into WM_CLOSE). Under Wine on a bare X display the
 * ICCCM close message is not passed on to the game's window, so the smoke run uses this.
 * Usage: close_window TITLE   (status 0 posted, 1 no such window) */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    HWND w;
    if (argc != 2) {
        fprintf(stderr, "usage: close_window TITLE\n");
        return 2;
    }
    w = FindWindowA(NULL, argv[1]);
    if (w == NULL || !PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0))
        return 1;
    return 0;
}
