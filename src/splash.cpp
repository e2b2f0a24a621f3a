// Placeholder until the module is built.
#include "splash.h"

void SPLASH_init() {}
void SPLASH_load() {}
void SPLASH_unload() {}
void SPLASH_tick() {}
void SPLASH_draw() {}
