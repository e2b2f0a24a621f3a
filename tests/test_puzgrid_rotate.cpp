// The reticle, rotations and the gem swap.
// WRAP: GMCLK_add ANCMT_spawn_time_lost play_sample
#include <gtest/gtest.h>

#include "announcements.h"
#include "common_audio.h"
#include "gameclock.h"
#include "puzgrid.h"
#include "testkit.h"

#include <string>
#include <vector>

// Recorders for the calls out of the board.
namespace {
// All three recorders append to this one list, so a test that compares it whole checks the order
// of the outside calls as well as their arguments. SetUp empties it.
std::vector<std::string> calls;
// Only the address of this byte is used: it stands in for a loaded sample and is compared as a
// pointer, never read as a SAMPLE.
char fake_rotate_sound;
}
// Declaring the wrapper with the real function's type makes the compiler reject the definition
// below if the two signatures ever drift apart. The linker's wrap option sends the board's calls
// here.
extern "C" decltype(GMCLK_add) __wrap_GMCLK_add;
extern "C" void __wrap_GMCLK_add(int units)
{
    // The call is not passed on to the real clock, so a charge shows up only as an entry in the
    // list.
    calls.push_back("GMCLK_add " + std::to_string(units));
}
extern "C" decltype(ANCMT_spawn_time_lost) __wrap_ANCMT_spawn_time_lost;
extern "C" void __wrap_ANCMT_spawn_time_lost(int four)
{
    calls.push_back("ANCMT_spawn_time_lost " + std::to_string(four));
}
extern "C" decltype(play_sample) __wrap_play_sample;
extern "C" int __wrap_play_sample(const SAMPLE* smp, int vol, int pan, int freq, int loop)
{
    // The name "rotate" appears only when the board passes on the very pointer that SetUp put in
    // puzgrid_rotate_smp; any other pointer is logged as "other".
    const std::string which = smp == reinterpret_cast<SAMPLE*>(&fake_rotate_sound) ? "rotate" : "other";
    calls.push_back("play_sample " + which + " " + std::to_string(vol) + " " + std::to_string(pan) + " " +
                    std::to_string(freq) + " " + std::to_string(loop));
    return 0;
}

namespace {

// An open board at (106, 48) whose cells hold their own index (mod 100), so every move shows.
class PuzgridRotateTest : public testing::Test {
protected:
    // Also called by hand at the top of the table loops, to give each row a fresh board and an
    // empty call list. It leaves the reticle, the inside flag and the combination length alone, so
    // a test that depends on those sets them itself.
    void SetUp() override
    {
        puzgrid_walls.fill(PUZGRID_OPEN);
        for (int i = 0; i < PUZGRID_CELLS; ++i)
            puzgrid_gems[i] = static_cast<std::uint8_t>(i % 100);
        // With no slide codes and the clock at 0 the board is at rest, the state in which a
        // rotation or swap is accepted.
        puzgrid_animations.fill(PUZGRID_SLIDE_NONE);
        puzgrid_animation_clock = 0;
        PUZGRID_BORDER_HPOS = 106;
        PUZGRID_BORDER_VPOS = 48;
        // The cell area starts 16 units inside the border: 106 + 16 = 122 across and 48 + 16 = 64
        // down. The reticle is worked out from this origin.
        PUZGRID_GEM_HPOS = 122;
        PUZGRID_GEM_VPOS = 64;
        puzgrid_rotate_smp = reinterpret_cast<SAMPLE*>(&fake_rotate_sound);
        calls.clear();
    }
    void TearDown() override { puzgrid_rotate_smp = nullptr; }

    // Places the reticle as the gameplay screen does: the pointer plus 16.
    static void point_at_block(int row, int col)
    {
        // The reticle names the bottom-right cell of its block, so (4, 4) covers rows 3-4 and
        // columns 3-4. For column 4 the point is 122 + 128 + 16 = 266, and (266 - 122) / 32 gives
        // 4 again.
        puzgrid_move_reticle(PUZGRID_GEM_HPOS + 32 * col + 16, PUZGRID_GEM_VPOS + 32 * row + 16);
        ASSERT_EQ(puzgrid_reticle_x, col);
        ASSERT_EQ(puzgrid_reticle_y, row);
        ASSERT_EQ(puzgrid_cursor_is_inside, -1);
    }

