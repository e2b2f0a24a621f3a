// Round clock: counting, costs and rewards, reward popups, and the hourglass drawing.
// WRAP: glDrawArrays COMMON_glprint
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <cstdio>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common_gfx.h"
#include "common_text.h"
#include "gameclock.h"
#include "testdraw.h"
#include "testgl.h"
#include "testkit.h"

namespace {

// Drives the round clock through its GMCLK_ calls and checks the time left, the elapsed count, the
// popup pool and the picture. The counting and popup tests reset the clock, add rewards or costs,
// step it with ticks() and read the globals back. The drawing tests go through two link-time
// wrappers, which pass the intercepted call and the real function to the TESTDRAW helpers along
// with this shared log. Clock, pool and log outlive a test, so a case resets the clock before it
// ticks or draws, and the fixture empties the log.
TestDrawLog drawn;

} // namespace

// Taking both types from the real function makes a wrapper with other parameters a compile error
// instead of a silent mismatch at link time.
extern "C" decltype(glDrawArrays) __real_glDrawArrays, __wrap_glDrawArrays;
extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    TESTDRAW_draw_arrays(drawn, __real_glDrawArrays, mode, first, count);
}

extern "C" decltype(COMMON_glprint) __real_COMMON_glprint, __wrap_COMMON_glprint;
extern "C" void __wrap_COMMON_glprint(unsigned int font, float x, float y, float z, float size,
                                      float spacing, const char* text)
{
    TESTDRAW_glprint(drawn, __real_COMMON_glprint, font, x, y, z, size, spacing, text);
}

namespace {

int live_popups()
{
    int n = 0;
    for (const GmclkPopup& p : gmclk_announcement_pool)
        n += (p.life > 0);
    return n;
}

// The record that the last reward took: the only one with a full life after a reset.
int fresh_popup()
{
    // Several rewards without a tick between them all have full life, and the lowest index wins,
    // so call this before a second spawn or after a tick.
    for (int i = 0; i < GMCLK_POPUP_COUNT; ++i)
        if (gmclk_announcement_pool[i].life == GMCLK_POPUP_LIFE)
            return i;
    return -1;
}

void ticks(int n)
{
    for (int i = 0; i < n; ++i)
        GMCLK_tick();
}

} // namespace

TEST(GmclkTick, CountsOneUnitEverySixthTick)
{
    struct Case {
        int start, flag, ticks, remaining, elapsed;
    };
    // Six ticks make one unit: 1800 ticks are 300 units and use up the start value, and 1860 are
    // 310, which the elapsed count shows in full.
    const Case cases[] = {
        {300, -1, 5, 300, 0},
        {300, -1, 6, 299, 1},
        {300, -1, 12, 298, 2},
        {300, -1, 1800, 0, 300},
        // Out of time: the time left stays at 0 while the elapsed count goes on.
        {300, -1, 1860, 0, 310},
        {300, 1, 6, 299, 1},   // any non-zero flag counts
        {300, 0, 600, 300, 0},
        {480, 0, 1, 480, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " flag " << c.flag << " ticks " << c.ticks);
        GMCLK_reset(c.start);
        // The flag is written after the reset because the reset itself sets it to -1.
        GMCLK_should_count_down = c.flag;
        ticks(c.ticks);
        EXPECT_EQ(GMCLK_get_time_remaining(), c.remaining);
        EXPECT_EQ(GMCLK_get_total_time_elapsed(), c.elapsed);
    }
}

TEST(GmclkTick, ResetStartsCountingWithNoPopups)
{
    // Leaves a live popup, a stopped clock and extra time behind, so that the second reset has
    // something to clear in the checks below.
    GMCLK_reset(100);
    GMCLK_add(10);
    GMCLK_should_count_down = 0;
    ticks(3);
    GMCLK_reset(300);
    EXPECT_EQ(GMCLK_should_count_down, -1);
    EXPECT_EQ(gmclk_ticks, 0);
    EXPECT_EQ(GMCLK_get_total_time_elapsed(), 0);
    EXPECT_EQ(GMCLK_get_time_remaining(), 300);
    EXPECT_EQ(live_popups(), 0);
}

