// Round clock and hourglass: time left in the current round, in clock units (tenths of a
// second), counted down one unit every 6 logic ticks. The gameplay screen loads it, resets
// it per level, ticks it while a round is played and while the end banner shows, charges
// costs and pays rewards, and draws it every frame at the right of the screen. The board
// adds the princess's extra rotation cost; the end banner reads the elapsed time.
#pragma once

#include <array>

// Non-zero: the clock counts down; 0: it stands still. The gameplay screen writes 0 on a win.
extern int GMCLK_should_count_down;

// A reward text ("+1.6 sec") that slides in from the right edge and fades.
struct GmclkPopup {
    int life;        // ticks left to show; shown while above 0
    char text[12];   // NUL-terminated, at most 8 visible characters
};

constexpr int GMCLK_POPUP_LIFE = 120;    // ticks a reward text lives
constexpr int GMCLK_POPUP_COUNT = 4;     // one fixed line on screen each

extern int gmclk_time_remaining;   // may dip below 0 after a cost, until the next tick
extern int gmclk_time_elapsed;     // units counted since the last reset (the clear time)
extern int gmclk_ticks;            // logic ticks since the last counted unit
extern std::array<GmclkPopup, GMCLK_POPUP_COUNT> gmclk_announcement_pool;
extern unsigned int gmclk_hourglass_gfx;
extern unsigned int gmclk_sandtop_gfx;
extern unsigned int gmclk_sandbot_gfx;

void GMCLK_load();     // the glass and the two sand pictures; missing ones become placeholders
void GMCLK_unload();
void GMCLK_reset(int start_units);   // new round: counting, no popups (the screen passes TIME_START_UNITS)
void GMCLK_tick();     // one unit every TIME_TICKS_PER_UNIT ticks while counting; raises a negative time to 0
// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
extern "C" void GMCLK_add(int units);   // cost (< 0) or reward (> 0, with a popup); never above TIME_CEILING_UNITS
int GMCLK_get_time_remaining();
int GMCLK_get_total_time_elapsed();
extern "C" void GMCLK_draw();     // hourglass, time text and popups; leaves alpha blending on
// Takes the next popup line whether or not it still shows, so a fifth reward replaces the
// oldest. Only GMCLK_add calls it.
void GMCLK_spawn_announcement(const char* text);
