// WRAP: glDrawArrays
#include <gtest/gtest.h>
#include <GL/gl.h>

#include "common_gfx.h"
#include "mouse_effects.h"
#include "testdraw.h"
#include "testgl.h"
#include "testkit.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

TestDrawLog drawn;

} // namespace

extern "C" decltype(glDrawArrays) __real_glDrawArrays, __wrap_glDrawArrays;
extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    TESTDRAW_draw_arrays(drawn, __real_glDrawArrays, mode, first, count);
}

namespace {

// Every test starts from a quiet cursor: no rings, trail and sizes as at start-up.
struct MefxFixture : ::testing::Test {
    void SetUp() override
    {
        MEFX_reset(0.0f, 0.0f);
        mefx_cursor_size = MEFX_CURSOR_FULL;
    }
};

int mefx_active_rings()
{
    return static_cast<int>(std::count_if(mefx_shockring_pool.begin(), mefx_shockring_pool.end(),
                                          [](const MEFX_SHOCKRING& r) { return r.intensity > 0.0001f; }));
}

int mefx_brightest(int x, int y)
{
    const auto p = TESTGL_pixel(x, y);
    return std::max({p[0], p[1], p[2]});
}

// The drawing tests share one context and one pair of plain white pictures.
struct MefxDrawFixture : MefxFixture {
    static void SetUpTestSuite()
    {
        TESTGL_setup();
        static TestDir dir;
        mefx_cursor_gfx = TEST_solid_texture(dir.path + "/cursor.tga", 255, 255, 255);
        mefx_shocrking_gfx = TEST_solid_texture(dir.path + "/ring.tga", 255, 255, 255);
    }
};

} // namespace

TEST_F(MefxFixture, RingGrowsAndFadesFor406Ticks)
{
    MEFX_spawn_shockring(100.0f, 200.0f);
    const MEFX_SHOCKRING& ring = mefx_shockring_pool[(mefx_curr_shockring + 127) % 128];
    EXPECT_FLOAT_EQ(ring.intensity, 1.0125f);
    EXPECT_FLOAT_EQ(ring.radius, 0.1f);

    struct Checkpoint {
        int tick;
        float intensity;
    };
    const Checkpoint checkpoints[] = {{10, 0.81f}, {60, 0.26f}, {100, 0.10f}};
    int ticks = 0;
    for (const Checkpoint& c : checkpoints) {
        for (; ticks < c.tick; ++ticks)
            MEFX_tick(0.0f, 0.0f);
        EXPECT_NEAR(ring.intensity, c.intensity, 0.005f) << c.tick;
        EXPECT_NEAR(ring.radius, 0.1f + 1.15f * static_cast<float>(c.tick), 0.01f) << c.tick;
    }
    while (ring.intensity > 0.0001f && ticks < 1000) {
        MEFX_tick(0.0f, 0.0f);
        ++ticks;
    }
    EXPECT_EQ(ticks, 406);
    EXPECT_NEAR(ring.radius, 467.0f, 0.5f);
    EXPECT_FLOAT_EQ(ring.x, 100.0f);
    EXPECT_FLOAT_EQ(ring.y, 200.0f);

    // A spent ring is left as it was.
    const float last_radius = ring.radius, last_intensity = ring.intensity;
    MEFX_tick(0.0f, 0.0f);
    EXPECT_EQ(ring.radius, last_radius);
    EXPECT_EQ(ring.intensity, last_intensity);
}

TEST_F(MefxFixture, The129thRingReplacesTheFirst)
{
    const int first = mefx_curr_shockring;
    for (int i = 0; i < 129; ++i)
        MEFX_spawn_shockring(static_cast<float>(i), 7.0f);
    EXPECT_EQ(mefx_curr_shockring, (first + 1) % 128);
    EXPECT_EQ(mefx_active_rings(), 128);
    EXPECT_FLOAT_EQ(mefx_shockring_pool[first].x, 128.0f);
    EXPECT_FLOAT_EQ(mefx_shockring_pool[(first + 1) % 128].x, 1.0f);
    EXPECT_FLOAT_EQ(mefx_shockring_pool[(first + 127) % 128].x, 127.0f);
}

