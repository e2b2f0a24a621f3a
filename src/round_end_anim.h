// Round end banner: on a win or a loss a banner slides in from the left, arrives at the
// centre with a chime and a burst, then shows the clear time (win) and pulsing prompts until
// the first fresh click, which bursts it into sparks and raises RNDEND_done. The gameplay
// screen ticks it first in its won and lost phases and paints it every frame before the wipe.
#pragma once

#include <allegro.h>
#include <array>

extern int RNDEND_done;    // 0 until the first fresh click after arrival, then -1

enum { RNDEND_WON = 1, RNDEND_LOST = 2 };   // RNDEND_start's type; anything but 1 is a loss

extern int rndend_type;
extern int rndend_state;        // 0 idle, 1 sliding in, 2 arrived (burst fired)
extern int rndend_tick_count;   // T: 0 to 40 while sliding, then held at 41
extern int fade_anim_timer;     // F: frames drawn with the prompts; drives their pulse
extern unsigned int rndend_win_gfx, rndend_loss_gfx;
extern SAMPLE* rndend_win_chime;
extern SAMPLE* rndend_loss_chime;
extern std::array<float, 12> rndend_vert_tmp;   // the banner's quad, rewritten every frame
extern std::array<float, 8> rndend_uv_tmp;      // TL, TR, BR, BL, filled on load

// Images and chimes (a missing chime is reported and replaced by silence); all counters 0.
void RNDEND_load_assets();
void RNDEND_unload_assets();
// Starts the slide-in. Does not clear the counters: they must be 0 (load or reset).
void RNDEND_start(int type);
void RNDEND_reset();   // back to idle; the screen calls it when it acts on a left click
// fresh_click: a fresh press of either button this tick, by the gameplay screen's own count
// (COMMON_count_presses), so a button already held when the banner arrives does not dismiss it.
void RNDEND_tick(bool fresh_click);
// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
// Sets all it draws with, whatever the step before left. When it draws, it leaves alpha
// blending on, texturing on, the colour array off and the vertex and texcoord arrays on.
extern "C" void RNDEND_paint();
