// Round end banner: slide-in, arrival burst and chime, fresh clicks, the click burst, the
// banner's place and texts, loss for any type but 1, and the reports of missing chimes.
// WRAP: play_sample PARTICLE_spawn glDrawArrays COMMON_glprint
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "common.h"
#include "common_gfx.h"
#include "common_text.h"
#include "gameclock.h"
#include "particles.h"
#include "round_end_anim.h"
#include "testdraw.h"
#include "testgl.h"
#include "testkit.h"

namespace {

// Holds what the sound wrapper below keeps of one play_sample call. The wrapper fills the fields
// by position, so they must stay in the order of that call's arguments.
struct Chime {
    const SAMPLE* smp;
    int vol, pan, freq, loop;
};
// The C wrappers have no fixture to write to, so these logs live at file level and outlast a
// single test. They grow until something clears them.
std::vector<Chime> chimes;
std::vector<TestParticle> particles;
TestDrawLog drawn;

} // namespace

// The linker's wrap option sends calls of play_sample to this name. Taking the type from the real
// function makes the compiler reject the definition below if its signature stops matching.
extern "C" decltype(play_sample) __wrap_play_sample;
// Logs the call and does not pass it on, so a chime counts as played the moment the banner asks
// for it.
extern "C" int __wrap_play_sample(const SAMPLE* smp, int vol, int pan, int freq, int loop)
{
    chimes.push_back({smp, vol, pan, freq, loop});
    return 0;
}

extern "C" decltype(PARTICLE_spawn) __wrap_PARTICLE_spawn;
// Ends the call here as well: a particle is logged with the values it was given at birth, and
// nothing moves or ages it before a test looks.
extern "C" void __wrap_PARTICLE_spawn(float x, float y, float dx, float dy, int kind, int life, int frame)
{
    particles.push_back({x, y, dx, dy, kind, life, frame});
}

// __real_glDrawArrays is the linker's name for the wrapped function. Drawing has to be handed on,
// unlike sound and particles, because the pixel tests read back what reached the frame.
extern "C" decltype(glDrawArrays) __real_glDrawArrays, __wrap_glDrawArrays;
extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    TESTDRAW_draw_arrays(drawn, __real_glDrawArrays, mode, first, count);
}

extern "C" decltype(COMMON_glprint) __real_COMMON_glprint, __wrap_COMMON_glprint;
// Prints are logged apart from quads: the tests expect exactly one quad, the banner, in frames
// that also hold two or three texts.
extern "C" void __wrap_COMMON_glprint(unsigned int font, float x, float y, float z, float size,
                                      float spacing, const char* text)
{
    TESTDRAW_glprint(drawn, __real_COMMON_glprint, font, x, y, z, size, spacing, text);
}