TEST_F(MefxFixture, SpawnWrapsTheRingIndexAt127)
{
    mefx_curr_shockring = 127;
    MEFX_spawn_shockring(5.0f, 6.0f);
    EXPECT_EQ(mefx_curr_shockring, 0);
    EXPECT_FLOAT_EQ(mefx_shockring_pool[127].x, 5.0f);
}

TEST_F(MefxFixture, ClickSqueezesTheCursorAndItRegrowsIn7Ticks)
{
    struct Case {
        int ticks_after_spawn, size;
    };
    const Case cases[] = {{0, 25}, {1, 26}, {6, 31}, {7, 32}, {20, 32}};
    for (const Case& c : cases) {
        mefx_cursor_size = MEFX_CURSOR_FULL;
        MEFX_spawn_shockring(0.0f, 0.0f);
        for (int i = 0; i < c.ticks_after_spawn; ++i)
            MEFX_tick(0.0f, 0.0f);
        EXPECT_EQ(mefx_cursor_size, c.size) << c.ticks_after_spawn;
    }

    // A second click while regrowing starts again from 25.
    MEFX_spawn_shockring(0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        MEFX_tick(0.0f, 0.0f);
    MEFX_spawn_shockring(0.0f, 0.0f);
    EXPECT_EQ(mefx_cursor_size, 25);
    MEFX_tick(0.0f, 0.0f);
    EXPECT_EQ(mefx_cursor_size, 26);
}

TEST_F(MefxFixture, TrailIsARingBufferOfTheLast64Positions)
{
    const int start = mefx_curr_point;
    for (int t = 0; t < 70; ++t)
        MEFX_tick(static_cast<float>(t), static_cast<float>(2 * t));
    EXPECT_EQ(mefx_curr_point, (start + 70) % 64);
    // Slot mefx_curr_point holds the oldest of the last 64 (tick 6); the slot before it the newest.
    const MEFX_POINT& oldest = mefx_trail_points[mefx_curr_point];
    const MEFX_POINT& newest = mefx_trail_points[(mefx_curr_point + 63) % 64];
    EXPECT_FLOAT_EQ(oldest.x, 6.0f);
    EXPECT_FLOAT_EQ(oldest.y, 12.0f);
    EXPECT_FLOAT_EQ(newest.x, 69.0f);
    EXPECT_FLOAT_EQ(newest.y, 138.0f);
    for (int k = 0; k < 64; ++k)
        EXPECT_FLOAT_EQ(mefx_trail_points[(mefx_curr_point + k) % 64].x, static_cast<float>(6 + k));

    mefx_curr_point = 63;
    MEFX_tick(1.0f, 2.0f);
    EXPECT_EQ(mefx_curr_point, 0);
    EXPECT_FLOAT_EQ(mefx_trail_points[63].x, 1.0f);
}

TEST_F(MefxFixture, ResetPutsTheWholeTrailAtOnePointAndEndsEveryRing)
{
    for (int i = 0; i < 5; ++i) {
        MEFX_spawn_shockring(10.0f, 10.0f);
        MEFX_tick(static_cast<float>(i), 3.0f);
    }
    MEFX_reset(40.0f, 50.0f);
    EXPECT_EQ(mefx_active_rings(), 0);
    for (const MEFX_POINT& p : mefx_trail_points) {
        EXPECT_FLOAT_EQ(p.x, 40.0f);
        EXPECT_FLOAT_EQ(p.y, 50.0f);
    }
}

TEST_F(MefxFixture, MissingImagesAreReportedWithTheirLinesAndClamped)
{
    TESTGL_setup();
    TestDir empty;
    std::string err;
    ASSERT_NO_FATAL_FAILURE(TEST_capture_stderr_in(empty.path, MEFX_load, &err));

    const std::string cursor =
        "\n\033[31msrc/mouse_effects, MEFX_load(), line 56\033[0m: Missing asset: ./gfx/mouse/cursor.tga";
    const std::string ring =
        "\n\033[31msrc/mouse_effects, MEFX_load(), line 62\033[0m: Missing asset: ./gfx/mouse/shockring.pcx";
    const size_t at_cursor = err.find(cursor), at_ring = err.find(ring);
    ASSERT_NE(at_cursor, std::string::npos) << err;
    ASSERT_NE(at_ring, std::string::npos) << err;
    EXPECT_LT(at_cursor, at_ring);
    EXPECT_NE(err.find("missing image: ./gfx/mouse/cursor.tga"), std::string::npos);

    for (unsigned int tex : {mefx_cursor_gfx, mefx_shocrking_gfx}) {
        EXPECT_NE(tex, 0u);
        COMMON_bind_texture(tex);
        GLint s = 0, t = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
        EXPECT_EQ(s, GL_CLAMP);
        EXPECT_EQ(t, GL_CLAMP);
    }
    MEFX_unload();
}

// The countdown and banner that draw next rely on exactly this state.
TEST_F(MefxDrawFixture, DrawLeavesTexturingOnAndOnlyVertexAndTexcoordArrays)
{
    TESTGL_begin_frame();
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_NORMAL_ARRAY);
    MEFX_spawn_shockring(300.0f, 300.0f);
    MEFX_draw();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

// With the index at 0 the newest point is in slot 63, not slot 0; the picture's top-left
// corner sits 4 units up and left of it and the picture is as big as the cursor size.
TEST_F(MefxDrawFixture, CursorIsDrawnAtTheNewestPointWithItsHotSpot4UnitsIn)
{
    struct Case {
        int size;
        int last_lit;   // 196 + size - 1
    };
    const Case cases[] = {{32, 227}, {25, 220}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        MEFX_reset(200.0f, 550.0f);   // older points: a vertical trail along x = 200
        mefx_trail_points[63] = MEFX_POINT{200.0f, 200.0f};
        mefx_curr_point = 0;
        mefx_cursor_size = c.size;
        TESTGL_begin_frame();
        MEFX_draw();
        EXPECT_EQ(mefx_brightest(196, 196), 255);
        EXPECT_EQ(mefx_brightest(c.last_lit, c.last_lit), 255);
        EXPECT_EQ(mefx_brightest(c.last_lit, 196), 255);
        EXPECT_EQ(mefx_brightest(195, 196), 0);
        EXPECT_EQ(mefx_brightest(196, 195), 0);
        EXPECT_EQ(mefx_brightest(c.last_lit + 1, 210), 0);
        EXPECT_EQ(mefx_brightest(210, c.last_lit + 1), 0);
    }
}

// Oldest point first: the tail fades to black, the end at the pointer is bright, and the
// colour runs on along every segment, even after a draw of one colour, which shades flat.
TEST_F(MefxDrawFixture, TrailRunsFromDarkOldestToBrightNewest)
{
    mefx_curr_point = 5;
    for (int k = 0; k < 64; ++k)
        mefx_trail_points[(5 + k) % 64] = MEFX_POINT{100.0f + 10.0f * static_cast<float>(k), 300.5f};
    TESTGL_begin_frame();
    COMMON_shade(COMMON_ONE_COLOUR);
    MEFX_draw();
    EXPECT_LT(mefx_brightest(152, 300), 10);    // k about 5
    EXPECT_GT(mefx_brightest(652, 300), 100);   // k about 55
    EXPECT_EQ(mefx_brightest(400, 320), 0);     // off the line
    // Within the segment from k = 30 to 31 (x 400 to 410), brighter towards its newer end.
    EXPECT_LT(mefx_brightest(402, 300), mefx_brightest(408, 300));
}

// Additive, weighted by its own colour: a white ring shows as intensity squared, only
// inside its square.
TEST_F(MefxDrawFixture, RingGlowsInsideItsRadiusAndVanishesWhenSpent)
{
    MEFX_reset(700.0f, 550.0f);
    MEFX_spawn_shockring(400.0f, 300.0f);
    for (int i = 0; i < 20; ++i)
        MEFX_tick(700.0f, 550.0f);
    const MEFX_SHOCKRING& ring = mefx_shockring_pool[(mefx_curr_shockring + 127) % 128];
    ASSERT_NEAR(ring.radius, 23.1f, 0.01f);
    const double expected = 255.0 * ring.intensity * ring.intensity;
    TESTGL_begin_frame();
    MEFX_draw();
    EXPECT_NEAR(mefx_brightest(400, 300), expected, 3.0);
    EXPECT_NEAR(mefx_brightest(400 + 22, 300 - 22), expected, 3.0);
    EXPECT_EQ(mefx_brightest(400 + 24, 300), 0);
    EXPECT_EQ(mefx_brightest(400, 300 - 24), 0);

    for (int i = 0; i < 400; ++i)
        MEFX_tick(700.0f, 550.0f);
    TESTGL_begin_frame();
    MEFX_draw();
    EXPECT_EQ(mefx_brightest(400, 300), 0);
}

// The renderer's own rounding, with the ring's blend: a white quad at the faintest drawn
// intensity leaves black, mid-grey and nearly full pixels as they were, while one a single
// step brighter (12/255: 12 * 12 / 255 rounds to 1) does show. So leaving such rings out
// cannot change the picture, and the bar is not so low that it hides nothing.
TEST_F(MefxDrawFixture, TheFaintestRingWouldChangeNoPixel)
{
    struct Case {
        float intensity;
        int added;
    };
    const Case cases[] = {{MEFX_RING_FAINTEST, 0}, {MEFX_RING_FAINTEST * 0.5f, 0}, {12.0f / 255.0f, 1}};
    for (const int ground : {0, 128, 250}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(ground) + " " + std::to_string(c.intensity));
            TESTGL_begin_frame();
            const float g = static_cast<float>(ground) / 255.0f;
            glClearColor(g, g, g, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_COLOR, GL_ONE);
            glColor4f(c.intensity, c.intensity, c.intensity, 1.0f);
            COMMON_draw_sprite(mefx_shocrking_gfx, 100.0f, 100.0f, 0.0f, 64, 64);
            glDisable(GL_BLEND);
            EXPECT_EQ(mefx_brightest(130, 130), ground + c.added);
            EXPECT_EQ(mefx_brightest(90, 90), ground);
        }
    }
}

