// The main loop and the screen table. One pass: hand-over, wait for the heartbeat,
// poll, tick, clear the flag, ortho, draw, flip. Tests drive the same passes with
// their own wait and, where they need to, their own screen table.
#pragma once

struct MAIN_screen {
    void (*init)();
    void (*load)();
    void (*unload)();
    void (*tick)();
    void (*draw)();
};

extern const MAIN_screen main_screen_table[3];   // 0 splash, 1 main menu, 2 gameplay

void MAIN_wait_heartbeat();                      // until common_time_for_logic is set, sleeping between looks
// The first thing main does: the game's catchers on SIGTERM, SIGINT and SIGHUP (they only
// raise common_quit_requested), with those signals held until COMMON_setup has started the
// library and kept the catchers from its own; a request made before that is then delivered.
void MAIN_hold_quit_requests();
// The same catchers, and the window's close button's, once COMMON_setup is done. Tests that
// drive the loop leave them out unless they test them.
void MAIN_catch_quit_requests();
void MAIN_load_effects();                        // the run-long effect modules, in order
void MAIN_unload_effects();
// Loads and initialises row 0; returns false when that already asked to quit.
bool MAIN_start(const MAIN_screen* table);
// One pass of the loop; returns false once state 9999 is reached (nothing ticked or drawn then).
// A raised common_quit_requested turns the pass's hand-over into the one to state 9999: the
// current screen is unloaded at once, without its wipe-out or fade.
bool MAIN_pass(const MAIN_screen* table, void (*wait)());