TEST(GmclkTick, FrozenClockStillAgesPopups)
{
    GMCLK_reset(300);
    GMCLK_should_count_down = 0;
    GMCLK_add(10);
    const int k = fresh_popup();
    ASSERT_GE(k, 0);
    ticks(20);
    // The reward counts although the clock is stopped: 300 + 10, with nothing taken off by the 20
    // ticks.
    EXPECT_EQ(GMCLK_get_time_remaining(), 310);
    EXPECT_EQ(GMCLK_get_total_time_elapsed(), 0);
    EXPECT_EQ(gmclk_announcement_pool[k].life, GMCLK_POPUP_LIFE - 20);
    // With the 20 ticks before, this makes 120, the popup's whole life.
    ticks(100);
    EXPECT_EQ(gmclk_announcement_pool[k].life, 0);
    ticks(5);
    EXPECT_EQ(gmclk_announcement_pool[k].life, 0);   // never below 0
}

TEST(GmclkAdd, CeilingAndRewardText)
{
    struct Case {
        int start, amount, remaining;
        const char* popup;   // nullptr: no popup
    };
    // Amounts are tenths of a second, so 16 reads as 1.6. The time left is capped at 480, but the
    // text gives the amount awarded and not the gain: 470 + 20 adds just 10 units and still shows
    // +2.0.
    const Case cases[] = {
        {400, 200, 480, "+20.0 se"},   // a 9-character text loses its final c
        {300, 16, 316, "+1.6 sec"},
        {470, 20, 480, "+2.0 sec"},
        {480, 4, 480, "+0.4 sec"},     // a reward at the ceiling still shows
        {300, 92, 392, "+9.2 sec"},
        {300, 0, 300, nullptr},
        {300, -3, 297, nullptr},
        {0, -1, -1, nullptr},          // no floor until the next tick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.amount);
        GMCLK_reset(c.start);
        GMCLK_add(c.amount);
        EXPECT_EQ(GMCLK_get_time_remaining(), c.remaining);
        if (c.popup == nullptr) {
            EXPECT_EQ(live_popups(), 0);
            // Without a popup fresh_popup() would return -1, which must not be used as an index.
            continue;
        }
        ASSERT_EQ(live_popups(), 1);
        const int k = fresh_popup();
        ASSERT_GE(k, 0);
        EXPECT_STREQ(gmclk_announcement_pool[k].text, c.popup);
    }
}

TEST(GmclkAdd, NegativeTimeLastsUntilTheNextTick)
{
    // The floor at 0 belongs to the tick and not to the counting, so it must work with the clock
    // running and with it stopped.
    for (int flag : {-1, 0}) {
        SCOPED_TRACE(flag);
        GMCLK_reset(0);
        GMCLK_should_count_down = flag;
        GMCLK_add(-1);
        EXPECT_EQ(GMCLK_get_time_remaining(), -1);
        // One tick is enough; the floor does not wait for the sixth tick that counts a unit.
        GMCLK_tick();
        EXPECT_EQ(GMCLK_get_time_remaining(), 0);
    }
    // Costs add up below zero: 2 - 3 gives -1, one more gives -2, and a single tick lifts that to
    // 0.
    GMCLK_reset(2);
    GMCLK_add(-3);
    GMCLK_add(-1);
    EXPECT_EQ(GMCLK_get_time_remaining(), -2);
    GMCLK_tick();
    EXPECT_EQ(GMCLK_get_time_remaining(), 0);
}

