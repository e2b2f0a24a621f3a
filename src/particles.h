// Particles: confetti, hearts and sparks in fixed pools that live for the whole run.
// Other modules fire a particle with one call and forget it; the running screen (menu or
// gameplay) ticks and draws the pools. They are cleared once at start-up only, so particles
// alive at a screen change go on flying in the next screen.
#pragma once

#include <array>

enum { PARTICLE_CONFETTI = 1, PARTICLE_HEART = 2, PARTICLE_SPARK = 3 };

struct PARTICLE_REC {
    float x, y;     // top-left corner of the sprite, logical units
    float dx, dy;   // velocity, logical units per tick
    int life;       // alive while > 0; also the grey level it is drawn at
    int frame;      // image 0..5 of hearts and sparks; confetti never sets it
};

constexpr int PARTICLE_POOL_SIZE = 1024;
constexpr int PARTICLE_IMAGES = 6;   // one per gem colour

extern std::array<PARTICLE_REC, PARTICLE_POOL_SIZE> prtcl_heart_pool;
extern std::array<PARTICLE_REC, PARTICLE_POOL_SIZE> prtcl_spark_pool;
extern std::array<PARTICLE_REC, PARTICLE_POOL_SIZE> prtcl_confetti_pool;
extern std::array<unsigned int, PARTICLE_IMAGES> prtcl_heart_gfx;   // index k: file k+1
extern std::array<unsigned int, PARTICLE_IMAGES> prtcl_spark_gfx;
extern unsigned int prtcl_confetti_gfx;

void PARTICLE_load();     // missing images become the loader's placeholder
void PARTICLE_init();     // every record free; search positions and images untouched
void PARTICLE_unload();
// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
// Callers keep life within 1..255 and frame within 0..5 (the gem colour). A full stretch of
// 64 busy records drops the particle silently; an unknown kind is reported and ignored.
extern "C" void PARTICLE_spawn(float x, float y, float dx, float dy, int kind, int life, int frame);
void PARTICLE_tick();     // hearts and sparks drag and fade by 2, confetti falls and fades by 4
// Additive, weighted by the particle's own grey; leaves that blending on.
extern "C" void PARTICLE_draw();