namespace {

// Drives the banner through reset, start, tick and paint, with the buttons faked through mouse_b.
// The assets are loaded once for the suite, since the tests differ only in state that SetUp
// restores.
class Rndend : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Textures can only be made with a GL context in place, so this goes before the loading.
        TESTGL_setup();
        RNDEND_load_assets();
    }
    // Every load is paired with an unload: the load test below loads again in the same process.
    static void TearDownTestSuite() { RNDEND_unload_assets(); }
    // Several tests call this again inside a loop to begin each case afresh, so it must work
    // however often it runs. The logs are cleared after the idle tick, which drops anything that
    // tick recorded.
    void SetUp() override
    {
        RNDEND_reset();
        left_count = right_count = 0;
        tick(0);   // idle: must not matter
        chimes.clear();
        particles.clear();
        drawn.quads.clear();
        drawn.prints.clear();
        // The state the cursor effects leave, which the banner follows in a frame.
        glEnable(GL_TEXTURE_2D);
        glDisableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        TESTGL_begin_frame();
    }
    // The last tick may have left a button down in this global, which the next test would inherit.
    void TearDown() override { mouse_b = 0; }
    // One tick with these buttons held, counted as the gameplay screen counts them and
    // handed to the banner as it does.
    static void tick(int buttons)
    {
        // Must come before the counting, which is given no buttons and so takes them from the
        // global.
        mouse_b = buttons;
        COMMON_count_presses(&left_count, &right_count);
        // The two buttons are judged apart, so a fresh right press counts even while the left one
        // stays held.
        RNDEND_tick(COMMON_fresh_press(left_count) || COMMON_fresh_press(right_count));
    }
    // The buttons stay the same throughout, so ticks(n, 1) is one press held for n ticks, not n
    // presses.
    static void ticks(int n, int buttons = 0)
    {
        for (int i = 0; i < n; ++i)
            tick(buttons);
    }
    // Static because tick is; they therefore outlive a test, and SetUp has to zero them.
    static inline int left_count = 0, right_count = 0;
    // Leaves just the latest frame in the draw log: older entries go first, and recording is on
    // only around the banner's own paint.
    void paint()
    {
        drawn.quads.clear();
        drawn.prints.clear();
        drawn.recording = true;
        RNDEND_paint();
        drawn.recording = false;
    }
    const float w = common_effective_display_width;
};

} // namespace

// The left button is down for 100 ticks without a start. State 0 must ignore both, so the tick
// count stays 0 instead of reaching 100.
TEST_F(Rndend, IdleBannerDoesNothing)
{
    ticks(100, 1);
    EXPECT_EQ(rndend_tick_count, 0);
    EXPECT_EQ(rndend_state, 0);
    EXPECT_EQ(RNDEND_done, 0);
    EXPECT_TRUE(chimes.empty());
    EXPECT_TRUE(particles.empty());
    paint();
    EXPECT_TRUE(drawn.quads.empty());
    EXPECT_TRUE(drawn.prints.empty());
}

// Steps up to the edge and then over it: after 40 ticks the banner is still in state 1 with
// nothing fired, and the 41st moves it to state 2 and fires once. The 200 ticks that follow must
// add nothing, not even to the count.
TEST_F(Rndend, ArrivalBurstAndChimeOncePerStart)
{
    struct Case {
        int type;
        bool won;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{0, false}, Case{7, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.type);
        SetUp();
        RNDEND_start(c.type);
        EXPECT_EQ(rndend_state, 1);
        ticks(40);
        EXPECT_EQ(rndend_tick_count, 40);
        EXPECT_EQ(rndend_state, 1);
        EXPECT_TRUE(particles.empty());
        EXPECT_TRUE(chimes.empty());
        ticks(1);
        EXPECT_EQ(rndend_tick_count, 41);
        EXPECT_EQ(rndend_state, 2);
        ASSERT_EQ(chimes.size(), 1u);
        EXPECT_EQ(chimes[0].smp, c.won ? rndend_win_chime : rndend_loss_chime);
        EXPECT_EQ(chimes[0].vol, 255);
        EXPECT_EQ(chimes[0].pan, 128);
        EXPECT_EQ(chimes[0].freq, 1000);
        EXPECT_EQ(chimes[0].loop, 0);
        // A win fires 200 pairs of heart and spark, a loss 100 single sparks.
        ASSERT_EQ(particles.size(), c.won ? 400u : 100u);
        const float half = c.won ? 256.0f : 128.0f;
        for (size_t i = 0; i < particles.size(); ++i) {
            const TestParticle& p = particles[i];
            const bool heart = c.won && i % 2 == 0;   // the win fires heart, spark, heart, ...
            EXPECT_EQ(p.kind, heart ? PARTICLE_HEART : PARTICLE_SPARK) << i;
            EXPECT_FLOAT_EQ(p.y, 300);
            // The left end is included and the right end is not, as a remainder is added to the
            // left edge. At width 800 a win gives x from 144 to 655, a loss from 272 to 527.
            EXPECT_GE(p.x, w / 2 - half);
            EXPECT_LT(p.x, w / 2 + half);
            if (heart) {
                EXPECT_GE(p.life, 191);
                EXPECT_LE(p.life, 254);
            } else {
                EXPECT_GE(p.life, 223);
                EXPECT_LE(p.life, 254);
                // The frame of a heart is random, so it is left to the seeded test below; a spark
                // has a fixed one.
                EXPECT_EQ(p.frame, c.won ? 5 : 0);
            }
        }
        ticks(200);
        EXPECT_EQ(chimes.size(), 1u);
        EXPECT_EQ(particles.size(), c.won ? 400u : 100u);
        EXPECT_EQ(rndend_tick_count, 41);
    }
    // Were the two pointers equal, the chime check above would pass whichever of them was played.
    ASSERT_NE(rndend_win_chime, rndend_loss_chime);
}

