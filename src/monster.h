// Monsters: a pool of characters that step across the board by swapping the gem they
// stand on with a neighbour (puzgrid_swap_gems), so a monster carries its gem along.
// Offered to later features: no screen spawns or moves them yet.
#pragma once
#include <array>

constexpr int MONSTER_POOL_SIZE = 24;
constexpr int MONSTER_SPAWN_PROBE = 12;   // records a spawn examines before giving up

struct MONSTER_record {
    int x;        // column, 0..14
    int y;        // row, 0..14
    int in_use;   // 0 free, -1 spawned (nothing ever frees a record)
};

extern std::array<MONSTER_record, MONSTER_POOL_SIZE> monster_pool;
extern int monster_num_active;   // raised by every spawn, never lowered

// Starts a monster on cell (column x, row y) in the first free record among the 12 from
// where the last spawn left off. A full stretch spawns nothing, silently, and the next
// spawn searches the 12 records after it.
void MONSTER_spawn(int x, int y);
// Every live monster takes at most one step away from cell (column tx, row ty), along the
// axis of the larger distance. When that swap is refused and the monster lies above the
// cell (horizontal case) or left of it (vertical case), it swaps up then down (left then
// right), both asked for. A monster on the cell itself stays put.
void MONSTER_think_all(int tx, int ty);
