// Screen wipe: a black curtain drawn over everything, sliding off (wipe-in) or on (wipe-out).
#pragma once
extern int scrnwipe_state;       // 0 idle, 99 running
extern int scrnwipe_direction;   // 1 wipe-in, 2 wipe-out; a finished wipe-out is state 0, direction 2
void SCRNWIPE_load();
void SCRNWIPE_unload();
void SCRNWIPE_start_wipe_in();   // ignored while a wipe runs
void SCRNWIPE_start_wipe_out();  // ignored while a wipe runs
void SCRNWIPE_tick();
void SCRNWIPE_draw();