// The random numbers of a burst are drawn in a fixed order, so one seed gives one exact burst.
TEST_F(Rndend, ArrivalBurstsExactly)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        SetUp();
        RNDEND_start(type);
        ticks(40);
        // Seeding after the 40 ticks keeps numbers drawn during the slide out of the sequence. The
        // expected burst is built from it first, then the same seed is set again just before the
        // tick that fires the real one.
        std::srand(7);
        std::vector<TestParticle> want;
        // Draws one number and makes it a speed of -13 to 13 steps times the scale, so 0.4 gives
        // -5.2 to 5.2.
        auto vel = [](double scale) { return static_cast<float>((std::rand() % 27 - 13) * scale); };
        if (type == 1) {
            for (int i = 0; i < 200; ++i) {
                // The draws must follow the banner's own order: x, dx, dy, life and frame for the
                // heart, then x, dx, dy and life for the spark, nine numbers a pair. Swapping two
                // of them would change what comes after as well.
                const float hx = w / 2 - 256 + static_cast<float>(std::rand() % 512);
                const float hdx = vel(0.4), hdy = vel(0.4);
                const int hl = 191 + std::rand() % 64, hf = std::rand() % 6;
                want.push_back({hx, 300, hdx, hdy, PARTICLE_HEART, hl, hf});
                const float sx = w / 2 - 256 + static_cast<float>(std::rand() % 512);
                const float sdx = vel(0.5714285714285714), sdy = vel(0.5714285714285714);
                want.push_back({sx, 300, sdx, sdy, PARTICLE_SPARK, 223 + std::rand() % 32, 5});
            }
        } else {
            for (int i = 0; i < 100; ++i) {
                const float sx = w / 2 - 128 + static_cast<float>(std::rand() % 256);
                // A loss scales the directions differently: at most about 6.67 sideways and 5.78
                // up or down.
                const float sdx = vel(0.5128205128205129), sdy = vel(0.4444444444444444);
                want.push_back({sx, 300, sdx, sdy, PARTICLE_SPARK, 223 + std::rand() % 32, 0});
            }
        }
        std::srand(7);
        ticks(1);
        ASSERT_EQ(particles.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(particles[i].x, want[i].x);
            EXPECT_NEAR(particles[i].dx, want[i].dx, 1e-5);
            EXPECT_NEAR(particles[i].dy, want[i].dy, 1e-5);
            EXPECT_EQ(particles[i].kind, want[i].kind);
            EXPECT_EQ(particles[i].life, want[i].life);
            EXPECT_EQ(particles[i].frame, want[i].frame);
        }
    }
}

