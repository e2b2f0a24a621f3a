#include <gtest/gtest.h>
#include <GL/gl.h>

#include "common_gfx.h"
#include "screenwipe.h"
#include "testgl.h"
#include "testkit.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Everything one test changes in the shared wipe and width, put back when it ends.
struct WipeFixture : ::testing::Test {
    float old_aspect = common_aspect_ratio;
    float old_width = common_effective_display_width;
    void SetUp() override
    {
        scrnwipe_state = SCRNWIPE_IDLE;
        scrnwipe_direction = SCRNWIPE_NONE;
        scrnwipe_hpos = 0;
    }
    void TearDown() override
    {
        common_aspect_ratio = old_aspect;
        common_effective_display_width = old_width;
        SetUp();
    }
    static void set_width(float aspect, float width)
    {
        common_aspect_ratio = aspect;
        common_effective_display_width = width;
    }
};

// Ticks a wipe to its end; the number of ticks it ran, or -1 when it never ends.
int wipe_run_to_end()
{
    for (int ticks = 1; ticks <= 1000; ++ticks) {
        SCRNWIPE_tick();
        if (scrnwipe_state == SCRNWIPE_IDLE)
            return ticks;
    }
    return -1;
}

// The screen before the wipe: a mid grey everywhere.
void wipe_grey_screen()
{
    TESTGL_begin_frame();
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
}

bool wipe_is_black(int x, int y)
{
    const auto p = TESTGL_pixel(x, y);
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

bool wipe_is_grey(int x, int y)
{
    const auto p = TESTGL_pixel(x, y);
    return p[0] >= 126 && p[0] <= 129 && p[1] == p[0] && p[2] == p[0];
}

} // namespace

TEST_F(WipeFixture, LastsUntilTheMaskIsPastMinusWidth)
{
    struct Case {
        float aspect, width;
        int start_hpos, ticks, final_hpos;
    };
    const Case cases[] = {
        {4.0f / 3.0f, 800.0f, 800, 107, -805},
        {16.0f / 9.0f, 600.0f * (16.0f / 9.0f), 1066, 143, -1079},
        {16.0f / 10.0f, 960.0f, 960, 128, -960},
    };
    for (const Case& c : cases) {
        for (void (*start)() : {SCRNWIPE_start_wipe_in, SCRNWIPE_start_wipe_out}) {
            SCOPED_TRACE(c.width);
            SetUp();
            set_width(c.aspect, c.width);
            start();
            EXPECT_EQ(scrnwipe_state, SCRNWIPE_RUNNING);
            EXPECT_EQ(scrnwipe_hpos, c.start_hpos);
            EXPECT_EQ(wipe_run_to_end(), c.ticks);
            EXPECT_EQ(scrnwipe_hpos, c.final_hpos);
        }
    }
}

TEST_F(WipeFixture, DirectionIsKeptAfterTheWipeEnds)
{
    SCRNWIPE_start_wipe_out();
    EXPECT_EQ(scrnwipe_direction, SCRNWIPE_OUT);
    wipe_run_to_end();
    EXPECT_EQ(scrnwipe_state, SCRNWIPE_IDLE);
    EXPECT_EQ(scrnwipe_direction, SCRNWIPE_OUT);
    const int final_hpos = scrnwipe_hpos;
    SCRNWIPE_tick();   // an idle wipe does not move
    EXPECT_EQ(scrnwipe_hpos, final_hpos);
    SCRNWIPE_start_wipe_in();
    EXPECT_EQ(scrnwipe_direction, SCRNWIPE_IN);
}

TEST_F(WipeFixture, StartDuringARunningWipeIsIgnored)
{
    set_width(4.0f / 3.0f, 800.0f);
    SCRNWIPE_start_wipe_in();
    for (int i = 0; i < 50; ++i)
        SCRNWIPE_tick();
    SCRNWIPE_start_wipe_out();
    SCRNWIPE_start_wipe_in();
    EXPECT_EQ(scrnwipe_direction, SCRNWIPE_IN);
    EXPECT_EQ(scrnwipe_hpos, 800 - 50 * 15);
    EXPECT_EQ(wipe_run_to_end(), 107 - 50);
}

TEST_F(WipeFixture, StartOnTheTickAWipeEndsIsAccepted)
{
    set_width(4.0f / 3.0f, 800.0f);
    SCRNWIPE_start_wipe_in();
    for (int i = 0; i < 106; ++i)
        SCRNWIPE_tick();
    SCRNWIPE_start_wipe_out();   // one tick early: lost
    EXPECT_EQ(scrnwipe_direction, SCRNWIPE_IN);
    SCRNWIPE_tick();
    ASSERT_EQ(scrnwipe_state, SCRNWIPE_IDLE);
    SCRNWIPE_start_wipe_out();
    EXPECT_EQ(scrnwipe_state, SCRNWIPE_RUNNING);
    EXPECT_EQ(scrnwipe_direction, SCRNWIPE_OUT);
    EXPECT_EQ(scrnwipe_hpos, 800);
}

