// Space backdrop: galaxy cycle and choice of picture, star fall and rebirth, the drawing
// by pixels, and the load reports.
// WRAP: rand
#include <gtest/gtest.h>
#include <GL/gl.h>

#include "backgrounds.h"
#include "common_gfx.h"
#include "testgl.h"
#include "testkit.h"
#include "testrand.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Replaces whatever is left of the script, so an empty list clears it. The tests list the numbers
// in the order they expect the code to draw them, and the size left over afterwards tells how many
// were drawn.
void bkgrnd_script_rand(const std::vector<int>& values)
{
    TEST_rand_script.assign(values.begin(), values.end());
}

// Google Test builds a fresh fixture for each test, and the member initialisers run before SetUp.
// The screen shape is therefore saved before a test can change it, and a test may call SetUp again
// midway without losing the saved values that TearDown puts back.
struct BackdropFixture : ::testing::Test {
    float old_aspect = common_aspect_ratio;
    float old_width = common_effective_display_width;
    void SetUp() override
    {
        bkgrnd_galaxy_scroll_amt = 0.0f;
        bkgrnd_curr_image = bkgrnd_prev_image = bkgrnd_next_image = 0;
        bkgrnd_script_rand({});
    }
    void TearDown() override
    {
        common_aspect_ratio = old_aspect;
        common_effective_display_width = old_width;
        bkgrnd_script_rand({});
    }
    static void set_width(float aspect, float width)
    {
        common_aspect_ratio = aspect;
        common_effective_display_width = width;
    }
    // Every star but the first parked far below the screen, where it stays for these ticks.
    static void park_stars()
    {
        // This overwrites the first star too, so a test that needs a star of its own must place it
        // after this call.
        for (BKGRND_STAR& s : bkgrnd_stars)
            s = BKGRND_STAR{0, -5000.0f, 1};
    }
};

} // namespace

TEST_F(BackdropFixture, StarsFallBy1OverDepthAndAreRebornOnTheTickTheyReach600)
{
    struct Case {
        int depth;
        float y;
        bool reborn;
        float y_after;
    };
    // A star moves 1/depth per tick and is tested after the move. At depth 3, 599.5 becomes 599.83
    // and lives on, while 599.7 becomes 600.03 and starts again at -23.
    const Case cases[] = {
        {2, 599.5f, true, -23.0f},    // exactly 600
        {2, 599.0f, false, 599.5f},
        {1, 599.0f, true, -23.0f},
        {1, 598.0f, false, 599.0f},
        {3, 599.5f, false, 599.8333333f},
        {3, 599.7f, true, -23.0f},
        {1, 10.0f, false, 11.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " at " + std::to_string(c.y));
        park_stars();
        bkgrnd_stars[0] = BKGRND_STAR{123, c.y, c.depth};
        bkgrnd_script_rand({1234567, 5});   // x 1234567 % 800 = 167, then depth 5 % 3 + 1 = 3
        BKGRND_tick_stars();
        EXPECT_FLOAT_EQ(bkgrnd_stars[0].y, c.y_after);
        EXPECT_EQ(bkgrnd_stars[0].x, c.reborn ? 167 : 123);
        EXPECT_EQ(bkgrnd_stars[0].depth, c.reborn ? 3 : c.depth);
        // A rebirth takes exactly two numbers, x and then depth, because y is fixed. A star that
        // survives must take none, so both are still in the script.
        EXPECT_EQ(TEST_rand_script.size(), c.reborn ? 0u : 2u) << "numbers drawn";
    }
}

// The load-time field covers only x 0..799; stars born later use the whole width.
TEST_F(BackdropFixture, OnAWideScreenNewStarsSpreadOverTheWholeWidth)
{
    set_width(16.0f / 9.0f, 600.0f * (16.0f / 9.0f));
    // The script is empty here, so only the ranges can be checked. The wide screen is set first to
    // show that the x range stays at 800 regardless.
    BKGRND_reset_stars();
    for (const BKGRND_STAR& s : bkgrnd_stars) {
        EXPECT_GE(s.x, 0);
        EXPECT_LT(s.x, 800);
        EXPECT_GE(s.y, 0.0f);
        EXPECT_LT(s.y, 600.0f);
        EXPECT_GE(s.depth, 1);
        EXPECT_LE(s.depth, 3);
    }

    struct Case {
        int rand_x, x;
    };
    // The width is 1066.67, cut to 1066 for the modulo: 1065 stays, 1066 wraps to 0, and 2 * 1066
    // + 7 = 2139 leaves 7.
    const Case cases[] = {{1065, 1065}, {1066, 0}, {900, 900}, {2 * 1066 + 7, 7}};
    for (const Case& c : cases) {
        park_stars();
        bkgrnd_stars[0] = BKGRND_STAR{5, 599.5f, 1};
        bkgrnd_script_rand({c.rand_x, 0});
        BKGRND_tick_stars();
        EXPECT_EQ(bkgrnd_stars[0].x, c.x) << c.rand_x;
        EXPECT_EQ(bkgrnd_stars[0].depth, 1);
    }
}

