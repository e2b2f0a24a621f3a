// Screen wipe: a black curtain drawn over everything, sliding off (wipe-in) or on (wipe-out).
// Loaded once for the run by the main loop. Every screen starts a wipe-in when it begins and
// a wipe-out when it leaves, ticks the wipe once per tick, draws it last in every frame, and
// waits on scrnwipe_state / scrnwipe_direction before handing over.
#pragma once

extern unsigned int scrnwipe_in_gfx;    // mask of the wipe-in: white turns the screen black
extern unsigned int scrnwipe_out_gfx;   // mask of the wipe-out
extern int scrnwipe_hpos;               // logical x of the mask's left edge
extern int scrnwipe_state;       // 0 idle, 99 running
extern int scrnwipe_direction;   // 1 wipe-in, 2 wipe-out; a finished wipe-out is state 0, direction 2

enum { SCRNWIPE_IDLE = 0, SCRNWIPE_RUNNING = 99 };
enum { SCRNWIPE_NONE = 0, SCRNWIPE_IN = 1, SCRNWIPE_OUT = 2 };

void SCRNWIPE_load();            // a missing mask is reported and drawn as the loader's placeholder
void SCRNWIPE_unload();
void SCRNWIPE_start_wipe_in();   // ignored while a wipe runs
void SCRNWIPE_start_wipe_out();  // ignored while a wipe runs
void SCRNWIPE_tick();            // 15 units per tick; ends once the mask is past -width
// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
// Every frame, last: a finished wipe-out keeps the screen black until a wipe-in starts.
// Leaves blending on with the mask's factors.
extern "C" void SCRNWIPE_draw();
