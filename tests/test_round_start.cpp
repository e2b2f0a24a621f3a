// Round start countdown: its timeline, chimes, heart burst, drop and fade, words, and the
// reports of missing chimes.
// WRAP: play_sample PARTICLE_spawn glDrawArrays COMMON_glprint
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "common_gfx.h"
#include "common_text.h"
#include "particles.h"
#include "round_start_anim.h"
#include "testdraw.h"
#include "testgl.h"
#include "testkit.h"

namespace {

// One logged play_sample call with the tick count in front, which lets a test say when in the
// countdown a chime came. The wrapper fills it by position.
struct Chime {
    int at;   // T when it played
    const SAMPLE* smp;
    int vol, pan, freq, loop;
};
std::vector<Chime> chimes;
std::vector<TestParticle> particles;
TestDrawLog drawn;

} // namespace

extern "C" decltype(play_sample) __wrap_play_sample;
extern "C" int __wrap_play_sample(const SAMPLE* smp, int vol, int pan, int freq, int loop)
{
    // The count is read during the call. A tick plays its chime before it raises the count, so the
    // first one is logged at 0 and not at 1.
    chimes.push_back({rndstrt_tick_count, smp, vol, pan, freq, loop});
    return 0;
}

extern "C" decltype(PARTICLE_spawn) __wrap_PARTICLE_spawn;
// Keeps the hearts as they were spawned and goes no further, so later ticks cannot change what a
// test compares.
extern "C" void __wrap_PARTICLE_spawn(float x, float y, float dx, float dy, int kind, int life, int frame)
{
    particles.push_back({x, y, dx, dy, kind, life, frame});
}

// The real function is needed as well as the log, since some tests look at pixels and not at
// recorded quads.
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

// Runs the countdown by ticks and paints alone; it takes no input and has no start call, so a
// reset is what begins it. Loading happens once for the suite.
class Rndstrt : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TESTGL_setup();
        RNDSTRT_load_assets();
    }
    // Every load is paired with an unload: the load test below loads again in the same process.
    static void TearDownTestSuite() { RNDSTRT_unload_assets(); }
    // The reset puts the countdown back to T = 0, and the logs are emptied because the wrappers
    // share them between tests.
    void SetUp() override
    {
        RNDSTRT_reset();
        chimes.clear();
        particles.clear();
        drawn.quads.clear();
        drawn.prints.clear();
        // The state the cursor effects leave, which the countdown follows in a frame.
        glEnable(GL_TEXTURE_2D);
        glDisableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        TESTGL_begin_frame();
    }
    static void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            RNDSTRT_tick();
    }
    // Records a single frame: what earlier paints logged is dropped, and drawing outside
    // RNDSTRT_paint is not recorded.
    void paint()
    {
        drawn.quads.clear();
        drawn.prints.clear();
        drawn.recording = true;
        RNDSTRT_paint();
        drawn.recording = false;
    }
};

} // namespace

// T counts ticks and P is T modulo 60, so T = 209 gives P = 29. The tick that brings T to 241 also
// sets RNDSTRT_done, and both counters then stand still, which is why 400 ticks end like 241.
TEST_F(Rndstrt, Timeline)
{
    struct Case {
        int after, t, p, done;
    };
    const Case cases[] = {
        {0, 0, 0, 0},       {1, 1, 1, 0},       {59, 59, 59, 0},   {60, 60, 0, 0},    {61, 61, 1, 0},
        {120, 120, 0, 0},   {180, 180, 0, 0},   {209, 209, 29, 0}, {210, 210, 30, 0}, {240, 240, 0, 0},
        {241, 241, 1, -1},  {400, 241, 1, -1},  // finished: further ticks change nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        // The cases share one fixture, so each has to begin from zero; the ticks would add up
        // otherwise.
        RNDSTRT_reset();
        ticks(c.after);
        EXPECT_EQ(rndstrt_tick_count, c.t);
        EXPECT_EQ(rndstrt_curr_anim_pos, c.p);
        EXPECT_EQ(RNDSTRT_done, c.done);
    }
}