    static void settle()
    {
        for (int t = 0; t < 15; ++t)
            puzgrid_animate();
    }
};

}  // namespace

// ---- placing the reticle ----------------------------------------------------------------

TEST_F(PuzgridRotateTest, ReticlePlacementFromThePointer)
{
    struct Case {
        int x, y;           // logical point as handed over (pointer + 16)
        // The reticle before the move. It matters because a point off one edge changes only that
        // axis and leaves the other at its previous value.
        int prev_x, prev_y;
        int want_x, want_y, inside;
    };
    // Valid reticle positions run from 1 to 14 on both axes, since the block also needs the row
    // above and the column to the left. In the fourth row x gives 31 / 32 = 0, which is off the
    // board, so the column becomes 1; y alone would give 100 / 32 = 3, yet the row stays at the
    // previous 9.
    const Case cases[] = {
        {250 + 16, 200 + 16, 9, 9, 4, 4, -1},      // the worked example: cx = 144/32, cy = 152/32
        {122 + 32, 64 + 32, 9, 9, 1, 1, -1},       // first inner corner
        {122 + 479, 64 + 479, 9, 9, 14, 14, -1},   // last unit of the cell area
        {122 + 31, 64 + 100, 9, 9, 1, 9, 0},       // column 0: left edge, keeps the row
        {122 + 100, 64 + 31, 9, 9, 9, 1, 0},       // row 0: top edge, keeps the column
        {122 + 480, 64 + 100, 9, 9, 14, 9, 0},     // past the right edge
        {122 + 100, 64 + 480, 9, 9, 9, 14, 0},     // past the bottom edge
        {0, 64 + 6 * 32 + 16, 5, 6, 1, 6, 0},      // left of the board at row 6
        {0, 0, 5, 6, 1, 1, 0},                     // far above and to the left
        {2000, 2000, 5, 6, 14, 14, 0},
        {122 - 20, 64 + 100, 5, 6, 1, 6, 0},       // -20/32 rounds toward zero to 0: still off
    };
    for (const Case& c : cases) {
        puzgrid_reticle_x = c.prev_x;
        puzgrid_reticle_y = c.prev_y;
        puzgrid_move_reticle(c.x, c.y);
        EXPECT_EQ(puzgrid_reticle_x, c.want_x) << "point " << c.x << "," << c.y;
        EXPECT_EQ(puzgrid_reticle_y, c.want_y) << "point " << c.x << "," << c.y;
        EXPECT_EQ(puzgrid_cursor_is_inside, c.inside) << "point " << c.x << "," << c.y;
    }
}

TEST_F(PuzgridRotateTest, ResetCentresWithoutTouchingTheFlag)
{
    puzgrid_reticle_x = 2;
    puzgrid_reticle_y = 13;
    // Cleared first, so that a reset which also set the flag to -1 would be caught.
    puzgrid_cursor_is_inside = 0;
    puzgrid_reset_reticle();
    EXPECT_EQ(puzgrid_reticle_x, 7);
    EXPECT_EQ(puzgrid_reticle_y, 7);
    EXPECT_EQ(puzgrid_cursor_is_inside, 0);
}

// ---- rotating ---------------------------------------------------------------------------