// Plays 120 ticks of scripted buttons per case and notes the first tick at which RNDEND_done is
// set. A press counts if it goes down after tick 41; one that began earlier is stale until the
// button is let go.
TEST_F(Rndend, OnlyAFreshPressAfterArrivalDismisses)
{
    // Buttons per tick, counting ticks from 1 after the start; tick 41 is the arrival.
    struct Case {
        const char* what;
        // Gives the mouse_b value for a tick: 1 is left, 2 is right, 3 is both.
        int (*buttons)(int tick);
        int done_at;   // 0: never within 120 ticks
    };
    // In the case ending at 62 the button is up for tick 61 alone, which is enough to make the
    // next press fresh. In the one ending at 44 the press on tick 41 is lost to the arrival, and
    // the second press dismisses.
    const Case cases[] = {
        {"left press after arrival", [](int t) { return t == 45 ? 1 : 0; }, 45},
        {"right press after arrival", [](int t) { return t >= 50 ? 2 : 0; }, 50},
        {"both at once", [](int t) { return t >= 42 ? 3 : 0; }, 42},
        {"held from the start", [](int) { return 1; }, 0},
        {"held, released, pressed", [](int t) { return (t <= 60 || t >= 62) ? 1 : 0; }, 62},
        {"press during the slide", [](int t) { return (t >= 10 && t <= 20) ? 2 : 0; }, 0},
        {"press on the arrival tick, held", [](int t) { return t >= 41 ? 1 : 0; }, 0},
        {"press on the arrival tick, again later", [](int t) { return (t == 41 || t == 44) ? 1 : 0; }, 44},
        {"left held, right fresh", [](int t) { return 1 | (t >= 70 ? 2 : 0); }, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        RNDEND_start(1);
        int done_at = 0;
        size_t burst_at_done = 0;
        for (int t = 1; t <= 120; ++t) {
            tick(c.buttons(t));
            // RNDEND_done stays set, so without the test on done_at later ticks would overwrite
            // the first one. The particle count is taken here to compare with the count after 120
            // ticks: 400 + 80 both times.
            if (RNDEND_done != 0 && done_at == 0) {
                done_at = t;
                burst_at_done = particles.size();
            }
        }
        EXPECT_EQ(done_at, c.done_at);
        if (c.done_at == 0) {
            EXPECT_EQ(particles.size(), 400u) << "the arrival burst only";
            continue;
        }
        EXPECT_EQ(burst_at_done, 480u) << "arrival burst and one click burst";
        EXPECT_EQ(particles.size(), 480u) << "later presses fire nothing more";
        EXPECT_EQ(RNDEND_done, -1);
    }
}

TEST_F(Rndend, ClickBurstSpreadsOverTheBanner)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        SetUp();
        RNDEND_start(type);
        ticks(41);
        // Drops the arrival burst, so that what is left after the press is the click burst alone.
        particles.clear();
        ticks(1, 1);
        ASSERT_EQ(RNDEND_done, -1);
        ASSERT_EQ(particles.size(), 80u);
        const float half = type == 1 ? 256.0f : 128.0f;
        for (const TestParticle& p : particles) {
            EXPECT_EQ(p.kind, PARTICLE_SPARK);
            EXPECT_EQ(p.frame, 5);
            EXPECT_FLOAT_EQ(p.y, 300);
            EXPECT_GE(p.x, w / 2 - half);
            EXPECT_LT(p.x, w / 2 + half);
            EXPECT_GE(p.life, 223);
            EXPECT_LE(p.life, 254);
            // The fastest spark has 13 steps: 5.2 sideways and about 4.73 up or down. The small
            // extra allows for rounding.
            EXPECT_LE(std::fabs(p.dx), 13 * 0.4f + 1e-4f);
            EXPECT_LE(std::fabs(p.dy), 13 * 0.36363637f + 1e-4f);
        }
    }
}

