// Placeholder until the module is built.
#include "screenwipe.h"

int scrnwipe_state{};
int scrnwipe_direction{};
void SCRNWIPE_load() {}
void SCRNWIPE_unload() {}
void SCRNWIPE_start_wipe_in() {}
void SCRNWIPE_start_wipe_out() {}
void SCRNWIPE_tick() {}
void SCRNWIPE_draw() {}
