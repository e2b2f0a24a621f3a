// Particles: the probing spawn, ageing and motion, drawing, the bad-kind report, and the
// pools carrying on across a screen change.
// WRAP: COMMON_begin_sprites COMMON_add_sprite
#include <gtest/gtest.h>
#include <GL/gl.h>

#include "common.h"
#include "common_gfx.h"
#include "gameplay.h"
#include "main.h"
#include "mainmenu.h"
#include "particles.h"
#include "testgl.h"
#include "testkit.h"

#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Every sprite the particles draw, with its grey, and how many runs of one picture they came in.
struct Sprite {
    unsigned int tex;
    float x, y, z;
    int w, h;
    int grey;
};
std::vector<Sprite> sprites;
int runs = 0;
unsigned int run_tex = 0;

using Pool = std::array<PARTICLE_REC, PARTICLE_POOL_SIZE>;

Pool& prtcl_pool_of(int kind)
{
    return kind == PARTICLE_HEART ? prtcl_heart_pool
         : kind == PARTICLE_SPARK ? prtcl_spark_pool
                                  : prtcl_confetti_pool;
}

const char* prtcl_name(int kind)
{
    return kind == PARTICLE_HEART ? "heart" : kind == PARTICLE_SPARK ? "spark" : "confetti";
}

int prtcl_alive_count(const Pool& pool)
{
    int n = 0;
    for (const PARTICLE_REC& p : pool)
        n += p.life > 0;
    return n;
}

// The record that holds the only live particle of a pool, or -1.
int prtcl_only_alive(const Pool& pool)
{
    int found = -1;
    for (int i = 0; i < PARTICLE_POOL_SIZE; ++i)
        if (pool[i].life > 0) {
            if (found >= 0)
                return -2;
            found = i;
        }
    return found;
}

// The search start of a kind is private to the module; walk it to `target` the way the game
// would, spawning into an emptied pool and clearing each particle again. Leaves all pools empty.
void prtcl_move_search_to(int kind, int target)
{
    PARTICLE_init();
    Pool& pool = prtcl_pool_of(kind);
    const int before_target = (target + PARTICLE_POOL_SIZE - 1) % PARTICLE_POOL_SIZE;
    for (int i = 0; i <= PARTICLE_POOL_SIZE; ++i) {
        PARTICLE_spawn(0, 0, 0, 0, kind, 1, 0);
        const int r = prtcl_only_alive(pool);
        ASSERT_GE(r, 0);
        pool[r].life = 0;
        if (r == before_target)
            return;
    }
    FAIL() << "search never reached " << target;
}

struct ParticleFixture : ::testing::Test {
    void SetUp() override
    {
        PARTICLE_init();
        sprites.clear();
        runs = 0;
    }
};

} // namespace

extern "C" decltype(COMMON_begin_sprites) __real_COMMON_begin_sprites, __wrap_COMMON_begin_sprites;
extern "C" void __wrap_COMMON_begin_sprites(unsigned int tex)
{
    ++runs;
    run_tex = tex;
    __real_COMMON_begin_sprites(tex);
}

extern "C" decltype(COMMON_add_sprite) __real_COMMON_add_sprite, __wrap_COMMON_add_sprite;
extern "C" void __wrap_COMMON_add_sprite(float x, float y, float z, int w, int h, const float* rgba)
{
    const int grey = static_cast<int>(std::lround(rgba[0] * 255.0f));
    const bool is_grey = rgba[0] == rgba[1] && rgba[1] == rgba[2] && rgba[3] == 1.0f;
    sprites.push_back(Sprite{run_tex, x, y, z, w, h, is_grey ? grey : -1});
    __real_COMMON_add_sprite(x, y, z, w, h, rgba);
}