TEST(GmclkPopups, FifthRewardTakesTheOldestRecord)
{
    GMCLK_reset(0);
    GMCLK_should_count_down = 0;
    GMCLK_add(10);
    // The index is kept now, while this is the sole live popup; it is the record the fifth reward
    // should reuse.
    const int first = fresh_popup();
    ASSERT_GE(first, 0);
    for (int amount : {20, 30, 40}) {
        // The tick between rewards gives the records different ages, which makes "oldest" well
        // defined and lets fresh_popup() tell them apart.
        GMCLK_tick();
        GMCLK_add(amount);
    }
    EXPECT_EQ(live_popups(), 4);
    GMCLK_tick();
    GMCLK_add(50);
    EXPECT_EQ(live_popups(), 4);
    EXPECT_STREQ(gmclk_announcement_pool[first].text, "+5.0 sec");
    EXPECT_EQ(gmclk_announcement_pool[first].life, GMCLK_POPUP_LIFE);
    // The other three keep their own texts and ages.
    for (int i = 1; i < 4; ++i) {
        // The records are filled in ring order from the first one. For i = 1 that is the reward of
        // 20, which has seen three ticks since: life is the full value less 4 - 1.
        const GmclkPopup& p = gmclk_announcement_pool[(first + i) % 4];
        char want[12];
        std::snprintf(want, sizeof want, "+%d.0 sec", i + 1);
        EXPECT_STREQ(p.text, want);
        EXPECT_EQ(p.life, GMCLK_POPUP_LIFE - (4 - i));
    }
}

TEST(GmclkPopups, ShortTextClearsTheRestOfTheRecord)
{
    GMCLK_reset(0);
    // Spawning directly allows a text of free choice, here eight characters, the longest that the
    // reward texts above keep.
    GMCLK_spawn_announcement("abcdefgh");
    const int k = fresh_popup();
    ASSERT_GE(k, 0);
    // Go round the pool to the same record with a shorter text.
    for (int i = 0; i < 3; ++i)
        GMCLK_spawn_announcement("x");
    GMCLK_spawn_announcement("ab");
    EXPECT_STREQ(gmclk_announcement_pool[k].text, "ab");
    // A string compare stops at the first terminator, so the bytes are checked one by one to catch
    // a leftover "defgh" behind "ab".
    for (int i = 2; i < 12; ++i)
        EXPECT_EQ(gmclk_announcement_pool[k].text[i], '\0') << i;
}

// Drawing: geometry and colours read back from the calls, and pixels where the place matters.
class GmclkDraw : public testing::Test {
protected:
    // Runs once for the suite, so the drawing tests share one set of textures. A test that
    // replaces the handles has to put them back.
    static void SetUpTestSuite()
    {
        TESTGL_setup();
        GMCLK_load();
    }
    void SetUp() override
    {
        // The log is global and still holds what the test before it drew.
        drawn.quads.clear();
        drawn.prints.clear();
        // The state the cursor effects leave for the drawing after them.
        glEnable(GL_TEXTURE_2D);
        glDisableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        TESTGL_begin_frame();
    }
    // Recording is on just around the clock's own drawing. The log is not emptied here, so a test
    // that draws repeatedly clears the list it reads.
    void draw()
    {
        drawn.recording = true;
        GMCLK_draw();
        drawn.recording = false;
    }
    // Returns the first match as a pointer into the log's list; clearing the list or drawing again
    // can leave it dangling.
    const TestQuad* quad_of(unsigned int tex)
    {
        for (const TestQuad& q : drawn.quads)
            if (q.tex == tex)
                return &q;
        return nullptr;
    }
    // Exact float comparison works here because the heights asked for, 344 plus multiples of 28,
    // are whole numbers that a float holds exactly.
    const TestPrint* print_at_y(float y)
    {
        for (const TestPrint& p : drawn.prints)
            if (p.y == y)
                return &p;
        return nullptr;
    }
    // Read when the test object is built, which gtest does after SetUpTestSuite has run.
    const float w = common_effective_display_width;
};

namespace {

// The clock's three pictures replaced by others for one test, and the loaded ones put back.
struct ClockPictures {
    ClockPictures(const std::string& glass, const std::string& top, const std::string& bottom)
    {
        TEST_write_file(dir.path + "/glass.tga", glass);
        TEST_write_file(dir.path + "/top.tga", top);
        TEST_write_file(dir.path + "/bot.tga", bottom);
        gmclk_hourglass_gfx = COMMON_load_texture((dir.path + "/glass.tga").c_str());
        gmclk_sandtop_gfx = COMMON_load_texture((dir.path + "/top.tga").c_str());
        gmclk_sandbot_gfx = COMMON_load_texture((dir.path + "/bot.tga").c_str());
    }
    ~ClockPictures()
    {
        GMCLK_unload();
        gmclk_hourglass_gfx = saved[0];
        gmclk_sandtop_gfx = saved[1];
        gmclk_sandbot_gfx = saved[2];
    }
    TestDir dir;
    const unsigned int saved[3] = {gmclk_hourglass_gfx, gmclk_sandtop_gfx, gmclk_sandbot_gfx};
};

// Pictures without a clear margin, so the sand and the glass are drawn over the whole box.
ClockPictures* opaque_clock_pictures()
{
    return new ClockPictures(TEST_solid_tga(4, 4, 90, 90, 90, 255), TEST_solid_tga(4, 4, 255, 0, 0, 255),
                             TEST_solid_tga(4, 4, 0, 0, 255, 255));
}

} // namespace