TEST_F(PuzgridRotateTest, BothDirectionsMoveContentsAndWriteSlides)
{
    struct Case {
        int direction;
        int tl, tr, bl, br;                   // which original cell's content each cell holds
        // The slide code belongs to the cell where the content arrives and names the way it
        // travelled. In direction 0 the top-left cell receives 49 from its right-hand neighbour,
        // so its code is left.
        int s_tl, s_tr, s_bl, s_br;
    };
    // Block rows 3-4, columns 3-4; originals TL 48, TR 49, BL 63, BR 64.
    const Case cases[] = {
        {0, 49, 64, 48, 63, PUZGRID_SLIDE_LEFT, PUZGRID_SLIDE_UP, PUZGRID_SLIDE_DOWN, PUZGRID_SLIDE_RIGHT},
        {1, 63, 48, 64, 49, PUZGRID_SLIDE_UP, PUZGRID_SLIDE_RIGHT, PUZGRID_SLIDE_LEFT, PUZGRID_SLIDE_DOWN},
        {-5, 63, 48, 64, 49, PUZGRID_SLIDE_UP, PUZGRID_SLIDE_RIGHT, PUZGRID_SLIDE_LEFT, PUZGRID_SLIDE_DOWN},
    };
    for (const Case& c : cases) {
        // The previous row left turned gems, a running slide and logged calls behind; without a
        // fresh start the next press would be refused.
        SetUp();
        point_at_block(4, 4);
        puzgrid_combo_length = 6;
        puzgrid_rotate_reticled_gems(c.direction);
        EXPECT_EQ(puzgrid_gems[TEST_cell(3, 3)], c.tl) << "direction " << c.direction;
        EXPECT_EQ(puzgrid_gems[TEST_cell(3, 4)], c.tr) << "direction " << c.direction;
        EXPECT_EQ(puzgrid_gems[TEST_cell(4, 3)], c.bl) << "direction " << c.direction;
        EXPECT_EQ(puzgrid_gems[TEST_cell(4, 4)], c.br) << "direction " << c.direction;
        EXPECT_EQ(puzgrid_animations[TEST_cell(3, 3)], c.s_tl);
        EXPECT_EQ(puzgrid_animations[TEST_cell(3, 4)], c.s_tr);
        EXPECT_EQ(puzgrid_animations[TEST_cell(4, 3)], c.s_bl);
        EXPECT_EQ(puzgrid_animations[TEST_cell(4, 4)], c.s_br);
        // The clock starts at -15 and each puzgrid_animate call brings it one step nearer to 0, so
        // a slide lasts 15 ticks.
        EXPECT_EQ(puzgrid_animation_clock, -15);
        EXPECT_EQ(puzgrid_combo_length, 0) << "every accepted rotation restarts the combination";
        // Nothing outside the block moved.
        int moved = 0;
        // Counts the cells that differ from the starting pattern. The four contents of the block
        // are all different, so a full turn changes exactly four cells.
        for (int i = 0; i < PUZGRID_CELLS; ++i)
            moved += puzgrid_gems[i] != i % 100;
        EXPECT_EQ(moved, 4);
        // The announcement comes before the sound, and there is no clock entry because the block
        // does not hold the princess.
        const std::vector<std::string> want = {"ANCMT_spawn_time_lost 0", "play_sample rotate 255 128 1000 0"};
        EXPECT_EQ(calls, want);
    }
}

TEST_F(PuzgridRotateTest, RoundTripAndOnePressPerSlide)
{
    point_at_block(14, 14);   // the bottom-right block: the board edge
    const auto before = puzgrid_gems;
    puzgrid_rotate_reticled_gems(0);
    const auto after_one = puzgrid_gems;
    puzgrid_rotate_reticled_gems(0);   // within the slide: ignored
    puzgrid_rotate_reticled_gems(1);
    EXPECT_EQ(puzgrid_gems, after_one);
    EXPECT_EQ(calls.size(), 2u) << "one picture and one sound for the one rotation";
    // Fourteen ticks take the clock from -15 to -1, one short of rest.
    for (int t = 0; t < 14; ++t)
        puzgrid_animate();
    puzgrid_rotate_reticled_gems(1);   // clock at -1: still refused
    EXPECT_EQ(puzgrid_gems, after_one);
    puzgrid_animate();
    EXPECT_EQ(puzgrid_animation_clock, 0);
    // Direction 1 undoes direction 0, so once the slide has ended this press must bring back the
    // whole starting board.
    puzgrid_rotate_reticled_gems(1);
    EXPECT_EQ(puzgrid_gems, before);
}