// A ring goes on fading until it is dead, but is drawn only while it can still be seen:
// its faint last frames are its largest.
TEST_F(MefxDrawFixture, OnlyRingsBrighterThanTheFaintestAreDrawn)
{
    const float intensities[] = {1.0f, 0.05f, MEFX_RING_FAINTEST * 1.01f, MEFX_RING_FAINTEST,
                                 MEFX_RING_FAINTEST * 0.99f, 0.001f};
    for (int i = 0; i < 6; ++i)
        mefx_shockring_pool[i] = MEFX_SHOCKRING{100.0f + 50.0f * i, 300.0f, intensities[i], 20.0f};
    ASSERT_EQ(mefx_active_rings(), 6);
    TESTGL_begin_frame();
    drawn.quads.clear();
    drawn.recording = true;
    MEFX_draw();
    drawn.recording = false;
    std::vector<float> rings;
    for (const TestQuad& q : drawn.quads)
        if (q.tex == mefx_shocrking_gfx)
            rings.push_back(q.colour[0]);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_FLOAT_EQ(rings[0], 1.0f);
    EXPECT_FLOAT_EQ(rings[1], 0.05f);
    EXPECT_FLOAT_EQ(rings[2], MEFX_RING_FAINTEST * 1.01f);
    MEFX_tick(0.0f, 0.0f);
    EXPECT_EQ(mefx_active_rings(), 6);   // the faint ones still grow and fade
}

