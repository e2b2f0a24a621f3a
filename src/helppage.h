// How to play: one page of the rules, drawn with the game's own pictures over the screen that
// shows it. The main menu and the gameplay screen load it with their own assets, tick it on
// the ticks they take input, and draw it over everything but the cursor and the wipe; a round
// is paused while the page is up. F1 or H opens it; any key or mouse press closes it.
#pragma once

extern int help_shown;   // -1 while the page is up, 0 otherwise

// The pictures it borrows from the board, the princess, the cursor and the clock; a missing
// one is reported and drawn as the loader's placeholder.
void HELP_load();
void HELP_unload();
// Once a tick while the screen takes input. Every key is counted (COMMON_count_key), so a key
// held over from before acts once. With the page closed, a fresh F1 or H opens it if
// `may_open`; with it up, any fresh key or `fresh_press` (a fresh press of either button by the
// screen's own count) closes it. True when the page was up at the start of the tick or opened
// in it: the tick's input then belongs to the page, and the screen acts on nothing else.
bool HELP_tick(bool may_open, bool fresh_press);
void HELP_close();   // at once, for a screen that leaves or a round that ends
// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
// The page over the whole logical screen (any width, the page centred); nothing while closed.
// Leaves alpha blending on.
extern "C" void HELP_draw();