TEST_F(PuzgridRotateTest, RefusalsCostNothingFromTheGrid)
{
    struct Case {
        const char* what;
        int row, col, code;      // a map code planted into the block at (4,4) before the press
        int clock;
        bool pointer_outside;
    };
    // The rows that plant PUZGRID_OPEN at (0, 0) change nothing on the map, so only the clock or
    // the pointer can cause their refusal.
    const Case cases[] = {
        {"wall TL", 3, 3, PUZGRID_WALL, 0, false},  {"wall TR", 3, 4, PUZGRID_WALL, 0, false},
        {"wall BL", 4, 3, PUZGRID_WALL, 0, false},  {"wall BR", 4, 4, PUZGRID_WALL, 0, false},
        {"exit TL", 3, 3, PUZGRID_EXIT, 0, false},  {"exit BR", 4, 4, PUZGRID_EXIT, 0, false},
        {"sliding", 0, 0, PUZGRID_OPEN, -1, false}, {"sliding -15", 0, 0, PUZGRID_OPEN, -15, false},
        {"pointer outside", 0, 0, PUZGRID_OPEN, 0, true},
    };
    for (const Case& c : cases) {
        SetUp();
        point_at_block(4, 4);
        puzgrid_walls[TEST_cell(c.row, c.col)] = static_cast<std::uint8_t>(c.code);
        puzgrid_animation_clock = c.clock;
        // The point is left of the board at row 4, so the reticle moves to column 1 and the flag
        // drops to 0. The block there is all open, which leaves the flag as the only reason to
        // refuse.
        if (c.pointer_outside)
            puzgrid_move_reticle(0, PUZGRID_GEM_VPOS + 4 * 32 + 16);
        // A nonzero length shows that a refused press does not restart the combination, unlike an
        // accepted one.
        puzgrid_combo_length = 3;
        const auto gems = puzgrid_gems;
        puzgrid_rotate_reticled_gems(0);
        EXPECT_EQ(puzgrid_gems, gems) << c.what;
        EXPECT_TRUE(calls.empty()) << c.what;
        EXPECT_EQ(puzgrid_animation_clock, c.clock) << c.what;
        EXPECT_EQ(puzgrid_combo_length, 3) << c.what;
        for (std::uint8_t s : puzgrid_animations)
            ASSERT_EQ(s, PUZGRID_SLIDE_NONE) << c.what;
    }
}

TEST_F(PuzgridRotateTest, PrincessStartCellDoesNotBlock)
{
    point_at_block(4, 4);
    // Only walls and the exit block a rotation. The top-left cell still takes 49 from the cell to
    // its right.
    puzgrid_walls[TEST_cell(3, 3)] = PUZGRID_PRINCESS_START;
    puzgrid_rotate_reticled_gems(0);
    EXPECT_EQ(puzgrid_gems[TEST_cell(3, 3)], 49);
    EXPECT_EQ(puzgrid_animation_clock, -15);
}

TEST_F(PuzgridRotateTest, PrincessCostsThreeMoreAndShowsMinusFour)
{
    struct Case {
        int direction;
        int row, col;   // where she ends up from TL of the block at (4,4)
        int slide;
    };
    const Case cases[] = {{0, 4, 3, PUZGRID_SLIDE_DOWN}, {1, 3, 4, PUZGRID_SLIDE_RIGHT}};
    for (const Case& c : cases) {
        SetUp();
        puzgrid_gems[TEST_cell(3, 3)] = PUZGRID_PRINCESS;
        point_at_block(4, 4);
        puzgrid_rotate_reticled_gems(c.direction);
        EXPECT_EQ(puzgrid_gems[TEST_cell(c.row, c.col)], PUZGRID_PRINCESS);
        EXPECT_EQ(puzgrid_animations[TEST_cell(c.row, c.col)], c.slide);
        // Carrying the princess turns the announcement's argument from 0 into -1 and adds a clock
        // charge of -3 between the announcement and the sound.
        const std::vector<std::string> want = {"ANCMT_spawn_time_lost -1", "GMCLK_add -3",
                                               "play_sample rotate 255 128 1000 0"};
        EXPECT_EQ(calls, want) << "direction " << c.direction;
    }
}

// ---- swapping ---------------------------------------------------------------------------

