// Placeholder until the module is built.
#include "round_end_anim.h"

int RNDEND_done{};
void RNDEND_load_assets() {}
void RNDEND_unload_assets() {}
void RNDEND_start(int) {}
void RNDEND_reset() {}
void RNDEND_tick() {}
void RNDEND_paint() {}