// The banner moves evenly, by (size + width) / 80 a tick. At width 800 a win moves 16.4: its
// centre is at -256 to begin with, at 72 after 20 ticks, at 400 after 40, and rests at 416.4 after
// the 41st.
TEST_F(Rndend, BannerSlidesInAndRestsRightOfCentre)
{
    struct Case {
        int type, ticks;
        float cx;   // banner centre
    };
    const float wn = w;
    const Case cases[] = {
        {1, 0, -256},                               // right edge at 0
        {1, 20, (wn - (512 + wn) * 0.5f) / 2},
        {1, 40, wn / 2},
        {1, 41, wn / 2 + (512 + wn) / 80},          // 16.4 at 800
        {1, 100, wn / 2 + (512 + wn) / 80},
        {2, 0, -128},
        {2, 41, wn / 2 + (256 + wn) / 80},          // 13.2 at 800
        {5, 41, wn / 2 + (256 + wn) / 80},          // any type but 1 is a loss
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " ticks " << c.ticks);
        SetUp();
        RNDEND_start(c.type);
        ticks(c.ticks);
        paint();
        ASSERT_EQ(drawn.quads.size(), 1u);
        const TestQuad& q = drawn.quads[0];
        const float s = c.type == 1 ? 512.0f : 256.0f;
        EXPECT_EQ(q.tex, c.type == 1 ? rndend_win_gfx : rndend_loss_gfx);
        EXPECT_EQ(q.mode, static_cast<GLenum>(GL_TRIANGLE_FAN));
        const float l = c.cx - s / 2, r = c.cx + s / 2;
        // Four corners as x, y, z, clockwise from the top left. The banner is 128 high around y =
        // 300, the height at which the bursts begin.
        const float want[12] = {l, 236, 0, r, 236, 0, r, 364, 0, l, 364, 0};
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(q.v[i], want[i], 0.01f) << "vertex value " << i;
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(q.uv[i], uv[i]);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(q.colour[i], 1);
        // The texts come at T = 40, one tick before the state changes, so the limit here is 40 and
        // not 41.
        EXPECT_EQ(drawn.prints.empty(), c.ticks < 40) << "no text while it slides";
    }
}