TEST_F(GmclkDraw, SandCutLines)
{
    const std::unique_ptr<ClockPictures> pictures(opaque_clock_pictures());
    ASSERT_NE(gmclk_sandtop_gfx, gmclk_sandbot_gfx);
    struct Case {
        int units;
        float upper, lower;
    };
    const Case cases[] = {
        {0, 145.5f, 174.5f},     {50, 133.68f, 186.32f},  {100, 121.85f, 198.15f},
        {240, 88.75f, 231.25f},  {300, 74.5625f, 245.4375f}, {480, 32.0f, 288.0f},
        {900, 32.0f, 288.0f},    {-1, 145.5f, 174.5f},    // a cost's brief dip shows as empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        GMCLK_reset(c.units);
        drawn.quads.clear();
        draw();
        const TestQuad* top = quad_of(gmclk_sandtop_gfx);
        const TestQuad* bot = quad_of(gmclk_sandbot_gfx);
        ASSERT_NE(top, nullptr);
        ASSERT_NE(bot, nullptr);
        for (const auto& [q, cut] : {std::pair{top, c.upper}, std::pair{bot, c.lower}}) {
            EXPECT_EQ(q->mode, static_cast<GLenum>(GL_TRIANGLE_STRIP));
            // Top-left, top-right, bottom-left, bottom-right over the box's full width.
            const float want[12] = {w - 160, cut, 0, w - 32, cut, 0, w - 160, 288, 0, w - 32, 288, 0};
            for (int i = 0; i < 12; ++i)
                EXPECT_NEAR(q->v[i], want[i], 0.01f) << "vertex value " << i;
            const float t = (cut - 32.0f) / 256.0f;
            const float uv[8] = {0, t, 1, t, 0, 1, 1, 1};
            for (int i = 0; i < 8; ++i)
                EXPECT_NEAR(q->uv[i], uv[i], 0.0001f) << "texcoord " << i;
        }
    }
}

