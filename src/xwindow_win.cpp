// The window as the desktop sees it, for Windows: the title only. The task bar ties the
// window to the program by the executable itself, the library's window already ends the game
// through its close message when it is destroyed, and there is no display connection to lose.
#include "xwindow.h"

#include <allegro.h>

void XWINDOW_name()
{
    set_window_title(XWINDOW_TITLE);
}

void XWINDOW_wait_at_end_for(const std::atomic<int>*) {}

void XWINDOW_dress() {}

bool XWINDOW_gone()
{
    return false;
}