// Running 400 ticks goes well past the end at 241, so a fifth chime at T = 240 or a repeat after
// the end would show in the count.
TEST_F(Rndstrt, FourChimesAtTheStartOfEachSecond)
{
    ticks(400);
    ASSERT_EQ(chimes.size(), 4u);
    const int at[] = {0, 60, 120, 180};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chimes[i].at, at[i]);
        // Three ready chimes lead up to one go chime at T = 180.
        EXPECT_EQ(chimes[i].smp, i < 3 ? rndstrt_ready_chime : rndstrt_go_chime);
        EXPECT_EQ(chimes[i].vol, 255);
        EXPECT_EQ(chimes[i].pan, 128);
        EXPECT_EQ(chimes[i].freq, 1000);
        EXPECT_EQ(chimes[i].loop, 0);
    }
    // With equal pointers the check on which chime played would mean nothing.
    ASSERT_NE(rndstrt_ready_chime, rndstrt_go_chime);
    // A reset starts it all again.
    RNDSTRT_reset();
    ticks(241);
    EXPECT_EQ(chimes.size(), 8u);
}

// The 210th tick fires the burst, halfway through the last second, where P is 30. The first 209
// ticks must spawn nothing.
TEST_F(Rndstrt, OneBurstOf32HeartsAtT210)
{
    ticks(209);
    EXPECT_TRUE(particles.empty());
    // Set after the 209 ticks, so that earlier draws cannot shift the sequence. The same seed is
    // set again before the tick that fires.
    std::srand(99);
    std::vector<TestParticle> want;
    const float half_w = common_effective_display_width / 2.0f;
    for (int i = 0; i < 32; ++i) {
        // Five numbers are drawn per heart in the banner's order: x, dx, dy, life, frame. At width
        // 800, x runs from 208 to 591, and the speeds reach 13 * 0.4 = 5.2 either way.
        const int rx = std::rand() % 384, rdx = std::rand() % 27 - 13, rdy = std::rand() % 27 - 13;
        const int life = 191 + std::rand() % 64, frame = std::rand() % 6;
        want.push_back({half_w - 192 + rx, 300, rdx * 0.4f, rdy * 0.4f, PARTICLE_HEART, life, frame});
    }
    std::srand(99);
    ticks(1);
    ASSERT_EQ(particles.size(), 32u);
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(particles[i].x, want[i].x);
        EXPECT_FLOAT_EQ(particles[i].y, 300);
        EXPECT_NEAR(particles[i].dx, want[i].dx, 1e-5);
        EXPECT_NEAR(particles[i].dy, want[i].dy, 1e-5);
        EXPECT_EQ(particles[i].kind, PARTICLE_HEART);
        EXPECT_EQ(particles[i].life, want[i].life);
        EXPECT_EQ(particles[i].frame, want[i].frame);
    }
    ticks(300);
    EXPECT_EQ(particles.size(), 32u) << "exactly one burst per countdown";
}

