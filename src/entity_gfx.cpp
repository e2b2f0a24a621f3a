// Placeholder until the module is built.
#include "entity_gfx.h"

ENTGFX_set entgfx_princess{};
ENTGFX_set entgfx_monster{};
void ENTGFX_load(const char*, ENTGFX_set*) {}
void ENTGFX_unload(ENTGFX_set*) {}