// A spawn probes 64 records from the kind's search start; a full stretch drops the particle
// but moves the start past it. Each kind has its own start.
TEST_F(ParticleFixture, SpawnProbes64RecordsAndWrapsAt1023)
{
    struct Case {
        int start, busy_first, busy_count;
        int first_record;    // where the first spawn lands, -1 dropped
        int second_record;   // where the spawn after it lands
    };
    const Case cases[] = {
        {10, 10, 64, -1, 74},      // records 10 to 73 busy: dropped, search stored at 74
        {10, 10, 63, 73, 74},      // one free record at the end of the probe
        {1000, 1000, 64, -1, 40},  // the busy stretch wraps past 1023
        {1023, 1023, 1, 0, 1},     // record 1023 busy: record 0 is next
        {1023, 0, 0, 1023, 0},     // a spawn into 1023 moves the search to 0
        {500, 510, 20, 500, 501},  // busy records further on do not matter
    };
    for (int kind : {PARTICLE_HEART, PARTICLE_SPARK, PARTICLE_CONFETTI}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(prtcl_name(kind)) + " from " + std::to_string(c.start) +
                         " busy " + std::to_string(c.busy_count));
            prtcl_move_search_to(kind, c.start);
            Pool& pool = prtcl_pool_of(kind);
            for (int i = 0; i < c.busy_count; ++i)
                pool[(c.busy_first + i) % PARTICLE_POOL_SIZE].life = 100;

            PARTICLE_spawn(11.0f, 12.0f, 0, 0, kind, 50, 3);
            EXPECT_EQ(prtcl_alive_count(pool), c.busy_count + (c.first_record >= 0));
            if (c.first_record >= 0) {
                EXPECT_EQ(pool[c.first_record].life, 50);
                EXPECT_FLOAT_EQ(pool[c.first_record].x, 11.0f);
            }
            PARTICLE_spawn(21.0f, 22.0f, 0, 0, kind, 60, 4);
            EXPECT_EQ(pool[c.second_record].life, 60);
            EXPECT_FLOAT_EQ(pool[c.second_record].x, 21.0f);
            EXPECT_FLOAT_EQ(pool[c.second_record].y, 22.0f);
        }
    }
    PARTICLE_init();
}

TEST_F(ParticleFixture, SpawnFillsTheRecordAndOnlyHeartsAndSparksTakeTheFrame)
{
    for (int kind : {PARTICLE_HEART, PARTICLE_SPARK, PARTICLE_CONFETTI}) {
        SCOPED_TRACE(prtcl_name(kind));
        prtcl_move_search_to(kind, 300);
        Pool& pool = prtcl_pool_of(kind);
        pool[300].frame = 77;
        PARTICLE_spawn(1.5f, 2.5f, -3.0f, 4.0f, kind, 200, 5);
        const PARTICLE_REC& p = pool[300];
        EXPECT_FLOAT_EQ(p.x, 1.5f);
        EXPECT_FLOAT_EQ(p.y, 2.5f);
        EXPECT_FLOAT_EQ(p.dx, -3.0f);
        EXPECT_FLOAT_EQ(p.dy, 4.0f);
        EXPECT_EQ(p.life, 200);
        EXPECT_EQ(p.frame, kind == PARTICLE_CONFETTI ? 77 : 5);
    }
}

TEST_F(ParticleFixture, InvalidKindIsReportedAndChangesNothing)
{
    for (int bad : {0, 4}) {
        SCOPED_TRACE(bad);
        for (int kind : {PARTICLE_HEART, PARTICLE_SPARK, PARTICLE_CONFETTI})
            prtcl_move_search_to(kind, 600 + kind);
        PARTICLE_spawn(5, 5, 0, 0, PARTICLE_HEART, 90, 0);   // heart at 602, search 603
        const Pool hearts = prtcl_heart_pool, sparks = prtcl_spark_pool, confetti = prtcl_confetti_pool;

        const std::string err = TEST_capture_stderr([bad] { PARTICLE_spawn(1, 2, 3, 4, bad, 100, 1); });
        const std::string expected = "\nsrc/particles, PARTICLE_spawn(), line 248: \033[31mcalled with invalid value " +
                                     std::to_string(bad) + " :o( \033[0m";
        EXPECT_EQ(err, expected);
        EXPECT_EQ(std::memcmp(&hearts, &prtcl_heart_pool, sizeof hearts), 0);
        EXPECT_EQ(std::memcmp(&sparks, &prtcl_spark_pool, sizeof sparks), 0);
        EXPECT_EQ(std::memcmp(&confetti, &prtcl_confetti_pool, sizeof confetti), 0);

        // Every search carries on where it would have.
        PARTICLE_spawn(0, 0, 0, 0, PARTICLE_HEART, 10, 0);
        PARTICLE_spawn(0, 0, 0, 0, PARTICLE_SPARK, 10, 0);
        PARTICLE_spawn(0, 0, 0, 0, PARTICLE_CONFETTI, 10, 0);
        EXPECT_EQ(prtcl_heart_pool[603].life, 10);
        EXPECT_EQ(prtcl_spark_pool[603].life, 10);
        EXPECT_EQ(prtcl_confetti_pool[601].life, 10);
    }
}