// The elapsed time counts tenths of a second, so 453 reads 45.3. A win prints three lines, a loss
// leaves out the clear time.
TEST_F(Rndend, TextsAfterWinAndLoss)
{
    struct Case {
        int type, elapsed;
        const char* clear;   // nullptr after a loss
        const char* left;
    };
    const Case cases[] = {
        {1, 453, "Clear Time: 45.3 sec.", "Left Click To Continue"},
        {1, 0, "Clear Time: 0.0 sec.", "Left Click To Continue"},
        {1, 1234, "Clear Time: 123.4 sec.", "Left Click To Continue"},
        {2, 453, nullptr, "Left Click To Retry"},
        {0, 453, nullptr, "Left Click To Retry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " elapsed " << c.elapsed);
        SetUp();
        gmclk_time_elapsed = c.elapsed;
        RNDEND_start(c.type);
        ticks(41);
        paint();
        ASSERT_EQ(drawn.prints.size(), c.clear ? 3u : 2u);
        size_t i = 0;
        if (c.clear) {
            const TestPrint& p = drawn.prints[i++];
            EXPECT_EQ(p.text, c.clear);
            // One character takes 20: size 28 with spacing -8. A text of 22 characters is thus 440
            // wide and starts at 180 on a width of 800.
            EXPECT_FLOAT_EQ(p.x, (w - 20.0f * static_cast<float>(p.text.size())) / 2);
            EXPECT_FLOAT_EQ(p.y, 392);
            EXPECT_FLOAT_EQ(p.colour[3], 1);
        }
        const TestPrint& l = drawn.prints[i++];
        EXPECT_EQ(l.text, c.left);
        EXPECT_FLOAT_EQ(l.x, (w - 20.0f * static_cast<float>(l.text.size())) / 2);
        EXPECT_FLOAT_EQ(l.y, 427);
        const TestPrint& r = drawn.prints[i++];
        EXPECT_EQ(r.text, "Right Click To Return To The Menu");
        EXPECT_FLOAT_EQ(r.x, (w - 660) / 2);
        EXPECT_FLOAT_EQ(r.y, 455);
        for (const TestPrint& p : drawn.prints) {
            EXPECT_FLOAT_EQ(p.z, 3);
            EXPECT_FLOAT_EQ(p.size, 28);
            EXPECT_FLOAT_EQ(p.spacing, -8);
        }
        // The reset put the pulse timer at 0, and (sin(0) + 1) / 2 is 0.5. The clear time does not
        // pulse and stays opaque.
        EXPECT_NEAR(l.colour[3], 0.5f, 1e-6) << "the prompts start half faded";
        EXPECT_NEAR(r.colour[3], 0.5f, 1e-6);
    }
    gmclk_time_elapsed = 0;
}

// Pins the centring with plain numbers, 21 characters by 20, where the test above takes the length
// from the text that was printed.
TEST_F(Rndend, ClearTimeOf45Point3IsCentred)
{
    gmclk_time_elapsed = 453;
    RNDEND_start(1);
    ticks(41);
    paint();
    ASSERT_FALSE(drawn.prints.empty());
    EXPECT_EQ(drawn.prints[0].text.size(), 21u);
    EXPECT_FLOAT_EQ(drawn.prints[0].x, (w - 420) / 2);
    gmclk_time_elapsed = 0;
}

// The timer counts frames that show the prompts, not ticks: 39 paints during the slide leave it at
// 0, the one at T = 40 makes it 1, and 299 more bring it to 300. A pulse lasts about 259 frames,
// so the loop covers more than one.
TEST_F(Rndend, PromptsPulseByFramesDrawnWithText)
{
    RNDEND_start(2);
    for (int i = 0; i < 40; ++i) {   // painting while it slides does not count
        ticks(1);
        paint();
    }
    EXPECT_EQ(fade_anim_timer, 1) << "the frame at T = 40 already shows the prompts";
    ticks(1);
    for (int f = 1; f < 300; ++f) {
        paint();
        const float want = (std::sin(static_cast<float>(f) * 0.024271844f) + 1.0f) / 2.0f;
        ASSERT_EQ(drawn.prints.size(), 2u);
        EXPECT_NEAR(drawn.prints[0].colour[3], want, 1e-5) << f;
    }
    EXPECT_EQ(fade_anim_timer, 300);
}

// The right press on tick 42 dismisses the banner, and neither later ticks nor later paints may
// bring it back before a reset.
TEST_F(Rndend, NothingDrawnAfterTheClickUntilReset)
{
    RNDEND_start(1);
    ticks(41);
    ticks(1, 2);
    ASSERT_EQ(RNDEND_done, -1);
    for (int i = 0; i < 3; ++i) {
        ticks(1);
        paint();
        EXPECT_TRUE(drawn.quads.empty());
        EXPECT_TRUE(drawn.prints.empty());
    }
    RNDEND_reset();
    EXPECT_EQ(rndend_state, 0);
    EXPECT_EQ(RNDEND_done, 0);
    EXPECT_EQ(rndend_tick_count, 0);
    EXPECT_EQ(fade_anim_timer, 0);
    // A new round's banner starts from the left again.
    RNDEND_start(1);
    paint();
    ASSERT_EQ(drawn.quads.size(), 1u);
    // This is the x of the top right corner; at 0 the whole banner lies left of the screen.
    EXPECT_FLOAT_EQ(drawn.quads[0].v[3], 0);
}

namespace {

// The win banner as a plain opaque red picture, for as long as this lives.
struct RedWinBanner {
    TestDir dir;
    // Initialised before the constructor body runs, so it still gets the real texture.
    unsigned int saved = rndend_win_gfx;
    RedWinBanner()
    {
        TEST_write_file(dir.path + "/win.tga", TEST_solid_tga(4, 4, 255, 0, 0, 255));
        rndend_win_gfx = COMMON_load_texture((dir.path + "/win.tga").c_str());
    }
    // Runs even when a failed ASSERT ends the test early, so the suite's unload finds the real
    // texture again.
    ~RedWinBanner()
    {
        glDeleteTextures(1, &rndend_win_gfx);
        rndend_win_gfx = saved;
    }
    // A copy would delete the same texture a second time.
    RedWinBanner(const RedWinBanner&) = delete;
    RedWinBanner& operator=(const RedWinBanner&) = delete;
};

} // namespace

// Where the resting win banner sits on screen, with a plain opaque picture.
TEST_F(Rndend, WinBannerRestsRightOfCentreOnScreen)
{
    const RedWinBanner banner;
    RNDEND_start(1);
    ticks(41);
    TESTGL_begin_frame();
    RNDEND_paint();
    int first = -1, last = -1, top = -1, bottom = -1;
    // Row 300 is halfway down the banner, and the centre column lies inside it too: at width 800
    // it spans 160.4 to 672.4.
    for (int x = 0; x < static_cast<int>(w); ++x) {
        const auto p = TESTGL_pixel(x, 300);
        // The limit on green keeps white pixels from passing as red.
        if (p[0] > 128 && p[1] < 64) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    for (int y = 0; y < 600; ++y) {
        const auto p = TESTGL_pixel(static_cast<int>(w / 2), y);
        if (p[0] > 128 && p[1] < 64) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    ASSERT_GE(first, 0);
    // last is a pixel index, so the right edge is last + 1. The 16.4 is (512 + 800) / 80 and
    // belongs to a width of 800.
    EXPECT_NEAR((first + last + 1) / 2.0, w / 2 + 16.4, 1.0);
    EXPECT_NEAR(last + 1 - first, 512, 1);
    EXPECT_EQ(top, 236);
    // The lower edge is at 364, so the last row covered is 363.
    EXPECT_EQ(bottom, 363);
}

// The banner sets what it draws with itself: after a step that left texturing off and a
// black colour array on, it shows as ever.
TEST_F(Rndend, PaintsWhateverTheStepBeforeLeft)
{
    const RedWinBanner banner;
    RNDEND_start(1);
    ticks(41);
    TESTGL_begin_frame();
    TESTGL_leave_hostile_state();
    RNDEND_paint();
    // A black colour array still in use would darken this pixel, and without texturing the red of
    // the picture would be missing.
    const auto p = TESTGL_pixel(static_cast<int>(w / 2), 300);
    EXPECT_GT(p[0], 128);
    EXPECT_LT(p[1], 64);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

// Stands outside the fixture because it does its own loading, from a directory into which no
// chimes were written.
TEST(RndendLoad, MissingChimesAreReportedAndSilenced)
{
    TESTGL_setup();
    TestDir dir;
    std::string err;
    ASSERT_NO_FATAL_FAILURE(TEST_capture_stderr_in(dir.path, RNDEND_load_assets, &err));

    // Searching for a part leaves room for other messages. The text names the place that reports,
    // so moving that call in the source means changing it here too.
    EXPECT_NE(err.find("\n\033[31msrc/round_end_anim, RNDEND_load_assets(), line 68\033[0m: "
                       "missing sound: ./snd/win.wav"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("\n\033[31msrc/round_end_anim, RNDEND_load_assets(), line 76\033[0m: "
                       "missing sound: ./snd/loss.wav"),
              std::string::npos)
        << err;
    ASSERT_NE(rndend_win_chime, nullptr);
    ASSERT_NE(rndend_loss_chime, nullptr);
    // The placeholder plays where the chime would.
    chimes.clear();
    mouse_b = 0;
    RNDEND_start(2);
    // The 41st tick is the arrival, which hands the placeholder to play_sample like a loaded
    // chime.
    for (int i = 0; i < 41; ++i)
        RNDEND_tick(false);
    ASSERT_EQ(chimes.size(), 1u);
    EXPECT_EQ(chimes[0].smp, rndend_loss_chime);
    RNDEND_unload_assets();
    RNDEND_reset();
}
