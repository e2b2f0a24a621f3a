// Placeholder until the module is built.
#include "announcements.h"

void ANCMT_load() {}
void ANCMT_unload() {}
void ANCMT_spawn(int, int) {}
void ANCMT_spawn_time_lost(int) {}
void ANCMT_spawn_combo(int) {}
void ANCMT_spawn_special(int) {}
void ANCMT_tick() {}
void ANCMT_draw() {}
