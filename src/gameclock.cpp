// Placeholder until the module is built.
#include "gameclock.h"

int GMCLK_should_count_down{};
void GMCLK_load() {}
void GMCLK_unload() {}
void GMCLK_reset(int) {}
void GMCLK_tick() {}
void GMCLK_add(int) {}
int GMCLK_get_time_remaining() { return 0; }
int GMCLK_get_total_time_elapsed() { return 0; }
void GMCLK_draw() {}
void GMCLK_spawn_announcement(const char*) {}