TEST_F(WipeFixture, MissingMasksAreReportedAndClamped)
{
    TESTGL_setup();
    TestDir empty;
    std::string err;
    ASSERT_NO_FATAL_FAILURE(TEST_capture_stderr_in(empty.path, SCRNWIPE_load, &err));

    for (const char* path : {"./gfx/transition/wipe_in.pcx", "./gfx/transition/wipe_out.pcx"}) {
        const std::string head = "\n\033[31msrc/screenwipe, SCRNWIPE_load(), line ";
        const std::string tail = "\033[0m: missing asset: " + std::string(path);
        const size_t at = err.find(tail);
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_NE(err.rfind(head, at), std::string::npos);
        EXPECT_NE(err.find("missing image: " + std::string(path)), std::string::npos);
    }
    for (unsigned int tex : {scrnwipe_in_gfx, scrnwipe_out_gfx}) {
        EXPECT_NE(tex, 0u);
        COMMON_bind_texture(tex);
        GLint s = 0, t = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
        EXPECT_EQ(s, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(t, GL_CLAMP_TO_EDGE);
    }
    SCRNWIPE_unload();
}

TEST_F(WipeFixture, NothingIsDrawnBeforeTheFirstWipeButBlendingIsOn)
{
    TESTGL_setup();
    glDisable(GL_BLEND);
    wipe_grey_screen();
    SCRNWIPE_draw();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    for (int x : {0, 400, 799})
        EXPECT_TRUE(wipe_is_grey(x, 300)) << x;
}

// Whatever the masks look like, a finished wipe-out is black edge to edge and a finished
// wipe-in shows the screen untouched.
TEST_F(WipeFixture, FinishedWipesByPixels)
{
    TESTGL_setup();
    TestDir dir;
    scrnwipe_in_gfx = TEST_solid_texture(dir.path + "/white_in.tga", 255, 255, 255);
    scrnwipe_out_gfx = TEST_solid_texture(dir.path + "/white_out.tga", 255, 255, 255);
    const int xs[] = {0, 1, 200, 400, 792, 798, 799};
    const int ys[] = {0, 300, 599};

    SCRNWIPE_start_wipe_out();
    wipe_run_to_end();
    wipe_grey_screen();
    SCRNWIPE_draw();
    for (int x : xs)
        for (int y : ys)
            EXPECT_TRUE(wipe_is_black(x, y)) << x << "," << y;

    SCRNWIPE_start_wipe_in();
    wipe_run_to_end();
    wipe_grey_screen();
    SCRNWIPE_draw();
    for (int x : xs)
        for (int y : ys)
            EXPECT_TRUE(wipe_is_grey(x, y)) << x << "," << y;
}

// With a mask that hides nothing, only the black strip shows: it must join the mask's open
// edge exactly, left of the wipe-in mask and right of the wipe-out mask.
TEST_F(WipeFixture, StripsJoinTheMaskEdges)
{
    TESTGL_setup();
    TestDir dir;
    scrnwipe_in_gfx = TEST_solid_texture(dir.path + "/clear_in.tga", 0, 0, 0);
    scrnwipe_out_gfx = TEST_solid_texture(dir.path + "/clear_out.tga", 0, 0, 0);

    scrnwipe_direction = SCRNWIPE_IN;
    scrnwipe_hpos = 400;
    wipe_grey_screen();
    SCRNWIPE_draw();
    EXPECT_TRUE(wipe_is_black(0, 300));
    EXPECT_TRUE(wipe_is_black(399, 300));
    EXPECT_TRUE(wipe_is_grey(400, 300));
    EXPECT_TRUE(wipe_is_grey(799, 599));

    scrnwipe_direction = SCRNWIPE_OUT;
    scrnwipe_hpos = -400;   // the strip starts one unit inside the mask's right edge, at 399
    wipe_grey_screen();
    SCRNWIPE_draw();
    EXPECT_TRUE(wipe_is_grey(0, 300));
    EXPECT_TRUE(wipe_is_grey(398, 300));
    EXPECT_TRUE(wipe_is_black(399, 300));
    EXPECT_TRUE(wipe_is_black(799, 599));

    scrnwipe_hpos = 400;    // the mask alone, no strip yet
    wipe_grey_screen();
    SCRNWIPE_draw();
    EXPECT_TRUE(wipe_is_grey(799, 300));
}

// A screen's last effect may leave a dim colour current; the wipe-out mask must still turn
// what it covers fully black.
TEST_F(WipeFixture, WipeOutMaskIsFullStrengthWhateverColourIsCurrent)
{
    TESTGL_setup();
    TestDir dir;
    scrnwipe_out_gfx = TEST_solid_texture(dir.path + "/white_out.tga", 255, 255, 255);
    scrnwipe_direction = SCRNWIPE_OUT;
    scrnwipe_hpos = 400;
    wipe_grey_screen();
    glColor4f(0.2f, 0.2f, 0.2f, 1.0f);
    SCRNWIPE_draw();
    EXPECT_TRUE(wipe_is_grey(399, 300));
    EXPECT_TRUE(wipe_is_black(400, 300));
    EXPECT_TRUE(wipe_is_black(799, 599));
}
