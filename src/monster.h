// Monsters: a pool of characters that step across the board by swapping gems.
// Offered to later features; no screen starts them.
#pragma once
void MONSTER_spawn(int x, int y);
void MONSTER_think_all(int tx, int ty);
