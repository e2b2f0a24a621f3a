// The top-row refill's repeat rule. Its counter lives for the whole run and only grows, so
// this program holds this one test, which sees it from its start value 0.
// WRAP: rand PARTICLE_spawn
#include <gtest/gtest.h>

#include "particles.h"
#include "puzgrid.h"
#include "testkit.h"
#include "testrand.h"

#include <vector>

namespace {
int spawned = 0;
}
extern "C" decltype(PARTICLE_spawn) __wrap_PARTICLE_spawn;
extern "C" void __wrap_PARTICLE_spawn(float, float, float, float, int, int, int)
{
    ++spawned;
}

namespace {

// Empties the top row of a full board and scripts one colour draw per column, each followed
// by the 12 draws of its four sparks.
void refill_top_row(const std::vector<int>& draws)
{
    puzgrid_walls.fill(PUZGRID_OPEN);
    puzgrid_gems.fill(0);
    puzgrid_animation_clock = 0;
    TEST_rand_script.clear();
    for (int c = 0; c < PUZGRID_SIZE; ++c) {
        puzgrid_gems[c] = PUZGRID_EMPTY;
        TEST_rand_script.push_back(draws[c] + 4 * (c + 1000));   // taken modulo the colours
        for (int k = 0; k < 12; ++k)
            TEST_rand_script.push_back(0);
    }
    ASSERT_EQ(puzgrid_collapse_gems(), 0) << "nothing fell: the board is full again";
    EXPECT_TRUE(TEST_rand_script.empty());
}

}  // namespace

TEST(PuzgridRefill, TopRowRepeatTurnsToAVaryingOtherColour)
{
    puzgrid_difficulty = 4;
    // Each draw equal to the stored left neighbour becomes (v + counter / 3 + 1) % 4, and the
    // counter rises: with the counter at 0 to 2 the next colour, at 3 to 5 the one after.
    struct Column {
        int draw, stored;
    };
    const std::vector<Column> first = {
        {1, 1},                    // column 0 has no left neighbour
        {1, 2}, {2, 3}, {3, 0},    // counter 0, 1, 2: +1, and 3 wraps to 0
        {0, 2}, {2, 0}, {0, 2},    // counter 3, 4, 5: +2
        {2, 1},                    // counter 6: +3
        {3, 3},                    // differs from its left: kept, counter stays 7
        {3, 2},                    // counter 7: +3
        {0, 0}, {1, 1}, {2, 2}, {1, 1}, {0, 0},
    };
    std::vector<int> draws;
    for (const Column& col : first)
        draws.push_back(col.draw);
    spawned = 0;
    refill_top_row(draws);
    for (int c = 0; c < PUZGRID_SIZE; ++c)
        EXPECT_EQ(puzgrid_gems[c], first[c].stored) << "column " << c;
    EXPECT_EQ(spawned, 4 * PUZGRID_SIZE);

    // The counter (now 8) carries over to the next step: a repeat there adds 8 / 3 + 1 = 3.
    refill_top_row({2, 2, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0});
    EXPECT_EQ(puzgrid_gems[0], 2);
    EXPECT_EQ(puzgrid_gems[1], 1);
    EXPECT_EQ(puzgrid_gems[2], 0);
}