TEST_F(ParticleFixture, HeartsAndSparksDragConfettiFalls)
{
    struct Case {
        int kind;
        int life_step;
    };
    const Case cases[] = {{PARTICLE_HEART, 2}, {PARTICLE_SPARK, 2}, {PARTICLE_CONFETTI, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(prtcl_name(c.kind));
        PARTICLE_init();
        PARTICLE_spawn(100.0f, 200.0f, 4.0f, -2.0f, c.kind, 250, 0);
        Pool& pool = prtcl_pool_of(c.kind);
        const int r = prtcl_only_alive(pool);
        ASSERT_GE(r, 0);
        float x = 100.0f, y = 200.0f, dx = 4.0f, dy = -2.0f;
        for (int t = 1; t <= 40; ++t) {
            PARTICLE_tick();
            if (c.kind == PARTICLE_CONFETTI) {
                dy += 0.025f;   // gravity, no drag
            } else {
                dx *= 0.9675f;  // drag, no gravity
                dy *= 0.9675f;
            }
            x += dx;
            y += dy;
            ASSERT_EQ(pool[r].life, 250 - c.life_step * t);
            ASSERT_FLOAT_EQ(pool[r].dx, dx) << t;
            ASSERT_FLOAT_EQ(pool[r].dy, dy) << t;
            ASSERT_NEAR(pool[r].x, x, 1e-3) << t;
            ASSERT_NEAR(pool[r].y, y, 1e-3) << t;
        }
        if (c.kind == PARTICLE_CONFETTI) {
            EXPECT_FLOAT_EQ(pool[r].dx, 4.0f);
            EXPECT_NEAR(pool[r].dy, -2.0f + 40 * 0.025f, 1e-4);
        }
    }

    // Over its whole life a drifting particle travels about 29.8 times its start speed.
    PARTICLE_init();
    PARTICLE_spawn(0.0f, 0.0f, 1.0f, 0.0f, PARTICLE_SPARK, 255, 0);
    const int r = prtcl_only_alive(prtcl_spark_pool);
    for (int t = 0; t < 128; ++t)
        PARTICLE_tick();
    EXPECT_LE(prtcl_spark_pool[r].life, 0);
    EXPECT_NEAR(prtcl_spark_pool[r].x, 29.8f * (1.0f - std::pow(0.9675f, 128.0f)), 0.05f);
}

TEST_F(ParticleFixture, HeartOfLife224LivesFor112TicksDrawnAtItsLife)
{
    TESTGL_setup();
    PARTICLE_spawn(50.0f, 60.0f, 0, 0, PARTICLE_HEART, 224, 2);
    const int r = prtcl_only_alive(prtcl_heart_pool);
    ASSERT_GE(r, 0);
    for (int t = 1; t <= 112; ++t) {
        PARTICLE_tick();
        const int life = 224 - 2 * t;
        ASSERT_EQ(prtcl_heart_pool[r].life, life);
        sprites.clear();
        PARTICLE_draw();
        if (life > 0) {
            ASSERT_EQ(sprites.size(), 1u) << t;
            EXPECT_EQ(sprites[0].grey, life);
        } else {
            EXPECT_TRUE(sprites.empty()) << t;
        }
    }
    PARTICLE_spawn(0, 0, 0, 0, PARTICLE_HEART, 9, 0);   // the freed record is found again
    EXPECT_EQ(prtcl_alive_count(prtcl_heart_pool), 1);
}

TEST_F(ParticleFixture, SparkOfLife223IsDrawnAtGrey1OnItsLastTick)
{
    TESTGL_setup();
    PARTICLE_spawn(50.0f, 60.0f, 0, 0, PARTICLE_SPARK, 223, 1);
    const int r = prtcl_only_alive(prtcl_spark_pool);
    for (int t = 0; t < 111; ++t)
        PARTICLE_tick();
    PARTICLE_draw();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].grey, 1);
    sprites.clear();
    PARTICLE_tick();
    EXPECT_EQ(prtcl_spark_pool[r].life, -1);
    PARTICLE_draw();
    EXPECT_TRUE(sprites.empty());
}