namespace {

void check_rings_drawn_together()
{
    const unsigned int white = mefx_shocrking_gfx;
    const std::string picture = TEST_build_dir() + "/run/gfx/mouse/shockring.pcx";
    ASSERT_EQ(access(picture.c_str(), R_OK), 0) << picture;
    mefx_shocrking_gfx = COMMON_load_clamped_texture(picture.c_str(), GL_CLAMP);
    const MEFX_SHOCKRING rings[] = {{300.3f, 250.7f, 1.0125f, 150.0f}, {350.0f, 300.0f, 0.9f, 40.5f},
                                    {320.0f, 260.0f, 0.6f, 110.2f},   {400.0f, 280.0f, 1.0f, 95.0f},
                                    {250.0f, 300.0f, 0.3f, 20.0f},    {520.4f, 260.2f, 0.12f, 160.3f},
                                    {180.0f, 330.5f, 0.06f, 130.0f},  {450.7f, 400.0f, 0.045f, 155.5f}};
    MEFX_reset(790.0f, 590.0f);   // trail and cursor in the corner, outside the block compared
    std::copy(std::begin(rings), std::end(rings), mefx_shockring_pool.begin());
    constexpr int W = 700, H = 560, GROUND = 60;
    auto ground = [] {
        TESTGL_begin_frame();
        const float g = GROUND / 255.0f;
        glClearColor(g, g, g, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    };

    ground();
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    // Every ring sampled from the picture as the loader left it, from all its levels.
    for (const MEFX_SHOCKRING& r : rings) {
        glColor4f(r.intensity, r.intensity, r.intensity, 1.0f);
        COMMON_bind_texture(mefx_shocrking_gfx);
        const float x1 = r.x - r.radius, y1 = r.y - r.radius, x2 = r.x + r.radius, y2 = r.y + r.radius;
        const float verts[] = {x1, y1, 0, x2, y1, 0, x2, y2, 0, x1, y2, 0};
        glVertexPointer(3, GL_FLOAT, 0, verts);
        glTexCoordPointer(2, GL_FLOAT, 0, COMMON_QUAD_UVS.data());
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const std::vector<std::uint8_t> one_by_one = TESTGL_block(0, 0, W, H);

    ground();
    MEFX_draw();
    const std::vector<std::uint8_t> together = TESTGL_block(0, 0, W, H);

    int differing = 0, lit = 0, saturated = 0;
    for (size_t i = 0; i < one_by_one.size(); ++i) {
        differing += one_by_one[i] != together[i];
        lit += one_by_one[i] != GROUND;
        saturated += one_by_one[i] == 255;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 100000) << "the rings lit too little to show anything";
    EXPECT_GT(saturated, 1000) << "no overlap saturated";
    glDeleteTextures(1, &mefx_shocrking_gfx);
    mefx_shocrking_gfx = white;
}

} // namespace

// Grouped into a draw for each level they sample, and the grown rings drawn only where their
// picture can still add something, the rings give every pixel they gave drawn one by one and
// whole, each with its own colour, from all the picture's levels: overlapping rings of the
// game's own picture, large (sampled from the full size alone) and small (from one mipmap),
// bright enough to saturate and faint enough that little of their picture shows, over a grey
// ground; on the plain screen and on the wide one, whose scale shrinks the rings across.
TEST_F(MefxDrawFixture, RingsDrawnTogetherGiveThePixelsOfRingsDrawnOneByOne)
{
    const float saved_aspect = common_aspect_ratio;
    for (const float aspect : {4.0f / 3.0f, 16.0f / 9.0f}) {
        SCOPED_TRACE("aspect " + std::to_string(aspect));
        common_aspect_ratio = aspect;
        check_rings_drawn_together();
    }
    common_aspect_ratio = saved_aspect;
}

namespace {

void draw_rings_only()
{
    MEFX_draw();
}

} // namespace

// A grown ring is shaded only where its picture, at its intensity, can add something: the
// fainter, the less of its square. A young ring, sampled from the mipmaps too, is drawn whole.
// (The trail and cursor, in the corner, add a few fragments of their own.)
TEST_F(MefxDrawFixture, GrownRingsShadeOnlyWhereTheirPictureShows)
{
    const unsigned int white = mefx_shocrking_gfx;
    const std::string picture = TEST_build_dir() + "/run/gfx/mouse/shockring.pcx";
    ASSERT_EQ(access(picture.c_str(), R_OK), 0) << picture;
    mefx_shocrking_gfx = COMMON_load_clamped_texture(picture.c_str(), GL_CLAMP);
    struct Case {
        float intensity, radius;
        double at_least, at_most;   // of the ring's square
    };
    const Case cases[] = {{1.0f, 150.0f, 0.5, 0.9}, {0.06f, 150.0f, 0.1, 0.55}, {0.5f, 40.0f, 1.0, 1.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.intensity) + " radius " + std::to_string(c.radius));
        MEFX_reset(790.0f, 590.0f);
        mefx_shockring_pool[0] = MEFX_SHOCKRING{400.0f, 300.0f, c.intensity, c.radius};
        TESTGL_begin_frame();
        const long fragments = TESTGL_fragments_of(draw_rings_only);
        ASSERT_GE(fragments, 0) << "the renderer counts no fragments";
        const double square = 4.0 * c.radius * c.radius;
        EXPECT_GE(static_cast<double>(fragments), c.at_least * square);
        EXPECT_LE(static_cast<double>(fragments), c.at_most * square + 2000);
    }
    glDeleteTextures(1, &mefx_shocrking_gfx);
    mefx_shocrking_gfx = white;
}
