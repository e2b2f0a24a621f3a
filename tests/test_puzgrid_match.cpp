// Matching, removal and collapse.
// WRAP: PARTICLE_spawn play_sample rand
#include <gtest/gtest.h>

#include "common_audio.h"
#include "particles.h"
#include "puzgrid.h"
#include "testdraw.h"
#include "testkit.h"
#include "testrand.h"

#include <string>
#include <vector>

namespace {

// The tests plant gems and map codes in the global board, call the match check, the removal and
// the collapse on it, and compare return values and globals with the expected ones. Spawned
// particles and played sounds are recorded here in call order by the two wrappers below. The usual
// path is plant, check, remove, or else empty some cells, collapse, settle and collapse again. The
// fixture resets the board and both recordings before a test, and table tests call SetUp between
// cases because marks, walls and recordings would otherwise carry over.
std::vector<TestParticle> particles;
std::vector<std::string> sounds;
// Nothing here reads the contents. The five element addresses stand for the five match samples, so
// the play_sample wrapper can tell which one was passed by comparing pointers.
std::array<char, 5> fake_match_sounds;

}  // namespace

// The linker's wrap option sends calls of a function to the symbol with the __wrap_ prefix.
// Declaring that symbol with the real function's type first turns any difference in the signature
// below into a compile error instead of garbled arguments at run time.
extern "C" decltype(PARTICLE_spawn) __wrap_PARTICLE_spawn;
extern "C" void __wrap_PARTICLE_spawn(float x, float y, float dx, float dy, int kind,
                                      int life, int frame)
{
    particles.push_back({x, y, dx, dy, kind, life, frame});
}
extern "C" decltype(play_sample) __wrap_play_sample;
extern "C" int __wrap_play_sample(const SAMPLE* smp, int vol, int pan, int freq, int loop)
{
    std::string name = "unknown";
    // The five addresses differ, so at most one k matches. A pointer outside the array, null
    // included, leaves the name "unknown", which then shows up in the compared string.
    for (int k = 0; k < 5; ++k)
        if (smp == reinterpret_cast<const SAMPLE*>(&fake_match_sounds[k]))
            name = "match" + std::to_string(k + 1);
    sounds.push_back(name + " " + std::to_string(vol) + " " + std::to_string(pan) + " " +
                     std::to_string(freq) + " " + std::to_string(loop));
    return 0;
}

