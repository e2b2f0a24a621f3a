// Splash screen (row 0): edition and build lines, a wipe-in, a pause, a wipe-out, then the menu.
#pragma once
void SPLASH_init();
void SPLASH_load();
void SPLASH_unload();
void SPLASH_tick();
void SPLASH_draw();
