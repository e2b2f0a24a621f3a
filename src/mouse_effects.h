// Mouse cursor effects: the game's own pointer, a rainbow trail of the last 64 mouse
// positions behind it, and shock rings, glows that spread and fade where the player clicks.
// The main loop loads and releases the images; the main menu and the gameplay screen tick
// and draw it and spawn the rings. Nothing here is cleared between screens.
#pragma once

#include <array>

struct MEFX_POINT {
    float x, y;   // logical units
};

struct MEFX_SHOCKRING {
    float x, y;        // centre, logical units
    float intensity;   // brightness; the ring is active while above MEFX_RING_DEAD
    float radius;      // half the side of the square the ring image is drawn in
};

constexpr int MEFX_TRAIL_POINTS = 64;
constexpr int MEFX_SHOCKRINGS = 128;
constexpr int MEFX_CURSOR_FULL = 32;      // the cursor's size at rest
constexpr int MEFX_CURSOR_SQUEEZED = 25;  // its size straight after a click
constexpr float MEFX_RING_DEAD = 0.0001f;
// The brightest a ring may be and still change no pixel. It is added to the picture weighted
// by its own colour, so it adds at most its intensity squared: at 11/255 that is under half of
// one 8-bit step (121/255), which OpenGL's rounding to the nearest step takes to nothing. A
// ring goes on growing and fading until MEFX_RING_DEAD, but below this it is not drawn: those
// are its largest, costliest frames (from 160 units out to 467).
constexpr float MEFX_RING_FAINTEST = 11.0f / 255.0f;

// A ring buffer: mefx_curr_point is the slot written next, so it also holds the oldest point.
extern std::array<MEFX_POINT, MEFX_TRAIL_POINTS> mefx_trail_points;
extern int mefx_curr_point;
// A full pool takes the next slot anyway: the oldest ring gives way.
extern std::array<MEFX_SHOCKRING, MEFX_SHOCKRINGS> mefx_shockring_pool;
extern int mefx_curr_shockring;
extern int mefx_cursor_size;          // drawn width and height, logical units
extern unsigned int mefx_cursor_gfx;
extern unsigned int mefx_shocrking_gfx;

void MEFX_load();     // a missing image is reported and drawn as the loader's placeholder
void MEFX_unload();
void MEFX_reset(float x, float y);             // whole trail at (x, y), every ring out
void MEFX_spawn_shockring(float x, float y);   // a ring at (x, y); squeezes the cursor
void MEFX_tick(float x, float y);              // (x, y): the mouse in logical units
// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
// Trail, rings, then the cursor with its hot spot 4 units in from the image's corner.
// Leaves texturing on, colour array off, vertex and texcoord arrays on, blending off.
extern "C" void MEFX_draw();