namespace {

// A board position with a value. Whether the value is a gem colour or a map code depends on which
// list of plant the cell is passed in.
struct Cell {
    int r, c, value;
};

// An open board drawn at (106, 48) holding a checkerboard of colours 4 and 5, which never
// matches; planted colours 0 to 3 stand out from it.
class PuzgridMatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        puzgrid_walls.fill(PUZGRID_OPEN);
        // The colour follows the parity of r + c, so (0, 0) is 4 while (0, 1) and (1, 0) are 5.
        // Side neighbours differ everywhere, which rules out lines and 2x2 blocks alike.
        for (int r = 0; r < PUZGRID_SIZE; ++r)
            for (int c = 0; c < PUZGRID_SIZE; ++c)
                puzgrid_gems[TEST_cell(r, c)] = static_cast<std::uint8_t>(4 + (r + c) % 2);
        puzgrid_animations.fill(PUZGRID_SLIDE_NONE);
        puzgrid_remove.fill(0);
        puzgrid_animation_clock = 0;
        puzgrid_combo_length = 0;
        // Six colours are needed because the background uses 4 and 5. It also fixes how refill
        // draws are read: the collapse tests script 5 * 6 + 3 to get gem 3.
        puzgrid_difficulty = 6;
        PUZGRID_BORDER_HPOS = 106;
        PUZGRID_BORDER_VPOS = 48;
        // Particle positions are checked against this origin with a pitch of 32 pixels, so column
        // 12 is expected at x = 122 + 32 * 12 = 506.
        PUZGRID_GEM_HPOS = 122;
        PUZGRID_GEM_VPOS = 64;
        puzgrid_match1_smp = reinterpret_cast<SAMPLE*>(&fake_match_sounds[0]);
        puzgrid_match2_smp = reinterpret_cast<SAMPLE*>(&fake_match_sounds[1]);
        puzgrid_match3_smp = reinterpret_cast<SAMPLE*>(&fake_match_sounds[2]);
        puzgrid_match4_smp = reinterpret_cast<SAMPLE*>(&fake_match_sounds[3]);
        puzgrid_match5_smp = reinterpret_cast<SAMPLE*>(&fake_match_sounds[4]);
        // The match result globals (colours, directions, square, four or more) are deliberately
        // not reset by SetUp. ResultsAreRewrittenByEveryCheck relies on their old values surviving
        // a SetUp call.
        particles.clear();
        sounds.clear();
        TEST_rand_script.clear();
    }
    void TearDown() override
    {
        // The samples are addresses inside a char array, not real SAMPLE objects, so they must not
        // stay in the globals once the test is over. Leftover scripted draws are dropped for the
        // same reason: the next test would receive them.
        puzgrid_match1_smp = puzgrid_match2_smp = puzgrid_match3_smp = nullptr;
        puzgrid_match4_smp = puzgrid_match5_smp = nullptr;
        puzgrid_difficulty = 4;
        TEST_rand_script.clear();
    }

    // Gems and map codes go to separate arrays, so a wall or an exit can lie over a coloured gem.
    // Cells are written in list order, and a later entry for the same cell wins; the "princess in
    // the line" case uses this to replace the middle gem.
    static void plant(const std::vector<Cell>& gems, const std::vector<Cell>& map = {})
    {
        for (const Cell& g : gems)
            puzgrid_gems[TEST_cell(g.r, g.c)] = static_cast<std::uint8_t>(g.value);
        for (const Cell& m : map)
            puzgrid_walls[TEST_cell(m.r, m.c)] = static_cast<std::uint8_t>(m.value);
    }
    // Cell k lies at (r + k * dr, c + k * dc), so line(5, 2, 0, 1, 4, 1) gives (5, 2) to (5, 5) in
    // colour 1. There is no range check: the caller must keep the far end on the board.
    static std::vector<Cell> line(int r, int c, int dr, int dc, int length, int colour)
    {
        std::vector<Cell> cells;
        for (int k = 0; k < length; ++k)
            cells.push_back({r + k * dr, c + k * dc, colour});
        return cells;
    }
    // Counts marked cells rather than matches. A cell that belongs to two lines counts once, which
    // is why the L shape has 5 marks and not 6.
    static int marks()
    {
        int n = 0;
        for (std::uint8_t m : puzgrid_remove)
            n += m != 0;
        return n;
    }
    // Runs a whole slide to its end. A collapse step that moves something sets the clock to -15,
    // and until these 15 ticks have passed the next collapse call does nothing but return -1.
    static void settle()
    {
        for (int t = 0; t < 15; ++t)
            puzgrid_animate();
    }
};

