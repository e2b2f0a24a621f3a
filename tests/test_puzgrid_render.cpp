// Board drawing and animation: slides, shine, the princess loop, wall shading, the exit sign,
// the reticle, and drawn pixels from a real OpenGL context with the generated art.
// The sprite calls are recorded and passed on to the real drawing.
// WRAP: COMMON_draw_sprite COMMON_draw_lit_sprite rand
// WRAP: COMMON_begin_sprites COMMON_add_sprite COMMON_draw_sprite_around
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "common_gfx.h"
#include "puzgrid.h"
#include "round_start_anim.h"
#include "testgl.h"
#include "testkit.h"
#include "testrand.h"

#include <algorithm>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One recorded sprite call. The vector below keeps the calls in the order they were made, so an
// index into it is a place in the drawing order. Fields that a wrapper does not set stay zero,
// because record() starts from a zeroed struct.
struct Sprite {
    unsigned int tex;
    float x, y, z;
    int w, h;
    bool lit;
    // The four corner levels mean something only when lit is set; for the other calls they stay 0.
    float tl, tr, br, bl;
    // The GL colour current at the call, except for sprites added to a run, which carry the colour
    // passed with them.
    float colour[4];
    bool blend;
    bool in_run;        // added to a run of one picture, not drawn on its own
    COMMON_HOLE hole;   // drawn around this clear middle (empty: drawn whole)
};
std::vector<Sprite> sprites;
// COMMON_add_sprite takes no texture, so the wrapper of COMMON_begin_sprites keeps the run's
// texture here for the records that follow.
unsigned int run_tex = 0;
// Counts the runs begun. Clearing sprites does not reset it; the fixture's draw() does.
int runs = 0;

// Takes the arguments plus the GL colour and blend state of that moment, so it needs a current
// context. The wrappers call it before the real function, so that what is stored is the state the
// caller had set up.
Sprite record(unsigned int tex, float x, float y, float z, int w, int h)
{
    Sprite s{};
    s.tex = tex;
    s.x = x;
    s.y = y;
    s.z = z;
    s.w = w;
    s.h = h;
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    return s;
}

}  // namespace

// With the linker's --wrap option, calls from other objects to COMMON_draw_sprite land in
// __wrap_COMMON_draw_sprite, and the __real_ name reaches the wrapped function. Declaring both
// through decltype takes the signature from the header, so a wrapper whose parameters no longer
// match fails to compile instead of reading wrong arguments.
extern "C" decltype(COMMON_draw_sprite) __real_COMMON_draw_sprite, __wrap_COMMON_draw_sprite;
extern "C" void __wrap_COMMON_draw_sprite(unsigned int tex, float x, float y, float z, int w, int h)
{
    sprites.push_back(record(tex, x, y, z, w, h));
    __real_COMMON_draw_sprite(tex, x, y, z, w, h);
}
// Same scheme as above, and the hole is kept as well, so a test can tell which part of the picture
// was left out.
extern "C" decltype(COMMON_draw_sprite_around) __real_COMMON_draw_sprite_around,
    __wrap_COMMON_draw_sprite_around;
extern "C" void __wrap_COMMON_draw_sprite_around(unsigned int tex, float x, float y, float z,
                                                 int w, int h, const COMMON_HOLE& hole)
{
    Sprite s = record(tex, x, y, z, w, h);
    s.hole = hole;
    sprites.push_back(s);
    __real_COMMON_draw_sprite_around(tex, x, y, z, w, h, hole);
}
extern "C" decltype(COMMON_begin_sprites) __real_COMMON_begin_sprites, __wrap_COMMON_begin_sprites;
extern "C" void __wrap_COMMON_begin_sprites(unsigned int tex)
{
    // Must be set before the first sprite of the run is added, since each added sprite is recorded
    // with this texture.
    run_tex = tex;
    ++runs;
    __real_COMMON_begin_sprites(tex);
}
extern "C" decltype(COMMON_add_sprite) __real_COMMON_add_sprite, __wrap_COMMON_add_sprite;
extern "C" void __wrap_COMMON_add_sprite(float x, float y, float z, int w, int h, const float* rgba)
{
    Sprite s = record(run_tex, x, y, z, w, h);
    // The colour of a run's sprite comes as an argument, so the GL colour that record() read is
    // overwritten with the four floats passed. A null rgba would crash here.
    std::copy(rgba, rgba + 4, s.colour);
    s.in_run = true;
    sprites.push_back(s);
    __real_COMMON_add_sprite(x, y, z, w, h, rgba);
}
extern "C" decltype(COMMON_draw_lit_sprite) __real_COMMON_draw_lit_sprite, __wrap_COMMON_draw_lit_sprite;
extern "C" void __wrap_COMMON_draw_lit_sprite(unsigned int tex, float x, float y, float z,
                                              int w, int h, float tl, float tr, float br,
                                              float bl)
{
    // The corner levels are stored clockwise from the top left: tl, tr, br, bl, in the order of
    // the parameters.
    Sprite s = record(tex, x, y, z, w, h);
    s.lit = true;
    s.tl = tl;
    s.tr = tr;
    s.br = br;
    s.bl = bl;
    sprites.push_back(s);
    __real_COMMON_draw_lit_sprite(tex, x, y, z, w, h, tl, tr, br, bl);
}
namespace {

// The corner at which the fixture draws the board. Cells begin 16 units further in, past the
// frame, and are 32 units apart.
constexpr int BOARD_X = 106, BOARD_Y = 48;
// The level expected at a wall corner that is enclosed by walls; an open corner has level 1.
constexpr float DARK = 0.133f;

// Left edge of a column's cells: column 3 gives 106 + 16 + 96 = 218.
float cell_x(int c)
{
    return static_cast<float>(BOARD_X + 16 + 32 * c);
}

// Top edge of a row's cells, counted downwards: row 14 gives 48 + 16 + 448 = 512.
float cell_y(int r)
{
    return static_cast<float>(BOARD_Y + 16 + 32 * r);
}

// Returns copies in drawing order, so the result stays usable after the next draw() has cleared
// the records. It is empty when nothing was drawn with that texture.
std::vector<Sprite> with_texture(unsigned int tex)
{
    std::vector<Sprite> out;
    for (const Sprite& s : sprites)
        if (s.tex == tex)
            out.push_back(s);
    return out;
}

// A real window and the board's generated art, loaded once for the whole program; each test
// starts from an open board of alternating colours 0 and 1 at rest.
class PuzgridRenderTest : public testing::Test {
protected:
    // The window comes first because creating textures needs a current GL context.
    static void SetUpTestSuite()
    {
        TESTGL_setup();
        puzgrid_load_assets();
    }
    static void TearDownTestSuite() { puzgrid_unload_assets(); }

