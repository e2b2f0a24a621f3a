// Splash screen (row 0 of the screen table): three report lines on stderr (edition, build,
// save folder), then the picture wiped in, held for 2750 ms, wiped out, and the menu.
// It takes no input, plays no music and runs once per program run.
#pragma once

extern unsigned int splash_gfx;   // "./gfx/splash/splash.tga"

constexpr int SPLASH_BUILD_NUMBER = 9999;
constexpr int SPLASH_HOLD_MS = 2750;   // the pause between wipe-in and wipe-out; blocks the thread
                                       // (a quit request ends it early)

void SPLASH_load();     // the picture (a missing one is the loader's green placeholder)
void SPLASH_init();     // writes the three report lines
void SPLASH_unload();
// The sequence counter is never reset: a second entry to the splash (which the game never
// makes) would hand over as soon as a wipe-out has finished.
void SPLASH_tick();
void SPLASH_draw();
