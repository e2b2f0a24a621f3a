// The window as the desktop sees it, on X11: its name and class (so a dock ties it to the
// menu entry), its icon, its process id, and the two ways it can end without a close
// message: the window destroyed under the game, or the display connection lost.
// Everything that speaks X directly lives here; the interface has no X types, so another
// system's build can put a form of its own in its place.
// COMMON_setup calls XWINDOW_name before the display opens and XWINDOW_dress after; the main
// loop asks XWINDOW_gone once a pass. It reports through src/common_report and reads its icon
// through src/datafile, and knows nothing of the game above it: what an abrupt end must wait
// for is handed to it (XWINDOW_wait_at_end_for).
#pragma once

#include <atomic>

// The window's title, and its WM_CLASS name and class as the desktop entry names them.
inline constexpr const char* XWINDOW_TITLE = "Plumquist";
inline constexpr const char* XWINDOW_CLASS_NAME = "plumquist";
inline constexpr const char* XWINDOW_CLASS = "Plumquist";

// The window icon: one picture per size of the icon theme, "./gfx/icon/<size>.tga".
inline constexpr int XWINDOW_ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The status the game ends with when its display is gone: there is nothing left to show,
// and whoever started it should know it did not end as asked.
constexpr int XWINDOW_LOST_DISPLAY_STATUS = 3;

// Before the library opens its window: the title and the class it will be created with.
// From here on an error the display reports is passed over: the window's own, once it
// is gone, in silence, any other with a report (the library's default ends the program).
// And a lost display connection is reported and ends the game at once
// (XWINDOW_LOST_DISPLAY_STATUS), whichever thread meets it: the library's own exit path
// would wait on its locks, or unload its modules under the drawing thread. Work that such an
// end must not cut in the middle is waited for (XWINDOW_wait_at_end_for).
void XWINDOW_name();

// Once, before COMMON_setup, from the program's entry (src/main hands over the save file's
// unlocked_saves_under_way): an end of the game at once waits, at most five seconds, until
// this count is 0, so the save file is never left half renamed. Until it is handed over,
// nothing is waited for. A no-op where no display can be lost (Windows).
void XWINDOW_wait_at_end_for(const std::atomic<int>* under_way);

// After the window is open: the icon (a missing or unreadable size is reported and left
// out), _NET_WM_PID with the machine's name, and a watch on the window of a connection of
// the game's own, so that its destruction is seen without the library's input thread or
// its lock.
void XWINDOW_dress();

// True once the window has been destroyed under the game (no close message came). The watch
// connection's loss is a lost display, which ends the game as above. Main thread, once a pass.
bool XWINDOW_gone();
