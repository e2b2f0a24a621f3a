#include "monster.h"

#include "puzgrid.h"

#include <cstdlib>

std::array<MONSTER_record, MONSTER_POOL_SIZE> monster_pool{};
int monster_num_active = 0;

namespace {

// The record at which the next spawn's search begins. Kept for the whole run, as the pool is.
int monster_search_start = 0;

int monster_next_record(int index)
{
    return (index + 1) % MONSTER_POOL_SIZE;
}

// One swap from the monster's own cell; it moves with its gem only when the board agrees.
bool monster_step(MONSTER_record* m, int direction, int step_x, int step_y)
{
    if (puzgrid_swap_gems(m->x, m->y, direction) == 0)
        return false;
    m->x += step_x;
    m->y += step_y;
    return true;
}

// The second try when the main axis is blocked: out along the other axis and back again.
// Both swaps are asked for, so when both succeed the monster ends where it began with
// its gem swapped and swapped back.
void monster_sidestep_and_back(MONSTER_record* m, bool horizontal)
{
    if (horizontal) {
        monster_step(m, PUZGRID_SLIDE_LEFT, -1, 0);
        monster_step(m, PUZGRID_SLIDE_RIGHT, 1, 0);
    } else {
        monster_step(m, PUZGRID_SLIDE_UP, 0, -1);
        monster_step(m, PUZGRID_SLIDE_DOWN, 0, 1);
    }
}

void monster_think(MONSTER_record* m, int tx, int ty)
{
    const int dx = m->x - tx;
    const int dy = m->y - ty;

    if (std::abs(dx) > std::abs(dy)) {
        const bool moved = dx < 0 ? monster_step(m, PUZGRID_SLIDE_LEFT, -1, 0)
                                  : monster_step(m, PUZGRID_SLIDE_RIGHT, 1, 0);
        if (!moved && dy < 0)
            monster_sidestep_and_back(m, false);
        return;
    }
    if (dy == 0)
        return;   // standing on the given cell
    const bool moved = dy < 0 ? monster_step(m, PUZGRID_SLIDE_UP, 0, -1)
                              : monster_step(m, PUZGRID_SLIDE_DOWN, 0, 1);
    if (!moved && dx < 0)
        monster_sidestep_and_back(m, true);
}

} // namespace

void MONSTER_spawn(int x, int y)
{
    int index = monster_search_start;
    for (int probe = 0; probe < MONSTER_SPAWN_PROBE; ++probe) {
        MONSTER_record& m = monster_pool[index];
        if (m.in_use == 0) {
            m.in_use = -1;
            m.x = x;
            m.y = y;
            monster_search_start = monster_next_record(index);
            ++monster_num_active;
            return;
        }
        index = monster_next_record(index);
    }
    // No room in this stretch: the next spawn looks at the 12 records after it.
    monster_search_start = index;
}

void MONSTER_think_all(int tx, int ty)
{
    for (MONSTER_record& m : monster_pool)
        if (m.in_use != 0)
            monster_think(&m, tx, ty);
}
