// Placeholder until the module is built.
#include "particles.h"

void PARTICLE_load() {}
void PARTICLE_init() {}
void PARTICLE_unload() {}
void PARTICLE_spawn(float, float, float, float, int, int, int) {}
void PARTICLE_tick() {}
void PARTICLE_draw() {}
