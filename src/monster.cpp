// Placeholder until the module is built.
#include "monster.h"

void MONSTER_spawn(int, int) {}
void MONSTER_think_all(int, int) {}