// Compares a painted frame at chosen ticks with the expected image, height, opacity and words. The
// same curve runs in each second, so later seconds are checked at their edges only.
TEST_F(Rndstrt, DropFadeAndWords)
{
    enum Img { NONE, READY, GO };
    struct Case {
        int after;
        Img img;
        float top, alpha;
        const char* text;   // nullptr: no words
        float text_dx;      // text x - W/2
    };
    // The top edge follows 204 - 300 / P: -96 at P = 1, 54 at 2, 104 at 3. It holds from P = 36
    // on, where 300 / 36 is 8.333.
    const float settled = 204.0f - 8.333333f;
    // Opacity is 1 up to P = 47 and then falls by 1/22 a tick: 21/22 at P = 48 and 10/22 at 59.
    // The image is thus still partly visible on its last frame, and P = 0 draws nothing.
    const Case cases[] = {
        {0, NONE, 0, 0, nullptr, 0},   // P = 0: still wholly above the screen
        {1, READY, -96, 1, "Three...", -96},
        {2, READY, 54, 1, "Three...", -96},
        {3, READY, 104, 1, "Three...", -96},
        {4, READY, 129, 1, "Three...", -96},
        {5, READY, 144, 1, "Three...", -96},
        {35, READY, 204 - 300.0f / 35, 1, "Three...", -96},
        {36, READY, settled, 1, "Three...", -96},
        {37, READY, settled, 1, "Three...", -96},   // settled, not still falling
        {46, READY, settled, 1, "Three...", -96},
        {47, READY, settled, 1, "Three...", -96},
        {48, READY, settled, 1 - 1 / 22.0f, "Three...", -96},
        {59, READY, settled, 1 - 12 / 22.0f, "Three...", -96},
        {60, NONE, 0, 0, nullptr, 0},
        {61, READY, -96, 1, "Two...", -72},
        {119, READY, settled, 1 - 12 / 22.0f, "Two...", -72},
        {121, READY, -96, 1, "One...", -72},
        {179, READY, settled, 1 - 12 / 22.0f, "One...", -72},
        {180, NONE, 0, 0, nullptr, 0},
        {181, GO, -96, 1, nullptr, 0},
        {239, GO, settled, 1 - 12 / 22.0f, nullptr, 0},
        {240, NONE, 0, 0, nullptr, 0},
        {241, NONE, 0, 0, nullptr, 0},   // done
        {300, NONE, 0, 0, nullptr, 0},
    };
    // The width is a global that other tests read too, so it is put back after the loop.
    const float saved_w = common_effective_display_width;
    for (float w : {800.0f, 1066.6666f}) {   // a wide screen keeps it centred
        common_effective_display_width = w;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "W " << w << " after " << c.after);
            RNDSTRT_reset();
            ticks(c.after);
            paint();
            // An empty frame must hold neither image nor words; the remaining checks need a quad
            // to look at.
            if (c.img == NONE) {
                EXPECT_TRUE(drawn.quads.empty());
                EXPECT_TRUE(drawn.prints.empty());
                continue;
            }
            ASSERT_EQ(drawn.quads.size(), 1u);
            const TestQuad& q = drawn.quads[0];
            EXPECT_EQ(q.mode, static_cast<GLenum>(GL_TRIANGLE_FAN));
            EXPECT_EQ(q.tex, c.img == READY ? rndstrt_ready : rndstrt_go);
            // The image is 384 wide and 192 high, centred sideways: at width 800 it spans x from
            // 208 to 592.
            const float l = w / 2 - 192, r = w / 2 + 192, t = c.top, b = c.top + 192;
            const float want[12] = {l, t, 0, r, t, 0, r, b, 0, l, b, 0};
            for (int i = 0; i < 12; ++i)
                EXPECT_NEAR(q.v[i], want[i], 0.001f) << "vertex value " << i;
            const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            for (int i = 0; i < 8; ++i)
                EXPECT_FLOAT_EQ(q.uv[i], uv[i]);
            EXPECT_NEAR(q.colour[3], c.alpha, 1e-6);
            EXPECT_FLOAT_EQ(q.colour[0], 1);
            // The go image comes without words, so a print in that second would be an error.
            if (c.text == nullptr) {
                EXPECT_TRUE(drawn.prints.empty());
                continue;
            }
            ASSERT_EQ(drawn.prints.size(), 1u);
            const TestPrint& p = drawn.prints[0];
            EXPECT_EQ(p.text, c.text);
            // The words start 12 to the left of the middle for each character: 8 characters give
            // -96, 6 give -72. They sit 160 below the image's top edge, so they drop along with
            // it, and they share its opacity.
            EXPECT_NEAR(p.x, w / 2 + c.text_dx, 0.001f);
            EXPECT_NEAR(p.y, c.top + 160, 0.001f);
            EXPECT_FLOAT_EQ(p.z, 0);
            EXPECT_FLOAT_EQ(p.size, 36);
            EXPECT_FLOAT_EQ(p.spacing, -8);
            EXPECT_NEAR(p.colour[3], c.alpha, 1e-6);
        }
    }
    common_effective_display_width = saved_w;
}