TEST_F(BackdropFixture, ResetStarsDrawsXThenYThenDepthPerStar)
{
    // The offsets differ so that a changed drawing order shows: for the first star, taking 1200 as
    // x would give 1200 % 800 = 400 instead of 1. The expected values hold while i stays below
    // 600.
    std::vector<int> values;
    for (int i = 0; i < BKGRND_STAR_COUNT; ++i) {
        values.push_back(801 + i);   // x = 1 + i
        values.push_back(1200 + i);  // y = i
        values.push_back(i);         // depth = i % 3 + 1
    }
    bkgrnd_script_rand(values);
    BKGRND_reset_stars();
    for (int i = 0; i < BKGRND_STAR_COUNT; ++i) {
        EXPECT_EQ(bkgrnd_stars[i].x, 1 + i);
        EXPECT_FLOAT_EQ(bkgrnd_stars[i].y, static_cast<float>(i));
        EXPECT_EQ(bkgrnd_stars[i].depth, i % 3 + 1);
    }
}

// The scroll wraps on the first tick strictly above the width, never at it.
TEST_F(BackdropFixture, GalaxyWrapsOnTheFirstTickAboveTheWidth)
{
    struct Case {
        float aspect, width;
        int ticks;
        float last_before_wrap;
    };
    // The scroll gains 0.25 a tick. At width 800, tick 3200 lands exactly on 800 and must not
    // wrap; tick 3201 does. At 1066.67, tick 4266 reaches 1066.5 and the next, 1066.75, is over.
    const Case cases[] = {
        {4.0f / 3.0f, 800.0f, 3201, 800.0f},
        {16.0f / 9.0f, 600.0f * (16.0f / 9.0f), 4267, 1066.5f},
        {16.0f / 10.0f, 960.0f, 3841, 960.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The case before leaves picture 1 as the current one, so scroll and pictures must go back
        // to 0 for the checks below to mean anything.
        SetUp();
        set_width(c.aspect, c.width);
        BKGRND_set_next(1);
        park_stars();
        // Runs one tick fewer than the case gives, stopping at the last position before the wrap.
        for (int t = 1; t < c.ticks; ++t)
            BKGRND_tick();
        EXPECT_FLOAT_EQ(bkgrnd_galaxy_scroll_amt, c.last_before_wrap);
        EXPECT_EQ(bkgrnd_curr_image, 0);
        BKGRND_tick();
        EXPECT_FLOAT_EQ(bkgrnd_galaxy_scroll_amt, 0.0f);
        EXPECT_EQ(bkgrnd_curr_image, 1);
        EXPECT_EQ(bkgrnd_prev_image, 0);
    }
}

TEST_F(BackdropFixture, SetNextChoosesModulo6)
{
    struct Case {
        int which, index;
    };
    // The -1 case matters because C++ gives -1 % 6 as -1, which would be no valid index; 5 is
    // expected.
    const Case cases[] = {{7, 1}, {0, 0}, {5, 5}, {6, 0}, {13, 1}, {-1, 5}};
    for (const Case& c : cases) {
        BKGRND_set_next(c.which);
        EXPECT_EQ(bkgrnd_next_image, c.index) << c.which;
    }

    // After the first cycle picture index 1 enters, and from then on follows itself.
    SetUp();
    set_width(4.0f / 3.0f, 800.0f);
    park_stars();
    BKGRND_set_next(7);
    for (int t = 0; t < 3201; ++t)
        BKGRND_tick();
    EXPECT_EQ(bkgrnd_curr_image, 1);
    EXPECT_EQ(bkgrnd_prev_image, 0);
    // The chosen picture is not used up by a wrap: with no new call to BKGRND_set_next, index 1
    // enters again and also becomes the previous one.
    for (int t = 0; t < 3201; ++t)
        BKGRND_tick();
    EXPECT_EQ(bkgrnd_curr_image, 1);
    EXPECT_EQ(bkgrnd_prev_image, 1);
}

// The entering picture sits directly above the leaving one, both as wide as the screen.
TEST_F(BackdropFixture, GalaxyPicturesAreDrawnOneAboveTheOther)
{
    TESTGL_setup();
    TestDir dir;
    bkgrnd_gfx[2] = TEST_solid_texture(dir.path + "/red.tga", 255, 0, 0);
    bkgrnd_gfx[4] = TEST_solid_texture(dir.path + "/blue.tga", 0, 0, 255);
    bkgrnd_curr_image = 2;
    bkgrnd_prev_image = 4;
    bkgrnd_galaxy_scroll_amt = 100.0f;
    park_stars();
    TESTGL_begin_frame();
    BKGRND_draw_galaxy();
    struct Probe {
        int x, y;
        int r, b;
    };
    // With a scroll of 100 the entering red picture fills rows 0 to 99 and the blue one starts at
    // row 100. The probes sit on both sides of that seam and at both screen edges.
    const Probe probes[] = {{0, 0, 255, 0}, {799, 99, 255, 0}, {0, 100, 0, 255}, {799, 599, 0, 255}};
    for (const Probe& p : probes) {
        const auto px = TESTGL_pixel(p.x, p.y);
        EXPECT_EQ(px[0], p.r) << p.x << "," << p.y;
        EXPECT_EQ(px[2], p.b) << p.x << "," << p.y;
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// Near stars are bigger and brighter; each adds its grey, weighted by itself, to the screen.
TEST_F(BackdropFixture, StarsAreDrawnByLayerSizeAndGrey)
{
    TESTGL_setup();
    TestDir dir;
    bkgrnd_star_gfx = TEST_solid_texture(dir.path + "/star.tga", 255, 255, 255);
    struct Case {
        int depth, size, grey;
    };
    // Each layer further back loses 3 pixels and 32 levels of grey: size is 23 - 3 * depth, grey
    // 255 - 32 * depth.
    const Case cases[] = {{1, 20, 223}, {2, 17, 191}, {3, 14, 159}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        park_stars();
        bkgrnd_stars[0] = BKGRND_STAR{300, 200.0f, c.depth};
        TESTGL_begin_frame();
        BKGRND_draw_stars();
        // The grey is multiplied by itself as a fraction of 255 and added to black, so depth 1
        // gives 223 * 223 / 255 = 195.
        const int expected = c.grey * c.grey / 255;
        EXPECT_NEAR(TESTGL_pixel(300, 200)[0], expected, 2);
        // The last pixel inside the square must be lit and the first one past it black, which pins
        // the size exactly.
        EXPECT_NEAR(TESTGL_pixel(300 + c.size - 1, 200 + c.size - 1)[0], expected, 2);
        EXPECT_EQ(TESTGL_pixel(300 + c.size, 200)[0], 0);
        EXPECT_EQ(TESTGL_pixel(300, 200 + c.size)[0], 0);
        EXPECT_EQ(TESTGL_pixel(299, 200)[0], 0);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
}

TEST_F(BackdropFixture, MissingGalaxiesAreReportedPlainAndTheStarOnlyByTheLoader)
{
    TESTGL_setup();
    TestDir empty;
    std::string err;
    ASSERT_NO_FATAL_FAILURE(TEST_capture_stderr_in(empty.path, BKGRND_load, &err));

    size_t last = 0;
    for (int n = 1; n <= 6; ++n) {
        const std::string path = "./gfx/background/bgscroll" + std::to_string(n) + ".tga";
        const size_t at = err.find(": missing asset: " + path);
        ASSERT_NE(at, std::string::npos) << err;
        // Searching backwards from the message finds the prefix that introduces it, which has to
        // start on a new line.
        EXPECT_NE(err.rfind("\nsrc/backgrounds, BKGRND_load(), line ", at), std::string::npos);
        // Positions that keep growing prove that the pictures are reported in order from 1 to 6.
        EXPECT_GT(at, last);
        last = at;
        EXPECT_NE(err.find("missing image: " + path), std::string::npos);
    }
    EXPECT_EQ(err.find("missing asset: ./gfx/background/star.tga"), std::string::npos);
    EXPECT_NE(err.find("missing image: ./gfx/background/star.tga"), std::string::npos);
    // The escape code turns text red; the reports made by the backdrop itself must not carry it.
    EXPECT_EQ(err.find("\033[31msrc/backgrounds"), std::string::npos);
    // A missing picture still takes a texture name of its own, so the names run on without a gap
    // in load order, with the star last.
    for (int n = 1; n < 6; ++n)
        EXPECT_EQ(bkgrnd_gfx[n], bkgrnd_gfx[n - 1] + 1);
    EXPECT_EQ(bkgrnd_star_gfx, bkgrnd_gfx[5] + 1);
    BKGRND_unload();
}