// Hearts, then sparks, a picture at a time: each picture's particles in one run, in record order.
TEST_F(ParticleFixture, DrawsHeartsThenSparksAPictureAtATimeWithTheirImageAndSize)
{
    TESTGL_setup();
    for (int k = 0; k < PARTICLE_IMAGES; ++k) {
        prtcl_heart_gfx[k] = 1000 + k;   // names only compared, never drawn from
        prtcl_spark_gfx[k] = 2000 + k;
    }
    PARTICLE_draw();
    EXPECT_TRUE(sprites.empty());   // nothing alive after init
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    prtcl_heart_pool[7] = PARTICLE_REC{10.0f, 20.0f, 0, 0, 300, 4};   // grey: low 8 bits, 44
    prtcl_spark_pool[7] = PARTICLE_REC{30.0f, 40.0f, 0, 0, 90, 5};
    prtcl_spark_pool[3] = PARTICLE_REC{50.0f, 60.0f, 0, 0, 70, 0};
    prtcl_heart_pool[2] = PARTICLE_REC{11.0f, 21.0f, 0, 0, 20, 4};
    prtcl_spark_pool[900] = PARTICLE_REC{12.0f, 22.0f, 0, 0, 80, 0};
    PARTICLE_draw();
    const Sprite expected[] = {
        {1004, 11.0f, 21.0f, 0.5f, 36, 36, 20},
        {1004, 10.0f, 20.0f, 0.5f, 36, 36, 44},
        {2000, 50.0f, 60.0f, 0.5f, 38, 38, 70},
        {2000, 12.0f, 22.0f, 0.5f, 38, 38, 80},
        {2005, 30.0f, 40.0f, 0.5f, 38, 38, 90},
    };
    ASSERT_EQ(sprites.size(), std::size(expected));
    EXPECT_EQ(runs, 3);
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sprites[i].tex, expected[i].tex);
        EXPECT_FLOAT_EQ(sprites[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(sprites[i].y, expected[i].y);
        EXPECT_FLOAT_EQ(sprites[i].z, expected[i].z);
        EXPECT_EQ(sprites[i].w, expected[i].w);
        EXPECT_EQ(sprites[i].h, expected[i].h);
        EXPECT_EQ(sprites[i].grey, expected[i].grey);
    }
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_COLOR);
    EXPECT_EQ(dst, GL_ONE);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    PARTICLE_init();
}