    // Several tests also call this by hand between the cases of a table, so it has to restore
    // whatever a case changes. The reticle position, the pointer flag and the run-long counters
    // behind the princess and the sign are not reset; tests that depend on them set them or allow
    // for any phase.
    void SetUp() override
    {
        puzgrid_walls.fill(PUZGRID_OPEN);
        // Row plus column modulo 2 gives a checkerboard: cell (0, 0) is colour 0, (0, 1) and (1,
        // 0) are colour 1. Colours 2 and 3 are absent, so a test that plants one can find it by
        // its texture.
        for (int i = 0; i < PUZGRID_CELLS; ++i)
            puzgrid_gems[i] = static_cast<std::uint8_t>((i / PUZGRID_SIZE + i % PUZGRID_SIZE) % 2);
        puzgrid_animations.fill(PUZGRID_SLIDE_NONE);
        puzgrid_animation_clock = 0;
        // Above 11 no shine picture is shown, so the shine adds no sprites to a plain draw.
        puzgrid_shine_anim_clock = 100;
        puzgrid_shine_anim_colour = 1;
        puzgrid_difficulty = 4;
        // -1 means the countdown is over; with 0 the reticle would not be drawn.
        RNDSTRT_done = -1;
        sprites.clear();
        TEST_rand_script.clear();
    }

    // Draws one frame and leaves just that frame's board calls in sprites. The records are cleared
    // after the frame has begun, so nothing drawn while beginning it is counted. Each call also
    // moves the princess animation on by one draw.
    static void draw()
    {
        TESTGL_begin_frame();
        sprites.clear();
        runs = 0;
        puzgrid_draw(BOARD_X, BOARD_Y);
    }
};

}  // namespace

// ---- slides -----------------------------------------------------------------------------