// Joins shapes for the case tables. A cell shared by two shapes stays in the list twice, which is
// harmless as long as both give it the same colour.
std::vector<Cell> operator+(std::vector<Cell> a, const std::vector<Cell>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// ---- the match check --------------------------------------------------------------------

TEST_F(PuzgridMatchTest, CountsFlagsAndMarks)
{
    struct Case {
        const char* what;
        std::vector<Cell> gems, map;
        int result, marked, colours, multi, square, four;
    };
    // The result counts overlapping matches: a line of n gives n - 2, so 4 gives 2 and 5 gives 3,
    // and the 2x3 block gives 4, from two lines and two 2x2 squares. The colour count rises when
    // the colour changes from one line to the next, so lines of 1, 2, 1 count 3, and a lone square
    // counts none. The direction and square flags are -1 when set, but the four-or-more flag is 1,
    // also for two separate lines of one colour in the same direction.
    const Case cases[] = {
        {"line of 3, colour 2", line(5, 5, 0, 1, 3, 2), {}, 1, 3, 1, 0, 0, 0},
        {"line of 3, colour 0", line(5, 5, 0, 1, 3, 0), {}, 1, 3, 1, 0, 0, 0},
        {"vertical line of 3", line(2, 9, 1, 0, 3, 1), {}, 1, 3, 1, 0, 0, 0},
        {"line at the bottom-right edge", line(14, 12, 0, 1, 3, 3), {}, 1, 3, 1, 0, 0, 0},
        {"column at the bottom-right edge", line(12, 14, 1, 0, 3, 3), {}, 1, 3, 1, 0, 0, 0},
        {"line at the top-left edge", line(0, 0, 0, 1, 3, 1), {}, 1, 3, 1, 0, 0, 0},
        {"two in a line", line(7, 7, 0, 1, 2, 1), {}, 0, 0, 0, 0, 0, 0},
        {"line of 4", line(5, 2, 0, 1, 4, 1), {}, 2, 4, 1, 0, 0, 1},
        {"line of 5", line(5, 2, 0, 1, 5, 1), {}, 3, 5, 1, 0, 0, 1},
        {"column of 4", line(3, 3, 1, 0, 4, 2), {}, 2, 4, 1, 0, 0, 1},
        {"two separate lines, one colour", line(2, 2, 0, 1, 3, 1) + line(9, 8, 0, 1, 3, 1), {}, 2, 6, 1, 0, 0, 1},
        {"two separate columns, one colour", line(2, 2, 1, 0, 3, 0) + line(9, 8, 1, 0, 3, 0), {}, 2, 6, 1, 0, 0, 1},
        {"L shape", line(3, 2, 1, 0, 3, 2) + line(5, 2, 0, 1, 3, 2), {}, 2, 5, 1, -1, 0, 0},
        {"column colour 1, line colour 3", line(0, 0, 1, 0, 3, 1) + line(14, 12, 0, 1, 3, 3), {}, 2, 6, 2, -1, 0, 0},
        {"lines of colours 1, 2, 1", line(1, 1, 0, 1, 3, 1) + line(5, 1, 0, 1, 3, 2) + line(9, 1, 0, 1, 3, 1), {}, 3, 9, 3, 0, 0, 0},
        {"line of 4 after another colour", line(1, 1, 0, 1, 3, 2) + line(5, 1, 0, 1, 4, 1), {}, 3, 7, 2, 0, 0, 0},
        {"lone 2x2 block", line(6, 6, 0, 1, 2, 3) + line(7, 6, 0, 1, 2, 3), {}, 1, 4, 0, 0, -1, 0},
        {"block at the bottom-right corner", line(13, 13, 0, 1, 2, 0) + line(14, 13, 0, 1, 2, 0), {}, 1, 4, 0, 0, -1, 0},
        {"2x3 block", line(6, 6, 0, 1, 3, 3) + line(7, 6, 0, 1, 3, 3), {}, 4, 6, 1, 0, -1, 1},
        {"3x2 block", line(6, 6, 1, 0, 3, 3) + line(6, 7, 1, 0, 3, 3), {}, 4, 6, 1, 0, -1, 1},
        {"wall inside the line", line(5, 5, 0, 1, 3, 2), {{5, 6, PUZGRID_WALL}}, 0, 0, 0, 0, 0, 0},
        {"exit at the line's start", line(5, 5, 0, 1, 3, 2), {{5, 5, PUZGRID_EXIT}}, 0, 0, 0, 0, 0, 0},
        {"wall at the column's end", line(5, 5, 1, 0, 3, 2), {{7, 5, PUZGRID_WALL}}, 0, 0, 0, 0, 0, 0},
        {"wall inside the block", line(6, 6, 0, 1, 2, 3) + line(7, 6, 0, 1, 2, 3), {{7, 7, PUZGRID_WALL}}, 0, 0, 0, 0, 0, 0},
        {"princess start inside the line", line(5, 5, 0, 1, 3, 2), {{5, 6, PUZGRID_PRINCESS_START}}, 1, 3, 1, 0, 0, 0},
        {"wall cuts a line of 4 to 3", line(5, 5, 0, 1, 4, 2), {{5, 5, PUZGRID_WALL}}, 1, 3, 1, 0, 0, 0},
        {"princess in the line", line(5, 5, 0, 1, 3, 2) + std::vector<Cell>{{5, 6, PUZGRID_PRINCESS}}, {}, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A case leaves marks, planted gems and map codes behind, so the board is rebuilt for the
        // next one. The combination length is set after this call because SetUp puts it back to 0.
        SetUp();
        plant(c.gems, c.map);
        puzgrid_combo_length = 2;
        EXPECT_EQ(puzgrid_check_for_matches(), c.result) << c.what;
        EXPECT_EQ(marks(), c.marked) << c.what;
        EXPECT_EQ(puzgrid_num_colours_matched, c.colours) << c.what;
        EXPECT_EQ(puzgrid_multi_directions_matched, c.multi) << c.what;
        EXPECT_EQ(puzgrid_square_matched, c.square) << c.what;
        EXPECT_EQ(puzgrid_four_or_more_matched, c.four) << c.what;
        // A successful check raises the combination by one however many matches it found: the 2x3
        // block with result 4 also goes from 2 to 3.
        EXPECT_EQ(puzgrid_combo_length, c.result > 0 ? 3 : 2) << c.what;
        for (const Cell& g : c.gems) {
            // Cases with map codes are left out because a blocked cell in the gem list stays
            // unmarked. Their mark count above covers them.
            if (c.result > 0 && c.map.empty() && g.value != PUZGRID_PRINCESS) {
                EXPECT_EQ(puzgrid_remove[TEST_cell(g.r, g.c)], 1) << c.what << " cell " << g.r << "," << g.c;
            }
        }
    }
}

// A negative clock means gems are still sliding. The check must then return 0 before it touches
// anything: the 9s are values it would overwrite if it ran, and the planted line is found as soon
// as the clock is back at 0.
TEST_F(PuzgridMatchTest, NothingWhileSliding)
{
    plant(line(5, 5, 0, 1, 3, 2));
    puzgrid_num_colours_matched = 9;
    puzgrid_square_matched = 9;
    puzgrid_animation_clock = -1;
    EXPECT_EQ(puzgrid_check_for_matches(), 0);
    EXPECT_EQ(marks(), 0);
    EXPECT_EQ(puzgrid_num_colours_matched, 9);
    EXPECT_EQ(puzgrid_square_matched, 9);
    EXPECT_EQ(puzgrid_combo_length, 0);
    puzgrid_animation_clock = 0;
    EXPECT_EQ(puzgrid_check_for_matches(), 1);
}

TEST_F(PuzgridMatchTest, ResultsAreRewrittenByEveryCheck)
{
    // The L shape gives 2 matches on 5 cells and the separate 2x2 block gives 1 match on 4 cells,
    // hence the result 3 and 9 removed gems. Both flags are now -1, ready to show up as stale
    // values below.
    plant(line(3, 2, 1, 0, 3, 2) + line(5, 2, 0, 1, 3, 2) + line(10, 10, 0, 1, 2, 1) + line(11, 10, 0, 1, 2, 1));
    EXPECT_EQ(puzgrid_check_for_matches(), 3);
    EXPECT_EQ(puzgrid_multi_directions_matched, -1);
    EXPECT_EQ(puzgrid_square_matched, -1);
    EXPECT_EQ(puzgrid_remove_matched_gems(), 9);
    // Restores the plain board but not the match result globals, so the zeros expected below can
    // only come from the check itself.
    SetUp();
    puzgrid_combo_length = 1;
    EXPECT_EQ(puzgrid_check_for_matches(), 0);
    EXPECT_EQ(puzgrid_num_colours_matched, 0);
    EXPECT_EQ(puzgrid_multi_directions_matched, 0);
    EXPECT_EQ(puzgrid_square_matched, 0);
    EXPECT_EQ(puzgrid_four_or_more_matched, 0);
    EXPECT_EQ(puzgrid_combo_length, 1) << "a check that finds nothing keeps the combination";
}

// ---- the removal ------------------------------------------------------------------------

TEST_F(PuzgridMatchTest, RemovalEmptiesMarkedCellsWithHeartsAndSparks)
{
    plant(line(14, 12, 0, 1, 3, 2));
    // The check has to run first: the removal works from the marks it leaves and takes the sound
    // from the combination length it raised to 1.
    ASSERT_EQ(puzgrid_check_for_matches(), 1);
    // The first particle's three draws: life from the first, dy from the second, dx from the third.
    TEST_rand_script = {40, 5, 30, 31, 26, 0};
    EXPECT_EQ(puzgrid_remove_matched_gems(), 3);
    for (int c = 12; c < 15; ++c) {
        EXPECT_EQ(puzgrid_gems[TEST_cell(14, c)], PUZGRID_EMPTY);
        EXPECT_EQ(puzgrid_remove[TEST_cell(14, c)], 0);
    }
    // The background colour at (14, 11) is 4 + 25 % 2 = 5.
    EXPECT_EQ(puzgrid_gems[TEST_cell(14, 11)], 5) << "neighbours untouched";
    ASSERT_EQ(particles.size(), 24u) << "5 hearts and 3 sparks for each emptied cell";
    for (std::size_t k = 0; k < particles.size(); ++k) {
        const TestParticle& p = particles[k];
        // The particles come in groups of eight per cell, from left to right, so k / 8 picks the
        // column and k % 8 separates the hearts, 0 to 4, from the sparks, 5 to 7.
        const int cell = 12 + static_cast<int>(k / 8);
        EXPECT_EQ(p.kind, k % 8 < 5 ? PARTICLE_HEART : PARTICLE_SPARK) << k;
        EXPECT_FLOAT_EQ(p.x, 122 + 32 * cell) << k;
        EXPECT_FLOAT_EQ(p.y, 64 + 32 * 14) << k;
        EXPECT_EQ(p.frame, 2) << "the frame is the gem's colour";
        EXPECT_GE(p.life, 223);
        EXPECT_LE(p.life, 254);
        // A speed is a whole number of steps from -13 to 13 times 0.2667, so its size is at most
        // 3.4667.
        EXPECT_LE(std::abs(p.dx), 3.47f);
        EXPECT_LE(std::abs(p.dy), 3.47f);
    }
    // Life is 40 % 32 + 223 = 231. The speeds reduce their draws modulo 27 and subtract 13, so 5
    // gives -8 steps for dy and 30 gives 3 - 13 = -10 steps for dx.
    EXPECT_EQ(particles[0].life, 40 % 32 + 223);
    EXPECT_FLOAT_EQ(particles[0].dy, static_cast<float>((5 - 13) * 0.26666666666666666));
    EXPECT_FLOAT_EQ(particles[0].dx, static_cast<float>((30 % 27 - 13) * 0.26666666666666666));
    EXPECT_EQ(particles[1].life, 31 % 32 + 223);
    EXPECT_FLOAT_EQ(particles[1].dy, static_cast<float>(13 * 0.26666666666666666));
    EXPECT_FLOAT_EQ(particles[1].dx, static_cast<float>(-13 * 0.26666666666666666));
    const std::vector<std::string> want = {"match1 255 128 1000 0"};
    EXPECT_EQ(sounds, want);
}

// The sound is chosen by the length after the check has raised it, so 0 before the check plays
// match1 and 4 plays match5. Longer combinations, such as 7 and 41 here, stay at match5.
TEST_F(PuzgridMatchTest, MatchSoundByCombinationLength)
{
    struct Case {
        int combo_before;   // the check raises it by one
        const char* sound;
    };
    const Case cases[] = {{0, "match1"}, {1, "match2"}, {2, "match3"}, {3, "match4"},
                          {4, "match5"}, {6, "match5"}, {40, "match5"}};
    for (const Case& c : cases) {
        SetUp();
        plant(line(5, 5, 0, 1, 3, 2));
        puzgrid_combo_length = c.combo_before;
        ASSERT_EQ(puzgrid_check_for_matches(), 1);
        ASSERT_EQ(puzgrid_remove_matched_gems(), 3);
        const std::vector<std::string> want = {std::string(c.sound) + " 255 128 1000 0"};
        EXPECT_EQ(sounds, want) << "combination " << c.combo_before + 1;
    }
}

// Three situations on one board: no marks at all, marks during a slide, and marks with a
// combination of 0. During a slide the marks and gems must survive, since the same marks are then
// used by the last removal.
TEST_F(PuzgridMatchTest, RemovalWithoutMarksOrWhileSlidingDoesNothing)
{
    puzgrid_combo_length = 3;
    EXPECT_EQ(puzgrid_remove_matched_gems(), 0);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(particles.empty());

    plant(line(5, 5, 0, 1, 3, 2));
    ASSERT_EQ(puzgrid_check_for_matches(), 1);
    puzgrid_animation_clock = -3;
    EXPECT_EQ(puzgrid_remove_matched_gems(), 0);
    EXPECT_EQ(marks(), 3);
    EXPECT_EQ(puzgrid_gems[TEST_cell(5, 5)], 2);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(particles.empty());

    // A combination below 1 empties silently.
    puzgrid_animation_clock = 0;
    puzgrid_combo_length = 0;
    EXPECT_EQ(puzgrid_remove_matched_gems(), 3);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(particles.size(), 24u);
}

// Cell (5, 2) ends the column and starts the row. The check counts 2 matches, but the removal goes
// by marked cells: 5 gems at 8 particles each make 40.
TEST_F(PuzgridMatchTest, LShapeEmptiesSharedCellOnce)
{
    plant(line(3, 2, 1, 0, 3, 2) + line(5, 2, 0, 1, 3, 2));
    ASSERT_EQ(puzgrid_check_for_matches(), 2);
    EXPECT_EQ(puzgrid_remove_matched_gems(), 5);
    EXPECT_EQ(particles.size(), 40u);
}

// ---- collapse ---------------------------------------------------------------------------

TEST_F(PuzgridMatchTest, OneStepMovesTheColumnAboveAGapDownOneRow)
{
    const int col = 6;
    puzgrid_gems[TEST_cell(10, col)] = PUZGRID_EMPTY;
    // Copied after the gap is made, so row 10 is empty in the copy too. The loop below reads rows
    // 0 to 9 of it as the sources of rows 1 to 10.
    const auto before = puzgrid_gems;
    // The first draw is taken modulo 6, so 33 becomes gem 3. The gem is drawn before its sparks,
    // and a spark draws life, dy and dx in that order.
    TEST_rand_script = {5 * 6 + 3, 33, 2, 40};   // new gem 3; first spark: life 33, dy 2, dx 40
    // The result -1 asks for another call. It is returned both when something moved and while a
    // slide is running; 0 means that nothing moved and the board is full.
    EXPECT_EQ(puzgrid_collapse_gems(), -1);
    EXPECT_EQ(puzgrid_animation_clock, -15);
    for (int r = 1; r <= 10; ++r)
        EXPECT_EQ(puzgrid_gems[TEST_cell(r, col)], before[TEST_cell(r - 1, col)]) << "row " << r;
    for (int r = 11; r < PUZGRID_SIZE; ++r)
        EXPECT_EQ(puzgrid_gems[TEST_cell(r, col)], before[TEST_cell(r, col)]) << "row " << r;
    EXPECT_EQ(puzgrid_gems[TEST_cell(0, col)], 3);
    for (int r = 0; r < PUZGRID_SIZE; ++r)
        for (int c = 0; c < PUZGRID_SIZE; ++c) {
            // Every cell that took new content slides down into it, the gap's own cell too.
            const int want = c == col && r <= 10 ? PUZGRID_SLIDE_DOWN : PUZGRID_SLIDE_NONE;
            EXPECT_EQ(puzgrid_animations[TEST_cell(r, c)], want) << r << "," << c;
        }
    ASSERT_EQ(particles.size(), 4u);
    for (const TestParticle& p : particles) {
        EXPECT_EQ(p.kind, PARTICLE_SPARK);
        EXPECT_FLOAT_EQ(p.x, 122 + 32 * col);
        EXPECT_FLOAT_EQ(p.y, 64 - 32) << "one cell above the top row";
        EXPECT_EQ(p.frame, 3);
        // New-gem sparks use a third of the speed of the removal particles: 13 * 0.0889 = 1.156.
        EXPECT_LE(std::abs(p.dx), 1.16f);
        EXPECT_LE(std::abs(p.dy), 1.16f);
    }
    EXPECT_EQ(particles[0].life, 33 % 32 + 223);
    EXPECT_FLOAT_EQ(particles[0].dy, static_cast<float>((2 - 13) * 0.08888888888888888));
    EXPECT_FLOAT_EQ(particles[0].dx, static_cast<float>((40 % 27 - 13) * 0.08888888888888888));

    // The slide holds the board; after it the board is full and the next step finds nothing.
    EXPECT_EQ(puzgrid_collapse_gems(), -1);
    EXPECT_EQ(particles.size(), 4u);
    settle();
    for (std::uint8_t s : puzgrid_animations)
        ASSERT_EQ(s, PUZGRID_SLIDE_NONE);
    EXPECT_EQ(puzgrid_collapse_gems(), 0);
    EXPECT_EQ(puzgrid_animation_clock, 0);
}

// One collapse call lowers the content by one row, so a gap of k rows needs k calls that return
// -1, with a full slide after each. The cases cover both edge columns, the bottom row, the top row
// and a completely empty column.
TEST_F(PuzgridMatchTest, AGapOfKCellsTakesKSteps)
{
    struct Case {
        int col, top, k;   // rows top .. top+k-1 emptied
    };
    const Case cases[] = {{0, 12, 3}, {14, 12, 3}, {7, 0, 1}, {7, 0, 15}, {3, 5, 5}, {9, 14, 1}};
    for (const Case& c : cases) {
        SetUp();
        for (int r = c.top; r < c.top + c.k; ++r)
            puzgrid_gems[TEST_cell(r, c.col)] = PUZGRID_EMPTY;
        const auto before = puzgrid_gems;
        int steps = 0;
        while (puzgrid_collapse_gems() != 0) {
            ++steps;
            // The board has 15 rows, so no gap needs more steps. The assertion ends the loop if
            // the collapse never reports a full board.
            ASSERT_LE(steps, 15) << "column " << c.col;
            settle();
        }
        // A gap in the top row alone is refilled without anything moving.
        EXPECT_EQ(steps, c.top == 0 && c.k == 1 ? 0 : c.k) << "column " << c.col << " gap " << c.top << "+" << c.k;
        // Everything that was above the gap now sits k rows lower; nothing below it moved.
        for (int r = 0; r < c.top; ++r)
            EXPECT_EQ(puzgrid_gems[TEST_cell(r + c.k, c.col)], before[TEST_cell(r, c.col)]) << "row " << r;
        for (int r = c.top + c.k; r < PUZGRID_SIZE; ++r)
            EXPECT_EQ(puzgrid_gems[TEST_cell(r, c.col)], before[TEST_cell(r, c.col)]) << "row " << r;
        for (int i = 0; i < PUZGRID_CELLS; ++i) {
            ASSERT_NE(puzgrid_gems[i], PUZGRID_EMPTY);
            ASSERT_LT(puzgrid_gems[i], 6);
        }
        EXPECT_EQ(particles.size(), 4u * static_cast<unsigned>(c.k)) << "4 sparks per new gem";
        particles.clear();
    }
}

// Walls and exits split a column into parts that fall separately. Three places are checked on one
// board: a princess above a gap, a gem resting on a wall, and a gap right under an exit.
TEST_F(PuzgridMatchTest, PrincessFallsWallsAndExitStay)
{
    puzgrid_gems[TEST_cell(8, 4)] = PUZGRID_PRINCESS;
    puzgrid_gems[TEST_cell(9, 4)] = PUZGRID_EMPTY;
    plant({{4, 4, 0}}, {{4, 4, PUZGRID_WALL}});
    plant({{3, 4, 1}}, {});
    plant({{2, 8, 2}, {3, 8, PUZGRID_EMPTY}}, {{2, 8, PUZGRID_EXIT}});
    EXPECT_EQ(puzgrid_collapse_gems(), -1);
    EXPECT_EQ(puzgrid_gems[TEST_cell(9, 4)], PUZGRID_PRINCESS);
    EXPECT_EQ(puzgrid_animations[TEST_cell(8, 4)], PUZGRID_SLIDE_DOWN);
    EXPECT_EQ(puzgrid_gems[TEST_cell(4, 4)], 0) << "the wall keeps its hidden colour";
    EXPECT_EQ(puzgrid_gems[TEST_cell(3, 4)], 1) << "nothing falls into a wall";
    EXPECT_EQ(puzgrid_gems[TEST_cell(2, 8)], 2) << "the exit keeps its hidden colour";
    EXPECT_NE(puzgrid_gems[TEST_cell(3, 8)], PUZGRID_EMPTY) << "the cell under the exit is refilled";
    settle();
    while (puzgrid_collapse_gems() != 0)
        settle();
    EXPECT_EQ(puzgrid_gems[TEST_cell(4, 4)], 0);
    EXPECT_EQ(puzgrid_gems[TEST_cell(2, 8)], 2);
    for (std::uint8_t g : puzgrid_gems)
        ASSERT_NE(g, PUZGRID_EMPTY);
}

// Nothing can fall through a wall or an exit, so the cell below gets its new gem in place, and the
// call returns 0 at once. The sparks start at the cell itself, not above the board, and their life
// is cut to 0.8 of the usual one.
TEST_F(PuzgridMatchTest, RefillUnderBlockedCellsIsImmediate)
{
    struct Case {
        int code;
        int r, c;   // the blocked cell; the empty one is right under it
    };
    const Case cases[] = {{PUZGRID_WALL, 5, 3}, {PUZGRID_EXIT, 0, 0}, {PUZGRID_WALL, 13, 0},
                          {PUZGRID_EXIT, 12, 14}};
    for (const Case& c : cases) {
        SetUp();
        plant({{c.r + 1, c.c, PUZGRID_EMPTY}}, {{c.r, c.c, c.code}});
        // 46 % 6 gives gem 4. The first spark then draws life (63 % 32 + 223) * 0.8 = 203.2, cut
        // to 203, dy from 0 as -13 steps and dx from 26 as 13 steps.
        TEST_rand_script = {6 * 7 + 4, 63, 0, 26};
        EXPECT_EQ(puzgrid_collapse_gems(), 0) << "nothing moved: the board is full again";
        EXPECT_EQ(puzgrid_animation_clock, 0);
        EXPECT_EQ(puzgrid_gems[TEST_cell(c.r + 1, c.c)], 4) << "code " << c.code;
        ASSERT_EQ(particles.size(), 4u);
        for (const TestParticle& p : particles) {
            EXPECT_FLOAT_EQ(p.x, 122 + 32 * c.c);
            EXPECT_FLOAT_EQ(p.y, 64 + 32 * (c.r + 1)) << "at the cell itself";
            EXPECT_EQ(p.kind, PARTICLE_SPARK);
            EXPECT_EQ(p.frame, 4);
            EXPECT_GE(p.life, 178);
            EXPECT_LE(p.life, 203);
        }
        EXPECT_EQ(particles[0].life, static_cast<int>((63 % 32 + 223) * 0.8));
        EXPECT_FLOAT_EQ(particles[0].dx, static_cast<float>(13 * 0.08888888888888888));
        EXPECT_FLOAT_EQ(particles[0].dy, static_cast<float>(-13 * 0.08888888888888888));
        // The fall marks an empty open cell above row 14; the new gem there would slide in,
        // but with no slide started the next tick clears the mark unseen.
        for (int i = 0; i < PUZGRID_CELLS; ++i) {
            const int want = i == TEST_cell(c.r + 1, c.c) && c.r + 1 <= 13 ? PUZGRID_SLIDE_DOWN : PUZGRID_SLIDE_NONE;
            ASSERT_EQ(puzgrid_animations[i], want) << "code " << c.code << " cell " << i;
        }
    }
}

TEST_F(PuzgridMatchTest, UnderAnEmptyPrincessStartTheCellIsRefilledInPlace)
{
    // Content falls out of a princess-start cell like out of any other; when the start cell
    // itself was empty, the cell under it cannot be reached and gets a new gem at once.
    plant({{5, 2, PUZGRID_EMPTY}, {6, 2, PUZGRID_EMPTY}}, {{5, 2, PUZGRID_PRINCESS_START}});
    const int above = puzgrid_gems[TEST_cell(4, 2)];
    // The top row is refilled first and uses 13 draws: one for the gem and three for each of its 4
    // sparks. The 14th draw is therefore the colour of the gem at (6, 2), and its sparks are
    // recorded from index 4 on.
    TEST_rand_script = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};   // top refill + 4 sparks, then 2
    EXPECT_EQ(puzgrid_collapse_gems(), -1);
    EXPECT_EQ(puzgrid_gems[TEST_cell(5, 2)], above);
    EXPECT_EQ(puzgrid_gems[TEST_cell(6, 2)], 2);
    ASSERT_EQ(particles.size(), 8u);
    EXPECT_FLOAT_EQ(particles[4].y, 64 + 32 * 6);
    EXPECT_EQ(puzgrid_animations[TEST_cell(6, 2)], PUZGRID_SLIDE_DOWN);
}

TEST_F(PuzgridMatchTest, EmptyCellsKeepTheirSlideForTheNextArrival)
{
    // Two empties in column 2: the one at row 13 is filled by falling, the one the fall leaves
    // behind in an open cell keeps its slide mark; a princess-start cell is marked only when
    // something moves out of it.
    plant({{12, 2, PUZGRID_EMPTY}, {13, 2, PUZGRID_EMPTY}}, {{5, 2, PUZGRID_PRINCESS_START}});
    EXPECT_EQ(puzgrid_collapse_gems(), -1);
    EXPECT_EQ(puzgrid_animations[TEST_cell(14, 2)], PUZGRID_SLIDE_NONE);
    EXPECT_EQ(puzgrid_animations[TEST_cell(12, 2)], PUZGRID_SLIDE_DOWN);
    EXPECT_EQ(puzgrid_animations[TEST_cell(5, 2)], PUZGRID_SLIDE_DOWN);
    // One step moves the gap's upper edge and not its bottom. Row 12 now holds what was in row 11,
    // 4 + 13 % 2 = 5, and row 13 stays empty until the next step.
    EXPECT_EQ(puzgrid_gems[TEST_cell(13, 2)], PUZGRID_EMPTY);
    EXPECT_EQ(puzgrid_gems[TEST_cell(12, 2)], 4 + (11 + 2) % 2);

    // While sliding a step does nothing and asks to be called again.
    const auto gems = puzgrid_gems;
    EXPECT_EQ(puzgrid_collapse_gems(), -1);
    EXPECT_EQ(puzgrid_gems, gems);
}
