// Particles: confetti, hearts and sparks in fixed pools that live for the whole run.
#pragma once
enum { PARTICLE_CONFETTI = 1, PARTICLE_HEART = 2, PARTICLE_SPARK = 3 };
void PARTICLE_load();
void PARTICLE_init();
void PARTICLE_unload();
void PARTICLE_spawn(float x, float y, float dx, float dy, int kind, int life, int frame);
void PARTICLE_tick();
void PARTICLE_draw();
