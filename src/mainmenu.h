// Main menu (row 1 of the screen table): the logo with a pulsing "Click To Start" prompt,
// then the items play, difficulty, level and exit. Entered after the splash and whenever
// gameplay is left. Hands the difficulty (4, 5 or 6 gem colours) to gameplay in
// common_next_state_param and the level in gameplay_curr_level, or quits with state 9999.
#pragma once

struct SAMPLE;

enum { MMENU_STATE_TITLE = 1, MMENU_STATE_ITEMS = 4 };
// Items of the list, top to bottom; -1 is "no item under the mouse".
enum { MMENU_ITEM_NONE = -1, MMENU_ITEM_PLAY = 0, MMENU_ITEM_DIFFICULTY = 1, MMENU_ITEM_LEVEL = 2,
       MMENU_ITEM_EXIT = 3 };

extern int mmenu_internal_state;          // MMENU_STATE_TITLE or MMENU_STATE_ITEMS
extern int mmenu_which_item_has_cursor;   // 0..3 or -1, recomputed every tick
extern int mmenu_anim_clock;              // ticks while no wipe runs; drives the pulses
extern int mmenu_difficulty;              // 4 Easy, 5 Medium, 6 Hard; kept between visits
extern char mmenu_lvl_skip_buf[256];      // the level item's text
extern int mmenu_is_level_locked;         // -1 when the chosen level is not yet unlocked
extern unsigned int mmenu_logotype;
extern unsigned int mmenu_item_highlight;
extern SAMPLE* mmenu_click;               // never null once loaded: a missing file is silent
extern SAMPLE* mmenu_start;

void MAINMENU_load();     // logo, highlight bar, click and start sounds, the rules page
void MAINMENU_init();     // re-reads the save file, back to the title prompt, music 99, wipe-in
void MAINMENU_unload();
// Escape quits from either state; clicks count only while no wipe runs. F1 or H opens the
// rules page over either state (the hint at the foot of the screen says so); while it is up
// it takes every key and click, and leaving closes it.
void MAINMENU_tick();
void MAINMENU_draw();
void MAINMENU_check_highlighted();   // item under the mouse from the hit bands, or -1
