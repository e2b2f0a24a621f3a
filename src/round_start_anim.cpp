// Placeholder until the module is built.
#include "round_start_anim.h"

int RNDSTRT_done{};
void RNDSTRT_load_assets() {}
void RNDSTRT_unload_assets() {}
void RNDSTRT_reset() {}
void RNDSTRT_tick() {}
void RNDSTRT_paint() {}
