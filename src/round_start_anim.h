// Round start countdown: a ready image drops in three times with a chime and "Three...",
// "Two...", "One...", then a go image with another chime and a burst of hearts; 241 ticks
// in all. The gameplay screen ticks it whenever no wipe runs and paints it every frame after
// the cursor effects; the round's play logic and the reticle wait for RNDSTRT_done.
#pragma once

#include <allegro.h>
#include <array>

extern int RNDSTRT_done;   // 0 while the countdown runs; -1 once it has finished

constexpr int RNDSTRT_LENGTH = 241;   // ticks from reset to done

extern unsigned int rndstrt_ready;   // the image of the first three seconds
extern unsigned int rndstrt_go;      // the image of the fourth second
extern SAMPLE* rndstrt_ready_chime;
extern SAMPLE* rndstrt_go_chime;
extern int rndstrt_tick_count;       // T: ticks since the countdown began
extern int rndstrt_curr_anim_pos;    // P: ticks since the current second began (drop and fade)
extern std::array<float, 12> rndstrt_vert_tmp;   // the image's quad, rewritten every frame
extern std::array<float, 8> rndstrt_uv_tmp;      // TL, TR, BR, BL, filled on load

// Images and chimes (a missing chime is reported and replaced by silence), then a reset.
void RNDSTRT_load_assets();
void RNDSTRT_unload_assets();
void RNDSTRT_reset();   // restarts the countdown
void RNDSTRT_tick();    // nothing once done
// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
// Sets all it draws with, whatever the step before left. When it draws, it leaves alpha
// blending on, texturing on, the colour array off and the vertex and texcoord arrays on.
extern "C" void RNDSTRT_paint();
