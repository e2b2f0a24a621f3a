// Placeholder until the module is built.
#include "gameplay.h"

int gameplay_curr_level{};
void GAMEPLAY_init() {}
void GAMEPLAY_load() {}
void GAMEPLAY_unload() {}
void GAMEPLAY_tick() {}
void GAMEPLAY_draw() {}