// Grouping by picture is only allowed because adding is blind to order: a crowd of
// overlapping hearts and sparks of different pictures and greys, some bright enough to
// saturate, gives exactly the pixels of drawing each particle on its own in record order,
// heart then spark, as sprites with their grey as the current colour.
TEST_F(ParticleFixture, GroupedDrawingGivesThePixelsOfDrawingEachInRecordOrder)
{
    TESTGL_setup();
    TestDir dir;
    const unsigned char tints[3][3] = {{255, 40, 90}, {30, 200, 255}, {180, 180, 20}};
    for (int k = 0; k < PARTICLE_IMAGES; ++k) {
        const unsigned char* t = tints[k % 3];
        prtcl_heart_gfx[k] = TEST_solid_texture(dir.path + "/h" + std::to_string(k) + ".tga", t[0], t[1], t[2]);
        prtcl_spark_gfx[k] = TEST_solid_texture(dir.path + "/s" + std::to_string(k) + ".tga", t[2], t[0], t[1]);
    }
    for (int i = 0; i < 60; ++i) {
        const float x = 100.0f + static_cast<float>((i * 37) % 90), y = 100.0f + static_cast<float>((i * 53) % 90);
        prtcl_heart_pool[i * 5] = PARTICLE_REC{x, y, 0, 0, 40 + (i * 71) % 215, i % 7};
        prtcl_spark_pool[i * 3] = PARTICLE_REC{y + 0.5f, x - 0.25f, 0, 0, 30 + (i * 89) % 225, (i * 5) % 6};
    }
    auto ground = [] {
        TESTGL_begin_frame();
        glClearColor(20 / 255.0f, 60 / 255.0f, 100 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
    };
    ground();
    PARTICLE_draw();
    const std::vector<std::uint8_t> grouped = TESTGL_block(90, 90, 150, 150);

    ground();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    for (int i = 0; i < PARTICLE_POOL_SIZE; ++i) {
        for (const auto* pool : {&prtcl_heart_pool, &prtcl_spark_pool}) {
            const PARTICLE_REC& p = (*pool)[i];
            if (p.life <= 0)
                continue;
            const auto& gfx = (pool == &prtcl_heart_pool) ? prtcl_heart_gfx : prtcl_spark_gfx;
            const auto grey = static_cast<GLubyte>(p.life & 0xFF);
            glColor3ub(grey, grey, grey);
            COMMON_draw_sprite(gfx[(p.frame >= 0 && p.frame < PARTICLE_IMAGES) ? p.frame : 0], p.x, p.y, 0.5f,
                               pool == &prtcl_heart_pool ? 36 : 38, pool == &prtcl_heart_pool ? 36 : 38);
        }
    }
    const std::vector<std::uint8_t> one_by_one = TESTGL_block(90, 90, 150, 150);
    size_t differing = 0, lit = 0;
    for (size_t i = 0; i < grouped.size(); ++i) {
        differing += grouped[i] != one_by_one[i];
        lit += grouped[i] == 255;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(lit, 100u);   // some pixels saturated, so the clamp was exercised too
    for (int k = 0; k < PARTICLE_IMAGES; ++k) {
        glDeleteTextures(1, &prtcl_heart_gfx[k]);
        glDeleteTextures(1, &prtcl_spark_gfx[k]);
    }
    PARTICLE_init();
}

// Nothing in the game spawns confetti yet; once something does, it shows behind hearts and
// sparks, 24 units square, fading by its life like them.
TEST_F(ParticleFixture, ConfettiIsDrawnFirstAndFadesByItsLife)
{
    TESTGL_setup();
    prtcl_confetti_gfx = 3000;
    prtcl_heart_gfx[0] = 1000;
    prtcl_heart_pool[0] = PARTICLE_REC{1.0f, 2.0f, 0, 0, 10, 0};
    prtcl_confetti_pool[900] = PARTICLE_REC{70.0f, 80.0f, 0, 0, 260, 0};
    PARTICLE_draw();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].tex, 3000u);
    EXPECT_FLOAT_EQ(sprites[0].x, 70.0f);
    EXPECT_FLOAT_EQ(sprites[0].y, 80.0f);
    EXPECT_EQ(sprites[0].w, 24);
    EXPECT_EQ(sprites[0].h, 24);
    EXPECT_EQ(sprites[0].grey, 260 & 0xFF);
    EXPECT_EQ(sprites[1].tex, 1000u);
    PARTICLE_init();
}

// A frame outside 0..5 must not read past the image table; it shows the first image.
TEST_F(ParticleFixture, FrameOutOfRangeDrawsTheFirstImage)
{
    TESTGL_setup();
    for (int k = 0; k < PARTICLE_IMAGES; ++k) {
        prtcl_heart_gfx[k] = 1000 + k;
        prtcl_spark_gfx[k] = 2000 + k;
    }
    prtcl_heart_pool[0] = PARTICLE_REC{0, 0, 0, 0, 10, 6};
    prtcl_spark_pool[1] = PARTICLE_REC{0, 0, 0, 0, 10, -1};
    PARTICLE_draw();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].tex, 1000u);
    EXPECT_EQ(sprites[1].tex, 2000u);
    PARTICLE_init();
}

