// Placeholder until the module is built.
#include "backgrounds.h"

void BKGRND_load() {}
void BKGRND_unload() {}
void BKGRND_tick() {}
void BKGRND_draw() {}
void BKGRND_set_next(int) {}