TEST_F(GmclkDraw, HourglassOverTheSand)
{
    const std::unique_ptr<ClockPictures> pictures(opaque_clock_pictures());
    GMCLK_reset(300);
    draw();
    ASSERT_GE(drawn.quads.size(), 3u);
    EXPECT_EQ(drawn.quads[0].tex, gmclk_sandtop_gfx);
    EXPECT_EQ(drawn.quads[1].tex, gmclk_sandbot_gfx);
    EXPECT_EQ(drawn.quads[2].tex, gmclk_hourglass_gfx);
    const float box[12] = {w - 160, 32, 0, w - 32, 32, 0, w - 32, 288, 0, w - 160, 288, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(drawn.quads[2].v[i], box[i]) << i;
    // Popups and text fade by alpha, so blending must be left on.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(GmclkDraw, TimeTextColourByTimeLeft)
{
    struct Case {
        int units;
        const char* text;
        int green_blue;
    };
    // The colour steps sit just after 50 and 100 units. The value -1 guards the sign: integer
    // division of -1 by 10 gives 0 and would lose the minus.
    const Case cases[] = {
        {-1, "-0.1 sec.", 64}, {0, "0.0 sec.", 64},     {50, "5.0 sec.", 64},
        {51, "5.1 sec.", 160}, {100, "10.0 sec.", 160}, {101, "10.1 sec.", 255},
        {300, "30.0 sec.", 255}, {480, "48.0 sec.", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        GMCLK_reset(0);
        GMCLK_add(c.units);   // a negative start only arises from a cost
        // The positive amounts also spawn a popup, whose text would break the count of one print
        // below.
        for (GmclkPopup& p : gmclk_announcement_pool)
            p.life = 0;
        drawn.prints.clear();
        draw();
        ASSERT_EQ(drawn.prints.size(), 1u);
        const TestPrint& p = drawn.prints[0];
        EXPECT_EQ(p.text, c.text);
        EXPECT_FLOAT_EQ(p.x, w - 184);
        EXPECT_FLOAT_EQ(p.y, 290);
        EXPECT_FLOAT_EQ(p.z, -1);
        EXPECT_FLOAT_EQ(p.size, 24);
        EXPECT_FLOAT_EQ(p.spacing, -6);
        EXPECT_NEAR(p.colour[0], 1.0f, 0.002f);
        // The tolerance is smaller than one colour step of 1/255, about 0.0039, so a neighbouring
        // byte value fails.
        EXPECT_NEAR(p.colour[1], c.green_blue / 255.0f, 0.002f);
        EXPECT_NEAR(p.colour[2], c.green_blue / 255.0f, 0.002f);
        EXPECT_NEAR(p.colour[3], 192 / 255.0f, 0.002f);
    }
}

TEST_F(GmclkDraw, PopupSlidesInThenFades)
{
    struct Case {
        int life;
        float dx;   // distance from the right edge
        int alpha;
    };
    // A popup moves 7 units per tick and stops at 200: life 92 is 28 ticks, 196 units; life 91
    // would be 203 and is held at 200. Alpha is four times the life, capped at 255, so fading
    // shows from life 63, where it is 252.
    const Case cases[] = {
        {120, 0, 255}, {119, 7, 255}, {92, 196, 255}, {91, 200, 255},
        {64, 200, 255}, {63, 200, 252}, {1, 200, 4},
    };
    for (int line = 0; line < GMCLK_POPUP_COUNT; ++line) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "line " << line << " life " << c.life);
            GMCLK_reset(300);
            // Writing the record directly puts any line at any age without spawning and ticking up
            // to it.
            gmclk_announcement_pool[line].life = c.life;
            std::strcpy(gmclk_announcement_pool[line].text, "+1.0 sec");
            drawn.prints.clear();
            draw();
            const TestPrint* p = print_at_y(344.0f + 28.0f * static_cast<float>(line));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->text, "+1.0 sec");
            EXPECT_FLOAT_EQ(p->x, w - c.dx);
            EXPECT_FLOAT_EQ(p->size, 28);
            EXPECT_FLOAT_EQ(p->spacing, -8);
            EXPECT_FLOAT_EQ(p->z, -1);
            EXPECT_NEAR(p->colour[3], c.alpha / 255.0f, 0.002f);
            EXPECT_FLOAT_EQ(p->colour[0], 1.0f);
        }
    }
    GMCLK_reset(300);
    drawn.prints.clear();
    draw();
    // The one print left is the time text.
    EXPECT_EQ(drawn.prints.size(), 1u) << "a dead popup is not drawn";
}

TEST_F(GmclkDraw, SpawnedRewardRestsAfter29Ticks)
{
    GMCLK_reset(300);
    GMCLK_add(16);
    const int k = fresh_popup();
    ASSERT_GE(k, 0);
    const float y = 344.0f + 28.0f * static_cast<float>(k);
    draw();
    ASSERT_NE(print_at_y(y), nullptr);
    EXPECT_FLOAT_EQ(print_at_y(y)->x, w);
    ticks(29);
    // print_at_y() returns the first match, so the earlier print at the right edge would be found
    // again if it stayed in the log.
    drawn.prints.clear();
    draw();
    ASSERT_NE(print_at_y(y), nullptr);
    EXPECT_FLOAT_EQ(print_at_y(y)->x, w - 200);
}