// The image fades through its alpha, which shows only with this blend function. Both are still set
// after the paint, for whatever is drawn next.
TEST_F(Rndstrt, LeavesAlphaBlendingOn)
{
    ticks(1);
    paint();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

// Where the image lands on screen, with a plain opaque picture.
TEST_F(Rndstrt, ImageEdgesOnScreen)
{
    TestDir dir;
    TEST_write_file(dir.path + "/ready.tga", TEST_solid_tga(4, 4, 255, 0, 0, 255));
    // The loaded texture is kept aside while the red one takes its place, and goes back at the end
    // so that the suite's unload frees the right one.
    const unsigned int saved = rndstrt_ready;
    rndstrt_ready = COMMON_load_texture((dir.path + "/ready.tga").c_str());
    const int cx = static_cast<int>(common_effective_display_width / 2);
    const int column = cx + 170;   // right of the words, inside the image

    // Finds the first and last red row in the column, or leaves both at -1 if there is none. The
    // limit on green keeps white from counting as red.
    auto red_rows = [&](int& first, int& last) {
        first = last = -1;
        for (int y = 0; y < 600; ++y) {
            const auto p = TESTGL_pixel(column, y);
            if (p[0] > 128 && p[1] < 64) {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
    };
    int first = 0, last = 0;
    ticks(1);
    TESTGL_begin_frame();
    RNDSTRT_paint();
    red_rows(first, last);
    // The image reaches from -96 to 96 here, so its upper half is cut off and red begins at row 0.
    // The top edge is worked out from the last red row instead: 95 + 1 - 192 is -96.
    EXPECT_EQ(first, 0);
    EXPECT_NEAR(last + 1 - 192, -96, 1.0) << "top edge on the first painted frame";
    // Row 50 is inside the visible half. The image's sides are at cx - 192 and cx + 192, so the
    // first probe lies just within and the next two just outside.
    EXPECT_GT(TESTGL_pixel(cx - 191, 50)[0], 128);
    EXPECT_EQ(TESTGL_pixel(cx - 194, 50)[0], 0);
    EXPECT_EQ(TESTGL_pixel(cx + 193, 50)[0], 0);

    // Together with the first tick this makes T = 41: past P = 36, where the drop ends, and before
    // P = 48, where the fade begins.
    ticks(40);
    TESTGL_begin_frame();
    RNDSTRT_paint();
    red_rows(first, last);
    EXPECT_NEAR(first, 195.67, 1.0) << "top edge once settled";
    // The last red row is an index, so one is added to get the lower edge, 195.67 + 192.
    EXPECT_NEAR(last + 1, 387.67, 1.0);

    glDeleteTextures(1, &rndstrt_ready);
    rndstrt_ready = saved;
}

// The countdown follows the cursor effects, but sets what it draws with itself: after a step
// that left texturing off and a black colour array on, the image shows as ever.
TEST_F(Rndstrt, PaintsWhateverTheStepBeforeLeft)
{
    TestDir dir;
    TEST_write_file(dir.path + "/ready.tga", TEST_solid_tga(4, 4, 255, 0, 0, 255));
    const unsigned int saved = rndstrt_ready;
    rndstrt_ready = COMMON_load_texture((dir.path + "/ready.tga").c_str());
    ticks(41);   // settled and not yet fading
    TESTGL_begin_frame();
    TESTGL_leave_hostile_state();
    RNDSTRT_paint();
    // Row 300 lies inside the settled image, which covers about 196 to 388. Black from the
    // leftover array or a missing texture would fail the red test.
    const auto p = TESTGL_pixel(static_cast<int>(common_effective_display_width / 2) + 170, 300);
    EXPECT_GT(p[0], 128);
    EXPECT_LT(p[1], 64);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    glDeleteTextures(1, &rndstrt_ready);
    rndstrt_ready = saved;
}

// Does its own loading from a directory into which no chimes were written, so it needs no fixture.
TEST(RndstrtLoad, MissingChimesAreReportedAndSilenced)
{
    TESTGL_setup();
    TestDir dir;
    std::string err;
    ASSERT_NO_FATAL_FAILURE(TEST_capture_stderr_in(dir.path, RNDSTRT_load_assets, &err));

    // The message names the place in the source that reports the missing file, so moving that call
    // means changing the text here. Searching for a part allows other messages around it.
    EXPECT_NE(err.find("\n\033[31msrc/round_start_anim, RNDSTRT_load_assets(), line 54\033[0m: "
                       "missing sound: ./snd/ready.wav"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("\n\033[31msrc/round_start_anim, RNDSTRT_load_assets(), line 62\033[0m: "
                       "missing sound: ./snd/go.wav"),
              std::string::npos)
        << err;
    ASSERT_NE(rndstrt_ready_chime, nullptr);
    ASSERT_NE(rndstrt_go_chime, nullptr);
    // The countdown plays the placeholders where the chimes would be.
    chimes.clear();
    // A whole countdown is run, so that the ready placeholder and the go placeholder both get
    // their turn.
    for (int i = 0; i < 241; ++i)
        RNDSTRT_tick();
    ASSERT_EQ(chimes.size(), 4u);
    EXPECT_EQ(chimes[0].smp, rndstrt_ready_chime);
    EXPECT_EQ(chimes[3].smp, rndstrt_go_chime);
    // Comes after the pointer checks, which need the placeholders still loaded.
    RNDSTRT_unload_assets();
}