// Added to the screen, weighted by its own grey: a white picture at grey G adds G*G/255.
TEST_F(ParticleFixture, HeartGlowsAdditivelyByPixels)
{
    TESTGL_setup();
    TestDir dir;
    const unsigned int white = TEST_solid_texture(dir.path + "/white.tga", 255, 255, 255);
    prtcl_heart_gfx[0] = white;
    TESTGL_begin_frame();
    glClearColor(50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    prtcl_heart_pool[0] = PARTICLE_REC{100.0f, 100.0f, 0, 0, 200, 0};
    PARTICLE_draw();
    const auto inside = TESTGL_pixel(117, 117);
    EXPECT_NEAR(inside[0], 50 + 200 * 200 / 255, 3);
    EXPECT_EQ(TESTGL_pixel(135, 135)[0], inside[0]);   // 36 units square
    EXPECT_EQ(TESTGL_pixel(136, 117)[0], 50);
    EXPECT_EQ(TESTGL_pixel(99, 117)[0], 50);
    PARTICLE_init();
}

// Names come from a counter, so the order of loading shows in them.
TEST_F(ParticleFixture, LoadsHeartAndSparkImagesInTurnThenConfetti)
{
    TESTGL_setup();
    TestDir empty;
    std::string err;
    ASSERT_NO_FATAL_FAILURE(TEST_capture_stderr_in(empty.path, PARTICLE_load, &err));
    for (int k = 0; k < PARTICLE_IMAGES; ++k) {
        EXPECT_EQ(prtcl_spark_gfx[k], prtcl_heart_gfx[k] + 1);
        if (k > 0) {
            EXPECT_EQ(prtcl_heart_gfx[k], prtcl_spark_gfx[k - 1] + 1);
        }
    }
    EXPECT_EQ(prtcl_confetti_gfx, prtcl_spark_gfx[5] + 1);
    EXPECT_NE(err.find("missing image: ./gfx/particle/heart/01.tga"), std::string::npos) << err;
    EXPECT_NE(err.find("missing image: ./gfx/particle/spark/06.tga"), std::string::npos);
    EXPECT_NE(err.find("missing image: ./gfx/particle/confetti.tga"), std::string::npos);
    PARTICLE_unload();
}

namespace {
void prtcl_no_op() {}
void prtcl_no_wait() {}
// The real screens' load, init and unload around the particle tick and draw the screens run.
const MAIN_screen prtcl_screens[3] = {
    {prtcl_no_op, prtcl_no_op, prtcl_no_op, prtcl_no_op, prtcl_no_op},
    {MAINMENU_init, MAINMENU_load, MAINMENU_unload, PARTICLE_tick, PARTICLE_draw},
    {GAMEPLAY_init, GAMEPLAY_load, GAMEPLAY_unload, PARTICLE_tick, PARTICLE_draw},
};
void prtcl_hand_over(int next)
{
    common_next_state = next;
    common_curr_state_done = -1;
    MAIN_pass(prtcl_screens, prtcl_no_wait);
}
} // namespace

TEST_F(ParticleFixture, ParticlesCarryOnFromGameplayIntoTheMenu)
{
    TESTGL_setup();
    TestHome home;
    ASSERT_TRUE(MAIN_start(prtcl_screens));
    common_next_state_param = 4;
    gameplay_curr_level = 1;
    prtcl_hand_over(COMMON_STATE_GAMEPLAY);
    ASSERT_EQ(common_curr_state, COMMON_STATE_GAMEPLAY);

    PARTICLE_spawn(100.0f, 100.0f, 2.0f, 0.0f, PARTICLE_HEART, 200, 0);
    PARTICLE_spawn(100.0f, 300.0f, 0.0f, 0.0f, PARTICLE_SPARK, 201, 0);
    for (int i = 0; i < 5; ++i)
        MAIN_pass(prtcl_screens, prtcl_no_wait);
    const int heart = prtcl_only_alive(prtcl_heart_pool);
    ASSERT_GE(heart, 0);
    const float x_before = prtcl_heart_pool[heart].x;

    prtcl_hand_over(COMMON_STATE_MAINMENU);
    ASSERT_EQ(common_curr_state, COMMON_STATE_MAINMENU);
    EXPECT_EQ(prtcl_heart_pool[heart].life, 200 - 2 * 6);
    EXPECT_GT(prtcl_heart_pool[heart].x, x_before);
    EXPECT_EQ(prtcl_spark_pool[prtcl_only_alive(prtcl_spark_pool)].life, 201 - 2 * 6);
    MAIN_pass(prtcl_screens, prtcl_no_wait);
    EXPECT_EQ(prtcl_heart_pool[heart].life, 200 - 2 * 7);

    common_next_state = COMMON_STATE_QUIT;
    common_curr_state_done = -1;
    MAIN_pass(prtcl_screens, prtcl_no_wait);
}