// The sand's edges on screen, with plain opaque sand pictures and a clear glass.
TEST_F(GmclkDraw, SandEdgesOnScreen)
{
    TestDir dir;
    TEST_write_file(dir.path + "/top.tga", TEST_solid_tga(4, 4, 255, 0, 0, 255));
    TEST_write_file(dir.path + "/bot.tga", TEST_solid_tga(4, 4, 0, 0, 255, 255));
    // Alpha 0 lets the sand show through the glass, which is drawn over it.
    TEST_write_file(dir.path + "/glass.tga", TEST_solid_tga(4, 4, 0, 0, 0, 0));
    const unsigned int saved[3] = {gmclk_hourglass_gfx, gmclk_sandtop_gfx, gmclk_sandbot_gfx};
    gmclk_sandtop_gfx = COMMON_load_texture((dir.path + "/top.tga").c_str());
    gmclk_sandbot_gfx = COMMON_load_texture((dir.path + "/bot.tga").c_str());
    gmclk_hourglass_gfx = COMMON_load_texture((dir.path + "/glass.tga").c_str());

    GMCLK_reset(300);
    TESTGL_begin_frame();
    draw();
    // The middle column of the box, which spans w - 160 to w - 32.
    const int x = static_cast<int>(w) - 96;
    int first_red = -1, first_blue = -1;
    for (int y = 0; y < 600; ++y) {
        const auto p = TESTGL_pixel(x, y);
        if (first_red < 0 && p[0] > 128 && p[2] < 128)
            first_red = y;
        if (first_blue < 0 && p[2] > 128 && p[0] < 128)
            first_blue = y;
    }
    // Rows are whole pixels while the cuts are 74.5625 and 245.4375, hence the tolerance of one
    // row.
    EXPECT_NEAR(first_red, 74.6, 1.0);
    EXPECT_NEAR(first_blue, 245.4, 1.0);
    // Nothing of the sand outside the box.
    EXPECT_EQ(TESTGL_pixel(x, 289)[2], 0);
    // Row 200 lies in the red part, between the two cuts. Columns just outside the left and right
    // edges must stay black, and one just inside must be red.
    EXPECT_EQ(TESTGL_pixel(static_cast<int>(w) - 162, 200)[0], 0);
    EXPECT_EQ(TESTGL_pixel(static_cast<int>(w) - 30, 200)[0], 0);
    EXPECT_GT(TESTGL_pixel(static_cast<int>(w) - 159, 200)[0], 128);

    // Unload comes before the handles are restored, so that it acts on this test's pictures and
    // not on the set the suite shares.
    GMCLK_unload();
    gmclk_hourglass_gfx = saved[0];
    gmclk_sandtop_gfx = saved[1];
    gmclk_sandbot_gfx = saved[2];
}