TEST_F(PuzgridRotateTest, SwapNeighboursAndRefusals)
{
    struct Case {
        const char* what;
        int x, y, direction;
        // -1 when the request is accepted and 0 when it is refused. The rows with directions 0 and
        // 7 return -1 although nothing moves, so -1 alone does not prove that a swap took place.
        int result;
        int other_x, other_y;   // the neighbour that takes the content; -1 when nothing changes
        int block_code;         // planted at the neighbour, or -1
        int clock;
    };
    // Directions are 1 up, 2 left, 3 right and 4 down. The off-board rows need checks on each
    // coordinate: x = 20, y = 5 gives index 5 * 15 + 20 = 95, which lies inside the array but
    // belongs to row 6, column 5. From y = 15 the neighbour above is on the board, yet the swap is
    // still refused.
    const Case cases[] = {
        {"up", 5, 5, 1, -1, 5, 4, -1, 0},
        {"left", 5, 5, 2, -1, 4, 5, -1, 0},
        {"right", 5, 5, 3, -1, 6, 5, -1, 0},
        {"down", 5, 5, 4, -1, 5, 6, -1, 0},
        {"right at column 13", 13, 2, 3, -1, 14, 2, -1, 0},
        {"down at row 13", 2, 13, 4, -1, 2, 14, -1, 0},
        {"up from row 0", 0, 0, 1, 0, -1, -1, -1, 0},
        {"left from column 0", 0, 0, 2, 0, -1, -1, -1, 0},
        {"right from column 14", 14, 3, 3, 0, -1, -1, -1, 0},
        {"down from row 14", 3, 14, 4, 0, -1, -1, -1, 0},
        {"unknown direction", 5, 5, 7, -1, -1, -1, -1, 0},
        {"direction 0", 5, 5, 0, -1, -1, -1, -1, 0},
        {"sliding", 5, 5, 1, 0, -1, -1, -1, -3},
        {"into a wall", 5, 5, 3, 0, -1, -1, PUZGRID_WALL, 0},
        {"into the exit", 5, 5, 3, 0, -1, -1, PUZGRID_EXIT, 0},
        {"into a princess start", 5, 5, 3, 0, -1, -1, PUZGRID_PRINCESS_START, 0},
        {"from off the board", 20, 5, 2, 0, -1, -1, -1, 0},
        {"from below the board", 5, 15, 1, 0, -1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        // The code always goes into the cell to the right, so a row that plants one must use
        // direction 3.
        if (c.block_code >= 0)
            puzgrid_walls[TEST_cell(c.y, c.x + 1)] = static_cast<std::uint8_t>(c.block_code);
        puzgrid_animation_clock = c.clock;
        const auto before = puzgrid_gems;
        EXPECT_EQ(puzgrid_swap_gems(c.x, c.y, c.direction), c.result) << c.what;
        // The expected board is the old one with the two cells exchanged, or left as it was when
        // other_x is -1.
        auto want = before;
        if (c.other_x >= 0)
            std::swap(want[TEST_cell(c.y, c.x)], want[TEST_cell(c.other_y, c.other_x)]);
        EXPECT_EQ(puzgrid_gems, want) << c.what;
        EXPECT_EQ(puzgrid_animation_clock, c.clock) << c.what;
        EXPECT_TRUE(calls.empty()) << c.what;
        for (std::uint8_t s : puzgrid_animations)
            ASSERT_EQ(s, PUZGRID_SLIDE_NONE) << c.what << ": a swap is instant";
    }
}

TEST_F(PuzgridRotateTest, SwapNeverBuriesContentInAWall)
{
    // Here the blocked cell is the starting one and its neighbour is open, the reverse of the
    // table above. Going ahead would put the princess inside the wall.
    puzgrid_walls[TEST_cell(5, 5)] = PUZGRID_WALL;
    puzgrid_gems[TEST_cell(5, 6)] = PUZGRID_PRINCESS;
    EXPECT_EQ(puzgrid_swap_gems(5, 5, 3), 0);
    EXPECT_EQ(puzgrid_gems[TEST_cell(5, 6)], PUZGRID_PRINCESS);
    puzgrid_walls[TEST_cell(5, 5)] = PUZGRID_EXIT;
    EXPECT_EQ(puzgrid_swap_gems(5, 5, 3), 0);
    EXPECT_EQ(puzgrid_gems[TEST_cell(5, 6)], PUZGRID_PRINCESS);
    // From a princess start cell the swap goes ahead: only the neighbour must be plain open.
    puzgrid_walls[TEST_cell(5, 5)] = PUZGRID_PRINCESS_START;
    // The two refusals left the princess at (5, 6), so this accepted swap is what brings her to
    // (5, 5).
    EXPECT_EQ(puzgrid_swap_gems(5, 5, 3), -1);
    EXPECT_EQ(puzgrid_gems[TEST_cell(5, 5)], PUZGRID_PRINCESS);
}
