// Star field and galaxy backdrop behind the menu and gameplay: a square galaxy picture as
// wide as the screen drifting down, followed seamlessly by the next, and 112 falling stars
// in three depth layers in front of it. Loaded once for the run; the menu and gameplay tick
// it and draw it first. Never reset, so the backdrop carries on across screen changes.
#pragma once

#include <array>

struct BKGRND_STAR {
    int x;       // left edge, logical units
    float y;     // top edge; grows as the star falls
    int depth;   // layer 1 (near: big, bright, fast) to 3 (far)
};

constexpr int BKGRND_GALAXIES = 6;
constexpr int BKGRND_STAR_COUNT = 112;

extern std::array<unsigned int, BKGRND_GALAXIES> bkgrnd_gfx;   // index n-1: bgscroll<n>.tga
extern unsigned int bkgrnd_star_gfx;
extern float bkgrnd_galaxy_scroll_amt;   // 0 to just over the logical width per cycle
extern int bkgrnd_curr_image;            // entering from the top
extern int bkgrnd_prev_image;            // leaving at the bottom
extern int bkgrnd_next_image;            // enters when the current cycle ends
extern std::array<BKGRND_STAR, BKGRND_STAR_COUNT> bkgrnd_stars;

void BKGRND_load();     // a missing galaxy is reported and drawn as the loader's placeholder
void BKGRND_unload();
void BKGRND_tick();     // galaxy 0.25 units down per tick, stars 1/depth
// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
extern "C" void BKGRND_draw();     // galaxy opaque, stars added on top; leaves blending off
void BKGRND_set_next(int which);   // the galaxy after the current one, modulo 6

// The steps of load, tick and draw.
void BKGRND_reset_stars();   // scattered over x 0..799 whatever the width
void BKGRND_tick_stars();    // a star reaching y 600 is reborn above the top, anywhere across
void BKGRND_draw_stars();
void BKGRND_draw_galaxy();