namespace {

// One quad of the clock's drawing by hand, straight through OpenGL: the rectangle x1..x2,
// y1..y2 over texels u0..u1, v0..v1 of `tex`, sampled texel by texel.
void draw_clock_quad_plain(unsigned int tex, float x1, float y1, float x2, float y2, float u0, float v0, float u1,
                           float v1)
{
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
    const float verts[] = {x1, y1, 0, x2, y1, 0, x2, y2, 0, x1, y2, 0};
    const float uvs[] = {u0, v0, u1, v0, u1, v1, u0, v1};
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    __real_glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

} // namespace

// Pictures laid texel to pixel with clear margins (the sand of the upper bulb in columns 24 to
// 103 and rows 27 to 227, the lower bulb's in rows 150 to 239, the glass in columns 3 to 124
// and rows 1 to 254): each quad is cut back to its picture's texels that are not clear, the
// sand's cut line kept where it lies below the margin, and the lower sand a quad of no height
// when its cut line lies below all of it. The box's pixels are those of the whole quads drawn by
// hand as the clock always drew them.
TEST_F(GmclkDraw, SandAndGlassLeaveOutTheirClearMargins)
{
    const std::string top = TEST_margined_tga(128, 256, 24, 27, 104, 228);
    const std::string bottom = TEST_margined_tga(128, 256, 24, 150, 104, 240);
    const std::string glass = TEST_margined_tga(128, 256, 3, 1, 125, 255);
    const ClockPictures pictures(glass, top, bottom);
    // Second copies for the drawing by hand, whose filters it sets itself.
    const std::string& d = pictures.dir.path;
    const unsigned int plain_top = COMMON_load_texture((d + "/top.tga").c_str());
    const unsigned int plain_bottom = COMMON_load_texture((d + "/bot.tga").c_str());
    const unsigned int plain_glass = COMMON_load_texture((d + "/glass.tga").c_str());
    const float left = w - 160;
    ASSERT_EQ(left, std::floor(left));   // the test window's box lies on whole pixels
    struct Case {
        int units;
        float upper_cut, lower_cut;   // the worked sand levels
        float upper_top, upper_t, lower_top, lower_t;
    };
    const Case cases[] = {
        {480, 32.0f, 288.0f, 59.0f, 27.0f / 256, 272.0f, 240.0f / 256},   // none of the lower left
        {300, 74.5625f, 245.4375f, 74.5625f, (74.5625f - 32) / 256, 245.4375f, (245.4375f - 32) / 256},
        {0, 145.5f, 174.5f, 145.5f, (145.5f - 32) / 256, 182.0f, 150.0f / 256},
        {100, 121.85f, 198.15f, 121.85f, (121.85f - 32) / 256, 198.15f, (198.15f - 32) / 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        GMCLK_reset(c.units);
        drawn.quads.clear();
        TESTGL_begin_frame();
        draw();
        glDisable(GL_BLEND);
        const std::vector<std::uint8_t> game = TESTGL_block(static_cast<int>(left), 32, 128, 256);
        const TestQuad* upper = quad_of(gmclk_sandtop_gfx);
        const TestQuad* lower = quad_of(gmclk_sandbot_gfx);
        const TestQuad* hourglass = quad_of(gmclk_hourglass_gfx);
        ASSERT_NE(upper, nullptr);
        ASSERT_NE(hourglass, nullptr);
        const float upper_want[12] = {left + 24, c.upper_top, 0, left + 104, c.upper_top, 0,
                                      left + 24, 260,         0, left + 104, 260,         0};
        const float upper_uv[8] = {24.0f / 128, c.upper_t,    104.0f / 128, c.upper_t,
                                   24.0f / 128, 228.0f / 256, 104.0f / 128, 228.0f / 256};
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(upper->v[i], upper_want[i], 0.01f) << "upper vertex value " << i;
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(upper->uv[i], upper_uv[i], 0.0001f) << "upper texcoord " << i;
        ASSERT_NE(lower, nullptr);
        EXPECT_NEAR(lower->v[1], c.lower_top, 0.01f);
        EXPECT_NEAR(lower->v[7], 272.0f, 0.01f);
        EXPECT_NEAR(lower->uv[1], c.lower_t, 0.0001f);
        const float glass_want[12] = {left + 3, 33, 0, left + 125, 33, 0, left + 125, 287, 0, left + 3, 287, 0};
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(hourglass->v[i], glass_want[i], 0.01f) << "glass vertex value " << i;

        // The whole quads, as the clock always drew them.
        TESTGL_begin_frame();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        glDisableClientState(GL_COLOR_ARRAY);
        draw_clock_quad_plain(plain_top, left, c.upper_cut, left + 128, 288, 0, (c.upper_cut - 32) / 256, 1, 1);
        draw_clock_quad_plain(plain_bottom, left, c.lower_cut, left + 128, 288, 0, (c.lower_cut - 32) / 256, 1, 1);
        draw_clock_quad_plain(plain_glass, left, 32, left + 128, 288, 0, 0, 1, 1);
        glDisable(GL_BLEND);
        const std::vector<std::uint8_t> plain = TESTGL_block(static_cast<int>(left), 32, 128, 256);
        size_t differing = 0;
        for (size_t i = 0; i < game.size() && i < plain.size(); ++i)
            differing += game[i] != plain[i];
        EXPECT_EQ(differing, 0u);
    }
    // The loaded pictures really have clear margins that would show: the glass's, drawn by
    // hand without blending, changes the box.
    TESTGL_begin_frame();
    draw_clock_quad_plain(plain_glass, left, 32, left + 128, 288, 0, 0, 1, 1);
    EXPECT_GT(TESTGL_pixel(static_cast<int>(left), 32)[0], 200);   // its magenta margin
    glDeleteTextures(1, &plain_top);
    glDeleteTextures(1, &plain_bottom);
    glDeleteTextures(1, &plain_glass);
}
