// Placeholder until the module is built.
#include "mouse_effects.h"

void MEFX_load() {}
void MEFX_unload() {}
void MEFX_reset(float, float) {}
void MEFX_spawn_shockring(float, float) {}
void MEFX_tick(float, float) {}
void MEFX_draw() {}