TEST_F(PuzgridRenderTest, SlideOffsetsCloseTwoUnitsATick)
{
    // dx and dy are the expected distance from the gem's own cell, in units with y growing
    // downwards.
    struct Case {
        int code, clock;
        float dx, dy;
        bool drawn;
    };
    // The distance is twice the clock, towards the side the gem comes from. Sliding down at clock
    // -15 it is 30 units above its cell, at -1 it is 2 above, at 0 it is in place. Codes 5 and 200
    // are no slide directions, and a gem with such a code is not drawn, even with the clock at
    // rest.
    const Case cases[] = {
        {PUZGRID_SLIDE_DOWN, -15, 0, -30, true}, {PUZGRID_SLIDE_DOWN, -1, 0, -2, true},
        {PUZGRID_SLIDE_DOWN, 0, 0, 0, true},     {PUZGRID_SLIDE_LEFT, -15, 30, 0, true},
        {PUZGRID_SLIDE_LEFT, -1, 2, 0, true},    {PUZGRID_SLIDE_RIGHT, -15, -30, 0, true},
        {PUZGRID_SLIDE_UP, -15, 0, 30, true},    {PUZGRID_SLIDE_UP, -1, 0, 2, true},
        {PUZGRID_SLIDE_NONE, -15, 0, 0, true},   {5, -15, 0, 0, false},
        {200, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        // With the rest of the board empty and a single gem of colour 3, the texture lookup below
        // can match just this gem.
        puzgrid_gems.fill(PUZGRID_EMPTY);
        puzgrid_gems[TEST_cell(14, 0)] = 3;   // the board's bottom-left cell
        puzgrid_animations[TEST_cell(14, 0)] = static_cast<std::uint8_t>(c.code);
        puzgrid_animation_clock = c.clock;
        draw();
        const auto gems = with_texture(puzgrid_gem_gfx[3]);
        ASSERT_EQ(gems.size(), c.drawn ? 1u : 0u) << "code " << c.code;
        if (!c.drawn)
            continue;
        EXPECT_FLOAT_EQ(gems[0].x, cell_x(0) + c.dx) << "code " << c.code << " clock " << c.clock;
        EXPECT_FLOAT_EQ(gems[0].y, cell_y(14) + c.dy) << "code " << c.code << " clock " << c.clock;
        EXPECT_EQ(gems[0].w, 32);
        EXPECT_EQ(gems[0].h, 32);
        // A gem keeps depth 2 whether it is sliding or at rest.
        EXPECT_FLOAT_EQ(gems[0].z, 2);
    }
}

TEST_F(PuzgridRenderTest, SlideCodesClearedWhenTheClockReachesRest)
{
    // Far from its end, so the two or three shine ticks in this test cannot finish a shine and
    // draw random numbers.
    puzgrid_shine_anim_clock = 1000;
    puzgrid_animation_clock = -2;
    // Two opposite corners, the first and last cell, so a clearing loop that stops short at either
    // end is noticed.
    puzgrid_animations[TEST_cell(0, 0)] = PUZGRID_SLIDE_DOWN;
    puzgrid_animations[TEST_cell(14, 14)] = PUZGRID_SLIDE_LEFT;
    puzgrid_animate();
    // The clock rises by one per tick. At -1 the slide still has a step to show, so the codes must
    // survive until the tick that reaches 0.
    EXPECT_EQ(puzgrid_animation_clock, -1);
    EXPECT_EQ(puzgrid_animations[TEST_cell(0, 0)], PUZGRID_SLIDE_DOWN);
    puzgrid_animate();
    EXPECT_EQ(puzgrid_animation_clock, 0);
    EXPECT_EQ(puzgrid_animations[TEST_cell(0, 0)], PUZGRID_SLIDE_NONE);
    EXPECT_EQ(puzgrid_animations[TEST_cell(14, 14)], PUZGRID_SLIDE_NONE);
    // At rest a code written between ticks is gone by the next tick, and the clock stays 0.
    puzgrid_animations[TEST_cell(7, 7)] = PUZGRID_SLIDE_UP;
    puzgrid_animate();
    EXPECT_EQ(puzgrid_animation_clock, 0);
    EXPECT_EQ(puzgrid_animations[TEST_cell(7, 7)], PUZGRID_SLIDE_NONE);
}

// ---- the shine --------------------------------------------------------------------------

TEST_F(PuzgridRenderTest, ShineScheduleAndColourChoice)
{
    // The tick counter is run-long; find its phase: the next call after a decrement is idle.
    puzgrid_shine_anim_clock = 1000;
    // Ends just after a call that lowered the clock, at most two calls later whatever the phase
    // was. The call after the loop is then the idle one, and the next one counts again.
    while (puzgrid_shine_anim_clock == 1000)
        puzgrid_shine_tick();
    puzgrid_shine_tick();
    ASSERT_EQ(puzgrid_shine_anim_clock, 999) << "every second call is idle";

    // From the start values (100, colour 1) the first shine frame shows on the 177th call.
    puzgrid_shine_anim_clock = 100;
    puzgrid_shine_anim_colour = 1;
    puzgrid_difficulty = 5;
    int calls = 0;
    // The first call counts, then every second one. Going from 100 down to 11 takes 89 steps, the
    // last of them on call 2 * 89 - 1 = 177. The limit of 400 stops the test if the clock does not
    // fall.
    while (puzgrid_shine_anim_clock > 11) {
        puzgrid_shine_tick();
        ++calls;
        ASSERT_LE(calls, 400);
    }
    EXPECT_EQ(calls, 177);
    // The frames count down from 11 to 0, two calls each, still for colour 1.
    for (int frame = 11; frame >= 0; --frame) {
        EXPECT_EQ(puzgrid_shine_anim_clock, frame);
        EXPECT_EQ(puzgrid_shine_anim_colour, 1);
        // The call that reached this frame was a counting one, so this call is idle and the frame
        // stays for its second call.
        puzgrid_shine_tick();
        EXPECT_EQ(puzgrid_shine_anim_clock, frame);
        // Frame 0 is left to the call after the loop: that call ends the shine and draws random
        // numbers, which have to be scripted first.
        if (frame > 0)
            puzgrid_shine_tick();
    }
    // When the last frame ends the pause is drawn first, then the next colour.
    TEST_rand_script = {100 * 7 + 57, 5 * 9 + 3};
    // The first draw, 757, leaves 57 modulo 100 and the new pause is 157. The second, 48, leaves 3
    // modulo the five colours. Drawn the other way round they would give a pause of 148 and colour
    // 2, so the order is checked too.
    puzgrid_shine_tick();
    EXPECT_EQ(puzgrid_shine_anim_clock, 157);
    EXPECT_EQ(puzgrid_shine_anim_colour, 3);
    EXPECT_TRUE(TEST_rand_script.empty());
}

TEST_F(PuzgridRenderTest, AnimateRunsTheShineOncePerTick)
{
    puzgrid_shine_anim_clock = 500;
    for (int t = 0; t < 10; ++t)
        puzgrid_animate();
    // Ten ticks lower the clock by 5 whichever phase the run-long counter is in, so no phase has
    // to be found here.
    EXPECT_EQ(puzgrid_shine_anim_clock, 495);
}

TEST_F(PuzgridRenderTest, ShineOverGemsOfTheShiningColour)
{
    struct Case {
        int clock;
        bool shown;
    };
    // Clock values 0 to 11 are the frames of the shine; 0, 11 and 12 test both ends of that range.
    const Case cases[] = {{5, true}, {11, true}, {0, true}, {12, false}, {100, false}};
    for (const Case& c : cases) {
        SetUp();
        // The two gems of colour 2 on the board: one at rest, one sliding. The checks below expect
        // them in cell order, the resting one first.
        puzgrid_gems[TEST_cell(3, 3)] = 2;
        puzgrid_gems[TEST_cell(9, 12)] = 2;
        puzgrid_animations[TEST_cell(9, 12)] = PUZGRID_SLIDE_RIGHT;
        puzgrid_animation_clock = -4;
        puzgrid_shine_anim_colour = 2;
        puzgrid_shine_anim_clock = c.clock;
        draw();
        std::vector<Sprite> shine;
        // Matches any shine frame, so a wrong frame is counted as a shine and then fails the
        // texture check below, rather than going unseen.
        for (const Sprite& s : sprites)
            if (std::find(puzgrid_shine_gfx.begin(), puzgrid_shine_gfx.end(), s.tex) != puzgrid_shine_gfx.end())
                shine.push_back(s);
        ASSERT_EQ(shine.size(), c.shown ? 2u : 0u) << "clock " << c.clock;
        if (!c.shown)
            continue;
        EXPECT_EQ(shine[0].tex, puzgrid_shine_gfx[c.clock]);
        EXPECT_FLOAT_EQ(shine[0].x, cell_x(3));
        EXPECT_FLOAT_EQ(shine[0].y, cell_y(3));
        EXPECT_FLOAT_EQ(shine[0].z, 1) << "a resting gem's shine";
        // Arriving rightwards at clock -4, the gem is 2 * 4 = 8 units left of its cell.
        EXPECT_FLOAT_EQ(shine[1].x, cell_x(12) - 8) << "the shine slides with its gem";
        EXPECT_FLOAT_EQ(shine[1].z, 2) << "a sliding gem's shine";
    }
}

// Resting gems that nothing overlaps come a picture at a time, each picture in one run; a
// sliding gem and every resting gem it reaches into keep their cell order after them, so
// where pictures overlap, the later cell still covers the earlier as it always did.
TEST_F(PuzgridRenderTest, OnlyGemsNothingOverlapsAreGroupedByPicture)
{
    struct Case {
        const char* what;
        int slide, clock;
        float dx, dy;                // where the sliding gem is drawn, from its cell
        std::vector<int> in_order;   // cells drawn one by one, in this order
    };
    // A gem slides into its cell from where it was: one arriving by sliding down is still
    // drawn above its cell, reaching into the cell above.
    const int at = TEST_cell(6, 6);
    // The cells in in_order are in rising cell number. Arriving downwards at clock -8, the gem of
    // cell 96 is drawn 16 units up and reaches into cell 81, so 81 comes first and 96 covers it.
    // Arriving upwards it reaches into cell 111, which has the higher number and is drawn after
    // it.
    const Case cases[] = {
        {"at rest", PUZGRID_SLIDE_NONE, 0, 0, 0, {}},
        {"a slide's last tick puts it back in its cell", PUZGRID_SLIDE_DOWN, 0, 0, 0, {}},
        {"arriving downwards, from the cell above", PUZGRID_SLIDE_DOWN, -8, 0, -16, {TEST_cell(5, 6), at}},
        {"arriving upwards, from the cell below", PUZGRID_SLIDE_UP, -1, 0, 2, {at, TEST_cell(7, 6)}},
        {"arriving leftwards, from the right", PUZGRID_SLIDE_LEFT, -15, 30, 0, {at, TEST_cell(6, 7)}},
        {"arriving rightwards, from the left", PUZGRID_SLIDE_RIGHT, -3, -6, 0, {TEST_cell(6, 5), at}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        puzgrid_animations[at] = static_cast<std::uint8_t>(c.slide);
        puzgrid_animation_clock = c.clock;
        draw();
        std::vector<Sprite> gems;
        for (const Sprite& s : sprites)
            if (s.tex == puzgrid_gem_gfx[0] || s.tex == puzgrid_gem_gfx[1])
                gems.push_back(s);
        ASSERT_EQ(gems.size(), static_cast<size_t>(PUZGRID_CELLS));
        // With one gem sliding, 225 - 2 = 223 gems are grouped: the slider and the neighbour it
        // touches are left out. With nothing moving all 225 are grouped.
        const size_t grouped = PUZGRID_CELLS - c.in_order.size();
        // Gems drawn one by one use the plain sprite call, so they add no run.
        EXPECT_EQ(runs, 2);   // colours 0 and 1
        for (size_t k = 0; k < gems.size(); ++k) {
            SCOPED_TRACE(k);
            // The grouped gems fill the front of the list and the single ones the back; a run
            // sprite after a single one fails here.
            EXPECT_EQ(gems[k].in_run, k < grouped);
            // With two pictures in play, a change within the grouped part may only go from colour
            // 0 to colour 1. A change back would mean that a picture's gems were split.
            if (k > 0 && k < grouped && gems[k].tex != gems[k - 1].tex) {
                EXPECT_EQ(gems[k].tex, puzgrid_gem_gfx[1]) << "colour 0's run, then colour 1's";
            }
        }
        for (size_t k = 0; k < c.in_order.size(); ++k) {
            const int cell = c.in_order[k];
            // The neighbour is at rest and is expected exactly in its cell; the offset belongs to
            // the sliding gem alone.
            const float dx = cell == at ? c.dx : 0, dy = cell == at ? c.dy : 0;
            const Sprite& g = gems[grouped + k];
            EXPECT_FLOAT_EQ(g.x, cell_x(cell % PUZGRID_SIZE) + dx) << k;
            EXPECT_FLOAT_EQ(g.y, cell_y(cell / PUZGRID_SIZE) + dy) << k;
            EXPECT_EQ(g.tex, puzgrid_gem_gfx[puzgrid_gems[cell]]) << k;
        }
        // The alpha here is the one passed with each sprite of a run: resting gems are fully
        // opaque.
        for (size_t k = 0; k < grouped; ++k)
            EXPECT_FLOAT_EQ(gems[k].colour[3], 1.0f);
    }
}

// ---- the princess -----------------------------------------------------------------------

TEST_F(PuzgridRenderTest, PrincessFrameAdvancesEveryFourDrawsAndLoops)
{
    puzgrid_gems[TEST_cell(6, 6)] = PUZGRID_PRINCESS;
    std::vector<int> frames;
    // 24 pictures of four draws each make 96 draws, so 100 draws include the step from the last
    // picture to the first, wherever the counter stood at the start.
    for (int k = 0; k < 100; ++k) {   // more than one 96-draw loop
        draw();
        // Drawing leaves the picture in use in puzgrid_player_gfx. Its place in the array gives
        // the frame number, from 0 to 23.
        const auto it = std::find(puzgrid_princess_idle_gfx.begin(), puzgrid_princess_idle_gfx.end(),
                                  puzgrid_player_gfx);
        ASSERT_NE(it, puzgrid_princess_idle_gfx.end());
        frames.push_back(static_cast<int>(it - puzgrid_princess_idle_gfx.begin()));
        const auto drawn = with_texture(puzgrid_player_gfx);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_FLOAT_EQ(drawn[0].x, cell_x(6));
        EXPECT_FLOAT_EQ(drawn[0].y, cell_y(6) - 28) << "28 units above her cell";
        EXPECT_EQ(drawn[0].w, 32);
        EXPECT_EQ(drawn[0].h, 64);
        EXPECT_FLOAT_EQ(drawn[0].z, 0);
    }
    // Runs of four equal frames (the first run may be cut), each followed by the next picture.
    bool wrapped = false;
    // Length of the current stretch of equal frames, starting at 1 for the draw that opened it.
    int run = 1;
    bool first_run = true;
    for (std::size_t k = 1; k < frames.size(); ++k) {
        if (frames[k] == frames[k - 1]) {
            ++run;
            continue;
        }
        EXPECT_EQ(frames[k], (frames[k - 1] + 1) % 24) << "draw " << k;
        // The counter carries on from earlier draws, so the first stretch may have begun before
        // this test. The last stretch is not measured either, as no change follows it.
        if (!first_run) {
            EXPECT_EQ(run, 4) << "draw " << k;
        }
        wrapped = wrapped || (frames[k - 1] == 23 && frames[k] == 0);
        first_run = false;
        run = 1;
    }
    EXPECT_TRUE(wrapped) << "picture 24 is followed by picture 1";
}

TEST_F(PuzgridRenderTest, PrincessSlidesAndHidesAbove4)
{
    puzgrid_gems[TEST_cell(6, 6)] = PUZGRID_PRINCESS;
    puzgrid_animations[TEST_cell(6, 6)] = PUZGRID_SLIDE_DOWN;
    puzgrid_animation_clock = -15;
    draw();
    auto drawn = with_texture(puzgrid_player_gfx);
    ASSERT_EQ(drawn.size(), 1u);
    // 28 units up for her height above the cell and 30 more for the slide: at clock -15 she
    // arrives from above.
    EXPECT_FLOAT_EQ(drawn[0].y, cell_y(6) - 28 - 30);
    EXPECT_TRUE(drawn[0].blend);
    // A code above the four slide directions hides her, as it hides a gem.
    puzgrid_animations[TEST_cell(6, 6)] = 9;
    draw();
    EXPECT_TRUE(with_texture(puzgrid_player_gfx).empty());
}

// ---- walls, exit, order -----------------------------------------------------------------

TEST_F(PuzgridRenderTest, WallCornerLevels)
{
    // walls and exits are planted on an otherwise open board; tl to bl are the levels expected at
    // the corners of the wall at (r, c).
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> walls;
        std::vector<std::pair<int, int>> exits;
        int r, c;   // the wall whose corners are checked
        float tl, tr, br, bl;
    };
    std::vector<std::pair<int, int>> mass;
    for (int r = 6; r <= 8; ++r)
        for (int c = 6; c <= 8; ++c)
            mass.push_back({r, c});
    // The first cell of the mass is (6, 6), so skipping one element leaves that corner free for
    // the exit case.
    std::vector<std::pair<int, int>> mass_but_corner(mass.begin() + 1, mass.end());
    // A corner is dark when the three other cells that meet there are all walls, and 1 otherwise.
    // For the mass corner (6, 6) the bottom right meets (6, 7), (7, 6) and (7, 7), so it alone is
    // dark. Places off the board do not count as walls, nor does an exit, and two walls out of
    // three leave the corner at 1.
    const Case cases[] = {
        {"solid mass centre", mass, {}, 7, 7, DARK, DARK, DARK, DARK},
        {"solid mass corner", mass, {}, 6, 6, 1, 1, DARK, 1},
        {"lone wall", {{7, 7}}, {}, 7, 7, 1, 1, 1, 1},
        {"top-left board cell", {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {}, 0, 0, 1, 1, DARK, 1},
        {"bottom-right board cell", {{14, 14}, {13, 13}, {13, 14}, {14, 13}}, {}, 14, 14, DARK, 1, 1, 1},
        {"top-right board cell", {{0, 14}, {0, 13}, {1, 13}, {1, 14}}, {}, 0, 14, 1, 1, 1, DARK},
        {"exit is not a wall", mass_but_corner, {{6, 6}}, 7, 7, 1, DARK, DARK, DARK},
        {"two of three", {{7, 7}, {6, 7}, {7, 6}}, {}, 7, 7, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        for (const auto& w : c.walls)
            puzgrid_walls[TEST_cell(w.first, w.second)] = PUZGRID_WALL;
        for (const auto& e : c.exits)
            puzgrid_walls[TEST_cell(e.first, e.second)] = PUZGRID_EXIT;
        draw();
        const auto walls = with_texture(puzgrid_wall_gfx);
        // Checks as well that an exit is not drawn with the wall picture.
        ASSERT_EQ(walls.size(), c.walls.size()) << c.what;
        const Sprite* found = nullptr;
        // Comparing floats exactly works here: cell positions are small whole numbers, which a
        // float holds without rounding.
        for (const Sprite& s : walls)
            if (s.x == cell_x(c.c) && s.y == cell_y(c.r))
                found = &s;
        ASSERT_NE(found, nullptr) << c.what;
        EXPECT_TRUE(found->lit);
        EXPECT_FALSE(found->blend) << "walls are opaque";
        EXPECT_FLOAT_EQ(found->tl, c.tl) << c.what;
        EXPECT_FLOAT_EQ(found->tr, c.tr) << c.what;
        EXPECT_FLOAT_EQ(found->br, c.br) << c.what;
        EXPECT_FLOAT_EQ(found->bl, c.bl) << c.what;
        EXPECT_EQ(found->w, 32);
        EXPECT_FLOAT_EQ(found->z, 1);
    }
}

TEST_F(PuzgridRenderTest, DrawingOrderAndPlacement)
{
    // One of each special cell. The exit's gem gets colour 3, which no other cell has, so it can
    // be recognised among the gems.
    puzgrid_walls[TEST_cell(2, 2)] = PUZGRID_WALL;
    puzgrid_walls[TEST_cell(4, 9)] = PUZGRID_EXIT;
    puzgrid_gems[TEST_cell(4, 9)] = 3;
    puzgrid_gems[TEST_cell(8, 8)] = PUZGRID_PRINCESS;
    puzgrid_gems[TEST_cell(10, 10)] = PUZGRID_EMPTY;
    draw();
    // After a draw these hold the place of the board just drawn: the frame's corner, and the first
    // cell 16 units further in.
    EXPECT_EQ(PUZGRID_BORDER_HPOS, BOARD_X);
    EXPECT_EQ(PUZGRID_BORDER_VPOS, BOARD_Y);
    EXPECT_EQ(PUZGRID_GEM_HPOS, BOARD_X + 16);
    EXPECT_EQ(PUZGRID_GEM_VPOS, BOARD_Y + 16);
    ASSERT_GE(sprites.size(), 6u);
    // Backdrop, 222 gems (not the wall, the princess or the empty cell; the exit's gem is),
    // frame, wall, door, sign, princess.
    ASSERT_EQ(sprites.size(), 1u + 222u + 1u + 1u + 1u + 1u + 1u);
    EXPECT_EQ(sprites[0].tex, puzgrid_borderbg_gfx);
    EXPECT_FLOAT_EQ(sprites[0].x, BOARD_X);
    EXPECT_FLOAT_EQ(sprites[0].y, BOARD_Y);
    EXPECT_EQ(sprites[0].w, 512);
    // Depth falls towards the front: backdrop 3, gems 2, frame and walls 1, princess 0.
    EXPECT_FLOAT_EQ(sprites[0].z, 3);
    EXPECT_TRUE(sprites[0].blend);
    bool exit_gem = false;
    for (std::size_t k = 1; k <= 222; ++k) {
        ASSERT_TRUE(sprites[k].tex == puzgrid_gem_gfx[0] || sprites[k].tex == puzgrid_gem_gfx[1] ||
                    sprites[k].tex == puzgrid_gem_gfx[3]) << k;
        // The gems come grouped by picture, so the exit's gem is looked for anywhere among the 222
        // instead of at a fixed index.
        exit_gem = exit_gem || sprites[k].tex == puzgrid_gem_gfx[3];
    }
    EXPECT_TRUE(exit_gem) << "the exit's gem is drawn, then covered by the door";
    const Sprite& frame = sprites[223];
    EXPECT_EQ(frame.tex, puzgrid_border_gfx);
    // Drawn around its clear middle: the generated frame is 16 texels wide, and a texel more
    // is kept for the filter (17..496 of 512 in the picture, 18..494 in its first mipmap).
    EXPECT_FLOAT_EQ(frame.hole.u0, 18.0f / 512);
    EXPECT_FLOAT_EQ(frame.hole.v0, 18.0f / 512);
    EXPECT_FLOAT_EQ(frame.hole.u1, 494.0f / 512);
    EXPECT_FLOAT_EQ(frame.hole.v1, 494.0f / 512);
    EXPECT_FLOAT_EQ(frame.z, 1);
    EXPECT_EQ(frame.h, 512);
    EXPECT_EQ(sprites[224].tex, puzgrid_wall_gfx);
    const Sprite& door = sprites[225];
    EXPECT_EQ(door.tex, puzgrid_exit_gfx);
    EXPECT_FLOAT_EQ(door.x, cell_x(9));
    EXPECT_FLOAT_EQ(door.y, cell_y(4));
    EXPECT_FALSE(door.blend) << "the door covers its gem";
    EXPECT_FLOAT_EQ(door.colour[0], 1);
    const Sprite& sign = sprites[226];
    EXPECT_EQ(sign.tex, puzgrid_exit_sign_gfx);
    // The sign is 128 wide and the door 32, so starting 48 to the left leaves 48 on each side and
    // centres it.
    EXPECT_FLOAT_EQ(sign.x, cell_x(9) - 48);
    // The bobbing depends on a run-long counter, so any height within 5 units of cell_y(4) - 62 is
    // accepted.
    EXPECT_GE(sign.y, cell_y(4) - 67);
    EXPECT_LE(sign.y, cell_y(4) - 57);
    EXPECT_EQ(sign.w, 128);
    EXPECT_EQ(sign.h, 64);
    EXPECT_TRUE(sign.blend);
    // The sign's alpha also depends on the phase, so it is held to a range, 95 to 159 out of 255,
    // with a little room for float rounding.
    EXPECT_GE(sign.colour[3], 95 / 255.0f - 1e-4f);
    EXPECT_LE(sign.colour[3], 159 / 255.0f + 1e-4f);
    EXPECT_GE(std::min({sign.colour[0], sign.colour[1], sign.colour[2]}), 0.74f) << "a pale colour";
    EXPECT_EQ(sprites[227].tex, puzgrid_player_gfx);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(PuzgridRenderTest, ExitSignBobsAndGoesRoundTheColours)
{
    // Start values beyond any screen position, so the first sign drawn replaces both.
    float low = 1e9f, high = -1e9f;
    std::vector<float> reds;
    // More calls than the 251 of one bobbing period, so both turning points are met from any
    // starting phase. The sign is drawn on its own, without the board, and moves on by one step
    // per call.
    for (int k = 0; k < 260; ++k) {
        sprites.clear();
        puzgrid_draw_exit_sign(static_cast<int>(cell_x(0)), static_cast<int>(cell_y(0)));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        const auto sign = with_texture(puzgrid_exit_sign_gfx);
        ASSERT_EQ(sign.size(), 1u);
        low = std::min(low, sign[0].y);
        high = std::max(high, sign[0].y);
        reds.push_back(sign[0].colour[0]);
    }
    // Over one bobbing period (251 frames) it swings 5 units either side of y - 62.
    EXPECT_NEAR(low, cell_y(0) - 67, 0.1);
    EXPECT_NEAR(high, cell_y(0) - 57, 0.1);
    // Red alone is followed; a sign of constant colour would show no spread.
    EXPECT_GT(*std::max_element(reds.begin(), reds.end()) - *std::min_element(reds.begin(), reds.end()), 0.1f);
}

// ---- the reticle ------------------------------------------------------------------------

TEST_F(PuzgridRenderTest, ReticleValidityAndPosition)
{
    // rx and ry name a block of four cells by its bottom-right cell, so (1, 1) is the top-left
    // block and (14, 14) the bottom-right one. inside is -1 when the pointer is on the board and 0
    // when it is not.
    struct Case {
        const char* what;
        int rx, ry, inside;
        int block_code;   // planted at the block's top-left cell
        bool valid;
    };
    const Case cases[] = {
        {"open block", 1, 1, -1, PUZGRID_OPEN, true},
        {"princess start in the block", 14, 14, -1, PUZGRID_PRINCESS_START, true},
        {"exit in the block", 5, 6, -1, PUZGRID_EXIT, false},
        {"wall in the block", 5, 6, -1, PUZGRID_WALL, false},
        {"pointer outside", 1, 1, 0, PUZGRID_OPEN, false},
    };
    for (const Case& c : cases) {
        SetUp();
        puzgrid_walls[TEST_cell(c.ry - 1, c.rx - 1)] = static_cast<std::uint8_t>(c.block_code);
        // puzgrid_draw_reticle takes no position, so the board is first drawn at (106, 48), the
        // place the expected coordinates are based on.
        draw();
        puzgrid_reticle_x = c.rx;
        puzgrid_reticle_y = c.ry;
        puzgrid_cursor_is_inside = c.inside;
        // Drops the board's sprites, so that the reticle's is the one left to count.
        sprites.clear();
        puzgrid_draw_reticle();
        ASSERT_EQ(sprites.size(), 1u) << c.what;
        const Sprite& s = sprites[0];
        EXPECT_EQ(s.tex, puzgrid_reticle_gfx);
        // The block's centre lies at BOARD_X + 16 + 32 * rx. Half of the 67-unit picture is 33.5,
        // and 16 - 33.5 = -17.5.
        EXPECT_FLOAT_EQ(s.x, BOARD_X + 32.0f * c.rx - 17.5f) << c.what;
        EXPECT_FLOAT_EQ(s.y, BOARD_Y + 32.0f * c.ry - 17.5f) << c.what;
        EXPECT_EQ(s.w, 67);
        EXPECT_EQ(s.h, 67);
        EXPECT_FLOAT_EQ(s.z, 1);
        // The blend function stays readable after blending has been switched off. A valid reticle
        // adds its light to the picture (GL_ONE), an invalid one is mixed in by its alpha.
        GLint dst = 0;
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(dst, c.valid ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA) << c.what;
        // The checks use the largest channel and the ratio of smallest to largest, which do not
        // depend on the hue. A valid reticle is bright and strongly coloured (1 and 0.4), an
        // invalid one dimmer and greyer (0.6 and 0.8).
        const float brightest = std::max({s.colour[0], s.colour[1], s.colour[2]});
        const float palest = std::min({s.colour[0], s.colour[1], s.colour[2]});
        EXPECT_NEAR(brightest, c.valid ? 1.0f : 0.6f, 0.01f) << c.what;
        EXPECT_NEAR(palest / brightest, c.valid ? 0.4f : 0.8f, 0.02f) << c.what;
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
    // The worked example: block (1, 1) on a board at (106, 48).
    draw();
    // 106 + 32 - 17.5 = 120.5 and 48 + 32 - 17.5 = 62.5. Validity is not checked here, just the
    // place.
    puzgrid_reticle_x = puzgrid_reticle_y = 1;
    sprites.clear();
    puzgrid_draw_reticle();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_FLOAT_EQ(sprites[0].x, 120.5f);
    EXPECT_FLOAT_EQ(sprites[0].y, 62.5f);
}

TEST_F(PuzgridRenderTest, NoReticleDuringTheCountdown)
{
    draw();
    puzgrid_reticle_x = puzgrid_reticle_y = 5;
    puzgrid_cursor_is_inside = -1;
    // 0 stands for a countdown still running; the pointer is on the board, so the countdown is the
    // one reason for drawing nothing.
    RNDSTRT_done = 0;
    glDisable(GL_BLEND);
    sprites.clear();
    puzgrid_draw_reticle();
    EXPECT_TRUE(sprites.empty());
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "no state is touched while the countdown runs";
    // The second pass starts with blending on. A reticle function that switched it off on leaving
    // would go unnoticed by the first pass alone.
    glEnable(GL_BLEND);
    puzgrid_draw_reticle();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Restores the state that other tests expect when they check that blending is off.
    glDisable(GL_BLEND);
}

// ---- drawn pixels -----------------------------------------------------------------------

namespace {

// Mean colour of the 16x16 middle of a cell in the back buffer.
std::array<double, 3> cell_colour(int r, int c)
{
    std::array<unsigned char, 16 * 16 * 4> px{};
    // Skips 8 units on each side of the 32-unit cell, which keeps the edges of the picture and of
    // neighbouring cells out of the mean.
    const int x0 = static_cast<int>(cell_x(c)) + 8, y0 = static_cast<int>(cell_y(r)) + 8;
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom of the 600-row window, so the block's lowest row, y0 + 15,
    // becomes the start row. For row 7, y0 is 296 and reading starts at 599 - 311 = 288.
    glReadPixels(x0, 599 - (y0 + 15), 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::array<double, 3> sum{};
    for (std::size_t i = 0; i < px.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k)
            sum[k] += px[i + k];
    // 16 * 16 = 256 pixels were summed per channel; alpha is left out.
    for (double& v : sum)
        v /= 256.0;
    return sum;
}

// The largest difference in any one channel, on the 0 to 255 scale, so a change in a single
// channel is not averaged away.
double distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    double d = 0;
    for (int k = 0; k < 3; ++k)
        d = std::max(d, std::abs(a[k] - b[k]));
    return d;
}

double grey(const std::array<double, 3>& a)
{
    return (a[0] + a[1] + a[2]) / 3;
}

// Writes the back buffer as a PNG (through a PPM and ImageMagick), for looking at.
void save_screenshot(const char* path)
{
    std::vector<unsigned char> px(800 * 600 * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    const std::string ppm = std::string(path) + ".ppm";
    FILE* f = std::fopen(ppm.c_str(), "wb");
    // ASSERT leaves the function on failure, which gtest allows only in functions returning void.
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "P6\n800 600\n255\n");
    // A PPM begins with the top row, while GL delivered the bottom row first, so the rows are
    // written from last to first.
    for (int y = 599; y >= 0; --y)
        std::fwrite(&px[static_cast<std::size_t>(y) * 800 * 3], 1, 800 * 3, f);
    // Closing writes out the buffered data, which has to be on disk before convert reads the file.
    std::fclose(f);
    // The intermediate file is removed only when the conversion succeeds; after a failure it
    // stays, and the check below reports the non-zero status.
    const std::string cmd = "convert '" + ppm + "' '" + path + "' && rm -f '" + ppm + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace

TEST_F(PuzgridRenderTest, EmptyCellShowsOnlyTheBackdrop)
{
    puzgrid_gems.fill(PUZGRID_EMPTY);
    draw();
    // Measured at the same cell that is emptied later, so any pattern in the backdrop is equal on
    // both sides of the comparison.
    const auto backdrop = cell_colour(7, 7);
    // Fills the board with gems again, so the second picture has one empty cell with gems all
    // round it.
    SetUp();
    puzgrid_gems[TEST_cell(7, 7)] = PUZGRID_EMPTY;
    draw();
    const auto empty = cell_colour(7, 7);
    const auto gem = cell_colour(7, 8);
    EXPECT_LT(distance(empty, backdrop), 2.0) << "an emptied cell looks like the bare backdrop";
    EXPECT_GT(distance(gem, backdrop), 20.0) << "while a gem covers it visibly";
}

TEST_F(PuzgridRenderTest, WallNeverShowsItsHiddenGem)
{
    puzgrid_walls[TEST_cell(7, 7)] = PUZGRID_WALL;
    std::vector<std::array<double, 3>> looks;
    // Each gem picture in turn is put under the same wall. If the wall let it through, the cell's
    // mean colour would change with it.
    for (int colour = 0; colour < PUZGRID_GEM_PICTURES; ++colour) {
        puzgrid_gems[TEST_cell(7, 7)] = static_cast<std::uint8_t>(colour);
        draw();
        looks.push_back(cell_colour(7, 7));
    }
    for (int colour = 1; colour < PUZGRID_GEM_PICTURES; ++colour)
        EXPECT_LT(distance(looks[colour], looks[0]), 1.0) << "hidden colour " << colour;
    // The same cell without the wall does change with its colour.
    puzgrid_walls[TEST_cell(7, 7)] = PUZGRID_OPEN;
    puzgrid_gems[TEST_cell(7, 7)] = 0;
    draw();
    const auto gem0 = cell_colour(7, 7);
    puzgrid_gems[TEST_cell(7, 7)] = 3;
    draw();
    EXPECT_GT(distance(cell_colour(7, 7), gem0), 20.0);
}

TEST_F(PuzgridRenderTest, SolidMassIsFourTimesDarkerThanALoneWall)
{
    // A block of 5 by 5 walls. Its middle cell (4, 4) has walls on all eight sides, so its four
    // corners are dark.
    for (int r = 2; r <= 6; ++r)
        for (int c = 2; c <= 6; ++c)
            puzgrid_walls[TEST_cell(r, c)] = PUZGRID_WALL;
    // No wall touches this one, so its corners have level 1. Both cells use the same picture and
    // differ just in their light.
    puzgrid_walls[TEST_cell(10, 11)] = PUZGRID_WALL;
    draw();
    const double buried = grey(cell_colour(4, 4));
    const double lone = grey(cell_colour(10, 11));
    // Needed because a black wall picture would meet the ratio below with 0 on both sides.
    EXPECT_GT(lone, 20.0) << "the wall art is there and lit";
    // The corner levels alone give a ratio of about 1 to 7.5 (0.133 against 1), so a factor of 4
    // leaves room for rounding in the drawn pixels.
    EXPECT_LE(buried * 4, lone) << "buried " << buried << " lone " << lone;
}

TEST_F(PuzgridRenderTest, BoardWithReticleOnScreen)
{
    // A dealt level as the game shows it: the board at (144, 48) and a valid reticle.
    constexpr int x = 144, y = 48;
    // A fixed seed makes the sequence of std::rand repeat from run to run.
    std::srand(7);
    puzgrid_load_map("./lvl/01.pcx");
    puzgrid_set_difficulty_level(5);
    puzgrid_randomize_puzzle();
    puzgrid_shine_anim_colour = 2;
    puzgrid_shine_anim_clock = 6;
    TESTGL_begin_frame();
    puzgrid_draw(x, y);
    // The reticle over the first open block found from the middle of the board.
    int rx = 7, ry = 7;
    for (int k = 0; k < PUZGRID_CELLS; ++k) {
        // There are 14 by 14 blocks but k runs over all 225 cells, so the second modulo keeps r
        // within 1 to 14. The first block that the test below can accept is k = 75, which gives r
        // = 6 and c = 6. If none is open, (7, 7) stays.
        const int r = 1 + k / 14 % 14, c = 1 + k % 14;
        const int cells[] = {TEST_cell(r - 1, c - 1), TEST_cell(r - 1, c), TEST_cell(r, c - 1), TEST_cell(r, c)};
        bool open = true;
        for (int i : cells)
            open = open && puzgrid_walls[i] != PUZGRID_WALL && puzgrid_walls[i] != PUZGRID_EXIT;
        if (open && r >= 6 && c >= 6) {
            rx = c;
            ry = r;
            break;
        }
    }
    // Points at the corner shared by the block's four cells, its centre. For block (6, 6) that is
    // (144 + 16 + 192, 48 + 16 + 192) = (352, 256).
    puzgrid_move_reticle(x + 16 + 32 * rx, y + 16 + 32 * ry);
    ASSERT_EQ(puzgrid_cursor_is_inside, -1);
    // The middle of the block's left edge, read before the reticle is drawn so that the same pixel
    // can be compared afterwards.
    const auto plain = TESTGL_pixel(x + 32 * rx - 16, y + 32 * ry + 16);
    puzgrid_draw_reticle();
    // The reticle's ring lies along the block's outline; additive blending brightens it.
    const auto lit = TESTGL_pixel(x + 32 * rx - 16, y + 32 * ry + 16);
    // Equality is accepted because a channel already at 255 cannot get brighter.
    EXPECT_GE(lit[0] + lit[1] + lit[2], plain[0] + plain[1] + plain[2]);
    // A picture is written only when the environment variable names a file; otherwise the test
    // leaves nothing on disk.
    if (const char* shot = std::getenv("PUZGRID_SCREENSHOT"))
        save_screenshot(shot);
}

// ---- loading and releasing --------------------------------------------------------------

TEST(PuzgridAssets, MissingSoundsAreReportedAndPlayAsSilence)
{
    TESTGL_setup();
    TestDir empty;
    std::string err;
    // The loader runs inside an empty directory, so each of its files is missing, and its messages
    // are collected in err.
    ASSERT_NO_FATAL_FAILURE(TEST_capture_stderr_in(empty.path, puzgrid_load_assets, &err));

    // Each missing sound in order, in the plain header form with its own line number.
    const char* names[] = {"rotate", "match1", "match2", "match3", "match4", "match5"};
    // These are the line numbers the loader reports for itself, so moving its code up or down in
    // the source means changing them here.
    const int lines[] = {491, 499, 507, 515, 523, 531};
    std::size_t from = 0;
    for (int k = 0; k < 6; ++k) {
        char want[160];
        std::snprintf(want, sizeof want, "\nsrc/puzgrid, puzgrid_load_assets(), line %d: missing sound: ./snd/%s.wav",
                      lines[k], names[k]);
        // Each search starts after the previous hit, so the messages must also come in this order.
        // The leading newline in the text makes each one start a line of its own.
        const std::size_t found = err.find(want, from);
        ASSERT_NE(found, std::string::npos) << want;
        from = found + 1;
    }
    // Filled after loading, because the array copies the pointers as they are at this moment.
    SAMPLE* const samples[] = {puzgrid_rotate_smp, puzgrid_match1_smp, puzgrid_match2_smp,
                               puzgrid_match3_smp, puzgrid_match4_smp, puzgrid_match5_smp};
    for (SAMPLE* smp : samples) {
        ASSERT_NE(smp, nullptr);
        EXPECT_EQ(smp->len, 1u) << "a one-sample placeholder";
    }
    // Missing pictures are placeholders too: every texture has a name.
    EXPECT_NE(puzgrid_wall_gfx, 0u);
    EXPECT_NE(puzgrid_reticle_gfx, 0u);
    EXPECT_NE(err.find("missing image: ./gfx/hero/idle24.tga"), std::string::npos);
    puzgrid_unload_assets();
    EXPECT_EQ(puzgrid_rotate_smp, nullptr);
}

TEST(PuzgridAssets, EdgeToEdgeFramesClampAndUnloadReleasesAll)
{
    TESTGL_setup();
    puzgrid_load_assets();
    std::vector<unsigned int> clamped(puzgrid_gem_gfx.begin(), puzgrid_gem_gfx.end());
    clamped.insert(clamped.end(), puzgrid_shine_gfx.begin(), puzgrid_shine_gfx.end());
    clamped.insert(clamped.end(), puzgrid_princess_idle_gfx.begin(), puzgrid_princess_idle_gfx.end());
    // Guards against arrays that are empty or shorter than expected, for which the loop below
    // would check too little. Adding a picture to one of them changes this number.
    ASSERT_EQ(clamped.size(), 42u);
    for (unsigned int name : clamped) {
        glBindTexture(GL_TEXTURE_2D, name);
        GLint s = 0, t = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
        // With repeat wrapping, the filter would mix in texels from the opposite edge and draw a
        // seam where a picture reaches its border.
        EXPECT_EQ(s, GL_CLAMP) << "texture " << name;
        EXPECT_EQ(t, GL_CLAMP) << "texture " << name;
    }
    // The loop bound its textures by calling GL directly, so both the shared binding function and
    // GL itself are put back to 0 before the textures are deleted.
    COMMON_bind_texture(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The names are copied before unloading, because unloading zeroes the variables that hold
    // them.
    std::vector<unsigned int> all = clamped;
    for (unsigned int name : {puzgrid_wall_gfx, puzgrid_exit_gfx, puzgrid_exit_sign_gfx, puzgrid_border_gfx,
                              puzgrid_borderbg_gfx, puzgrid_reticle_gfx})
        all.push_back(name);
    // glIsTexture is true for a name that has been bound and not yet deleted. Checking it first
    // gives the opposite result after unloading its meaning.
    for (unsigned int name : all)
        ASSERT_TRUE(glIsTexture(name)) << name;
    EXPECT_NE(puzgrid_rotate_smp, nullptr);
    puzgrid_unload_assets();
    for (unsigned int name : all)
        EXPECT_FALSE(glIsTexture(name)) << name;
    EXPECT_EQ(puzgrid_match5_smp, nullptr);
    // The variable is zeroed along with the deletion, so no stale name is left that a later
    // texture could be given again.
    EXPECT_EQ(puzgrid_gem_gfx[0], 0u);
}
