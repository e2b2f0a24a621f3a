// Announcements: which kinds fire what, pool wrap, the special pictures' delay and sparks,
// motion and fading, and the reports of missing time-lost pictures.
// WRAP: PARTICLE_spawn COMMON_draw_sprite
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "announcements.h"
#include "common_gfx.h"
#include "particles.h"
#include "testdraw.h"
#include "testgl.h"

namespace {

// One call to COMMON_draw_sprite as the wrapper below caught it. The colour isn't an argument of
// that call, so the wrapper reads it from GL. The fading tests have no other source for a
// picture's brightness.
struct Sprite {
    unsigned int tex;
    float x, y, z;
    int w, h;
    float colour[4];
};
// Both lists grow in call order and hold everything since the last SetUp or clear(), so a test can
// take a size as a count and back() as the latest draw.
std::vector<TestParticle> particles;
std::vector<Sprite> sprites;

} // namespace

// The linker sends the module's calls to PARTICLE_spawn here. Nothing is passed on, so a burst
// exists only in the list. Declaring the name through decltype first makes the compiler reject
// this definition if the real signature changes.
extern "C" decltype(PARTICLE_spawn) __wrap_PARTICLE_spawn;
extern "C" void __wrap_PARTICLE_spawn(float x, float y, float dx, float dy, int kind, int life, int frame)
{
    particles.push_back({x, y, dx, dy, kind, life, frame});
}

// Unlike the particle wrapper, this one also needs the __real_ name, because the picture is still
// drawn after it has been noted.
extern "C" decltype(COMMON_draw_sprite) __real_COMMON_draw_sprite, __wrap_COMMON_draw_sprite;
extern "C" void __wrap_COMMON_draw_sprite(unsigned int tex, float x, float y, float z, int w, int h)
{
    Sprite s{tex, x, y, z, w, h, {}};
    // Read before the real call, so the value is the colour the module set for this picture,
    // whatever the drawing does to GL state afterwards.
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    sprites.push_back(s);
    __real_COMMON_draw_sprite(tex, x, y, z, w, h);
}

namespace {

// The pools are globals of the module, so each test starts by emptying them. Tests that loop over
// cases call SetUp() again by hand to give each case the same empty start.
class Ancmt : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // GL has to be up before the pictures are loaded into textures. Both are done once, and
        // the tests share the textures.
        TESTGL_setup();
        ANCMT_load();
    }
    void SetUp() override
    {
        // A zeroed record has life 0 and counts as free. The module's place in each pool is not
        // reset here, so a test can't assume that its first spawn lands in record 0 and has to
        // look it up with fresh().
        ancmt_time_lost_pool = {};
        ancmt_combo_pool = {};
        ancmt_special_pool = {};
        particles.clear();
        sprites.clear();
        TESTGL_begin_frame();
    }
    template <typename Pool>
    static int alive(const Pool& pool)
    {
        // A special waiting out its delay counts as alive too, since its life already includes the
        // delay.
        int n = 0;
        for (const auto& rec : pool)
            n += (rec.life > 0);
        return n;
    }
    // The record a spawn just filled: the one whose life was 0 and is now full.
    template <typename Pool>
    static int fresh(const Pool& pool, int life)
    {
        // `life` must be the exact full life of the kind spawned: 30 for time lost, 75 for a
        // combination, the delay plus 75 for a special. If several records match, the lowest index
        // wins, so this finds the new one only while no other is at full life. Callers check for
        // -1 before indexing.
        for (size_t i = 0; i < pool.size(); ++i)
            if (pool[i].life == life)
                return static_cast<int>(i);
        return -1;
    }
    // The tick comes first, so the first frame() after a spawn shows the picture one step on. A
    // test that wants the spawn's own frame calls ANCMT_draw() alone beforehand.
    void frame()
    {
        ANCMT_tick();
        ANCMT_draw();
    }
    // Set when the fixture object of each test is built, which is after SetUpTestSuite has run.
    // `m` drops the fraction, and the expected x positions are worked out from that whole number.
    const int w = static_cast<int>(common_effective_display_width);
    const int m = static_cast<int>(64.0f * common_aspect_ratio);
};

// Takes copies made earlier and compares them bytewise with the live pools, so a change to any
// field shows, not just a change in the number of live records.
bool same_pools(const decltype(ancmt_time_lost_pool)& a, const decltype(ancmt_combo_pool)& b,
                const decltype(ancmt_special_pool)& c)
{
    return std::memcmp(&a, &ancmt_time_lost_pool, sizeof a) == 0 && std::memcmp(&b, &ancmt_combo_pool, sizeof b) == 0
           && std::memcmp(&c, &ancmt_special_pool, sizeof c) == 0;
}

} // namespace

TEST_F(Ancmt, KindsWithoutAPictureChangeNothing)
{
    struct Case {
        int kind, value;
    };
    // The first five have a kind outside the known ones, at both ends and at the extremes. The
    // last three share kind 3 and differ only in value, all below 2, the shortest combination that
    // has a picture.
    const Case cases[] = {{0, 5}, {8, 5}, {-1, 5}, {INT_MIN, 3}, {100, 2}, {3, 1}, {3, 0}, {3, -7}};
    // A live record gives the comparison something to lose, and its index tells where the pool
    // stands before the refused spawns.
    ANCMT_spawn(ANCMT_COMBO, 2);
    const int before = fresh(ancmt_combo_pool, 75);
    ASSERT_GE(before, 0);
    // Drops the sparks of the spawn above, so that any particle found in the loop comes from the
    // case under test.
    particles.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value);
        const auto tl = ancmt_time_lost_pool;
        const auto co = ancmt_combo_pool;
        const auto sp = ancmt_special_pool;
        ANCMT_spawn(c.kind, c.value);
        EXPECT_TRUE(same_pools(tl, co, sp));
        EXPECT_TRUE(particles.empty());
    }
    // Nor did they move the combination pool on: the next picture takes the next record.
    ancmt_combo_pool[before].life = 0;
    // The old record was freed just before, so only the new one can have life 75. Had a refused
    // spawn used up a place, the index would be further on than before + 1. The remainder covers a
    // wrap: with 32 records, 31 is followed by 0.
    ANCMT_spawn(ANCMT_COMBO, 2);
    EXPECT_EQ(fresh(ancmt_combo_pool, 75), (before + 1) % ANCMT_COMBO_COUNT);
}

TEST_F(Ancmt, KindsReachTheirPools)
{
    struct Case {
        int kind, value;
        int time_lost, combo, special;   // live records after the spawn
    };
    const Case cases[] = {
        {ANCMT_MINUS_ONE, 0, 1, 0, 0}, {ANCMT_MINUS_FOUR, 0, 1, 0, 0}, {ANCMT_COMBO, 2, 0, 1, 0},
        {ANCMT_TWO_COLOURS, 0, 0, 0, 1}, {ANCMT_TWO_DIRECTIONS, 0, 0, 0, 1}, {ANCMT_SQUARE, 0, 0, 0, 1},
        {ANCMT_FOUR_OR_MORE, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Without this the records of earlier cases would still be alive and the counts would add
        // up.
        SetUp();
        ANCMT_spawn(c.kind, c.value);
        EXPECT_EQ(alive(ancmt_time_lost_pool), c.time_lost);
        EXPECT_EQ(alive(ancmt_combo_pool), c.combo);
        EXPECT_EQ(alive(ancmt_special_pool), c.special);
    }
}

TEST_F(Ancmt, ComboPictureAndSparksByLength)
{
    struct Case {
        int value, count, sparks;
    };
    // The spark count is 16 plus 8 for each step of the capped length: 2 gives 32, 5 gives 56, and
    // 9 or 1000 give 56 as well.
    const Case cases[] = {{2, 2, 32}, {3, 3, 40}, {4, 4, 48}, {5, 5, 56}, {9, 5, 56}, {1000, 5, 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SetUp();
        ANCMT_spawn(ANCMT_COMBO, c.value);
        const int k = fresh(ancmt_combo_pool, 75);
        ASSERT_GE(k, 0);
        const AncmtCombo& rec = ancmt_combo_pool[k];
        EXPECT_EQ(rec.count, c.count);
        EXPECT_EQ(rec.y, 480);
        // The picture is 180 wide and stands `m` from the right edge, then moves left by a random
        // 0 to 39. That gives the two bounds.
        EXPECT_GE(rec.x, w - 180 - m - 39);
        EXPECT_LE(rec.x, w - 180 - m);
        ASSERT_EQ(static_cast<int>(particles.size()), c.sparks);
        for (const TestParticle& p : particles) {
            EXPECT_EQ(p.kind, PARTICLE_SPARK);
            EXPECT_EQ(p.life, 224);
            EXPECT_FLOAT_EQ(p.y, 480);
            // Sparks start anywhere along the picture's width, at an offset of 0 to 179 from its
            // left edge.
            EXPECT_GE(p.x, rec.x);
            EXPECT_LE(p.x, rec.x + 179);
            EXPECT_GE(p.frame, 0);
            EXPECT_LE(p.frame, 5);
        }
        // Drawn as the picture of its (capped) length.
        ANCMT_draw();
        ASSERT_EQ(sprites.size(), 1u);
        // The shortest length is 2, so the table is indexed by length less two: 2 uses entry 0 and
        // 5 uses entry 3.
        EXPECT_EQ(sprites[0].tex, ancmt_combo_gfx[c.count - 2]);
        EXPECT_EQ(sprites[0].w, 180);
        EXPECT_EQ(sprites[0].h, 90);
    }
}

// The random numbers are drawn in a fixed order, so one seed gives one exact burst.
TEST_F(Ancmt, SparkRuleUsesTheRandomNumbersInOrder)
{
    std::srand(1234);
    // The position takes the first number, before any spark. Each spark then takes four: frame,
    // dy, dx and x, in that order.
    const int rx = std::rand();
    std::vector<TestParticle> want;
    const int x = static_cast<int>(common_effective_display_width - 180.0f - static_cast<float>(m)
                                   - static_cast<float>(rx % 40));
    for (int i = 0; i < 32; ++i) {
        // Separate initialisers run from left to right. Calls placed straight into the braces
        // below would tie the order to the field order, which is not the order of drawing.
        const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand(), r4 = std::rand();
        // Speeds go in quarter steps from -3.5 to 4.25. A remainder of 10 gives 2.5 - 3.5 = -1,
        // and the highest, 31, gives 7.75 - 3.5 = 4.25.
        want.push_back({static_cast<float>(x + r4 % 180), 480, (r3 % 32) * 0.25f - 3.5f, (r2 % 32) * 0.25f - 3.5f,
                        PARTICLE_SPARK, 224, r1 % 6});
    }
    // Seeding again makes the module draw the very numbers used for the expected list.
    std::srand(1234);
    ANCMT_spawn(ANCMT_COMBO, 2);
    const int k = fresh(ancmt_combo_pool, 75);
    ASSERT_GE(k, 0);
    EXPECT_EQ(ancmt_combo_pool[k].x, x);
    ASSERT_EQ(particles.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(particles[i].x, want[i].x);
        EXPECT_FLOAT_EQ(particles[i].dx, want[i].dx);
        EXPECT_FLOAT_EQ(particles[i].dy, want[i].dy);
        EXPECT_EQ(particles[i].frame, want[i].frame);
    }
}

TEST_F(Ancmt, TimeLostPictureRisesAndFades)
{
    struct Case {
        int flag;
        bool four;
    };
    // Zero picks the minus-one picture, and any other flag, negative ones included, picks
    // minus-four.
    for (const Case& c : {Case{0, false}, Case{-1, true}, Case{1, true}}) {
        SCOPED_TRACE(c.flag);
        SetUp();
        ANCMT_spawn_time_lost(c.flag);
        EXPECT_TRUE(particles.empty());
        const int k = fresh(ancmt_time_lost_pool, 30);
        ASSERT_GE(k, 0);
        EXPECT_EQ(ancmt_time_lost_pool[k].y, 512);
        EXPECT_GE(ancmt_time_lost_pool[k].x, w - 183);
        EXPECT_LE(ancmt_time_lost_pool[k].x, w - 144);
        const float x = static_cast<float>(ancmt_time_lost_pool[k].x);
        // Shows the spawn's own frame, so the loop starts with one sprite already listed.
        ANCMT_draw();
        for (int shown = 1; shown <= 30; ++shown) {
            SCOPED_TRACE(shown);
            ASSERT_EQ(static_cast<int>(sprites.size()), shown);
            const Sprite& s = sprites.back();
            EXPECT_EQ(s.tex, c.four ? ancmt_minus_four_gfx : ancmt_minus_time_gfx);
            EXPECT_FLOAT_EQ(s.x, x);
            // The first picture is at 512 and each later one is a pixel higher: shown = 30 gives
            // 483. Brightness falls alongside, from 30/30 to 1/30, and never reaches zero while
            // the picture is drawn.
            EXPECT_FLOAT_EQ(s.y, 513.0f - static_cast<float>(shown));
            EXPECT_FLOAT_EQ(s.z, -1);
            EXPECT_EQ(s.w, 128);
            EXPECT_EQ(s.h, 64);
            EXPECT_NEAR(s.colour[0], (31 - shown) / 30.0f, 0.001f);
            // Makes the picture the next pass checks. After the 30th pass it must add nothing,
            // which the count below confirms.
            frame();
        }
        EXPECT_EQ(sprites.size(), 30u) << "shown for 30 frames, rising from 512 to 483";
    }
    EXPECT_TRUE(particles.empty());
}

TEST_F(Ancmt, ComboPictureShowsFor75Frames)
{
    ANCMT_spawn(ANCMT_COMBO, 3);
    ANCMT_draw();
    // With the draw above this makes 81 draws, six more than the life of 75, so a picture that
    // stayed too long would be counted. The last one has risen 74 pixels, from 480 to 406.
    for (int i = 0; i < 80; ++i)
        frame();
    ASSERT_EQ(sprites.size(), 75u);
    EXPECT_FLOAT_EQ(sprites.front().y, 480);
    EXPECT_FLOAT_EQ(sprites.back().y, 406);
    EXPECT_NEAR(sprites.front().colour[1], 1.0f, 0.001f);
    EXPECT_NEAR(sprites.back().colour[1], 1 / 75.0f, 0.001f);
}

TEST_F(Ancmt, SpecialShowsAfterItsDelayWithTwelveSparks)
{
    struct Case {
        int kind, delay;
        unsigned int* tex;
    };
    const Case cases[] = {
        {ANCMT_TWO_COLOURS, 15, &ancmt_2cols_gfx}, {ANCMT_TWO_DIRECTIONS, 30, &ancmt_2dirs_gfx},
        {ANCMT_SQUARE, 45, &ancmt_square_gfx},     {ANCMT_FOUR_OR_MORE, 45, &ancmt_4ormore_gfx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SetUp();
        ANCMT_spawn(c.kind, 0);
        EXPECT_TRUE(particles.empty()) << "no sparks until it shows";
        // Frame n follows n ticks after the spawn; frame 0 is the spawn's own.
        std::vector<int> sparks_per_frame, drawn_frames;
        std::vector<float> ys;
        // The longest case ends after 45 + 75 = 120 frames, so 200 leaves room to catch a late
        // picture or a second burst.
        for (int n = 0; n < 200; ++n) {
            if (n > 0)
                ANCMT_tick();
            // Taken after the tick, so the per-frame figures count only what ANCMT_draw() adds.
            // The total checked below would also include sparks from a tick.
            const size_t before_p = particles.size(), before_s = sprites.size();
            ANCMT_draw();
            sparks_per_frame.push_back(static_cast<int>(particles.size() - before_p));
            if (sprites.size() > before_s) {
                drawn_frames.push_back(n);
                ys.push_back(sprites.back().y);
                EXPECT_EQ(sprites.back().tex, *c.tex);
            }
        }
        ASSERT_EQ(drawn_frames.size(), 75u);
        EXPECT_EQ(drawn_frames.front(), c.delay);
        EXPECT_EQ(sparks_per_frame[c.delay], 12);
        EXPECT_EQ(static_cast<int>(particles.size()), 12) << "the sparks fire once";
        EXPECT_FLOAT_EQ(ys[0], 480);
        // A special holds its first height for one extra frame before it rises. Its 75th picture
        // has therefore moved 73 pixels, to 407, where a combination gets to 406.
        EXPECT_FLOAT_EQ(ys[1], 480);
        EXPECT_FLOAT_EQ(ys[2], 479);
        EXPECT_FLOAT_EQ(ys.back(), 407);
    }
}

TEST_F(Ancmt, FullPoolsOverwriteTheirOldestRecord)
{
    // The 65th time-lost picture lands on the first one.
    ANCMT_spawn_time_lost(0);
    const int first = fresh(ancmt_time_lost_pool, 30);
    ASSERT_GE(first, 0);
    // No ticks in between: all 64 stay at full life, which is why `first` had to be found before
    // this loop.
    for (int i = 1; i < 64; ++i)
        ANCMT_spawn_time_lost(0);
    EXPECT_EQ(alive(ancmt_time_lost_pool), 64);
    // The flag is stored as given, so 7 marks this record among the zeros. Counting the sevens
    // then shows that just one record was written.
    ANCMT_spawn_time_lost(7);
    EXPECT_EQ(alive(ancmt_time_lost_pool), 64);
    EXPECT_EQ(ancmt_time_lost_pool[first].minus_four, 7);
    int sevens = 0;
    for (const AncmtTimeLost& rec : ancmt_time_lost_pool)
        sevens += (rec.minus_four == 7);
    EXPECT_EQ(sevens, 1);

    // The 33rd combination picture within its life replaces the first at once.
    ANCMT_spawn_combo(2);
    const int first_combo = fresh(ancmt_combo_pool, 75);
    ASSERT_GE(first_combo, 0);
    for (int i = 1; i < 32; ++i) {
        // Ageing between spawns leaves the first record at 75 - 31 = 44 when the pool is full, so
        // it is replaced while still showing. These ticks also run out the time-lost pictures from
        // above, which had only 30.
        ANCMT_tick();
        ANCMT_spawn_combo(2);
    }
    EXPECT_EQ(alive(ancmt_combo_pool), 32);
    ANCMT_spawn_combo(4);
    EXPECT_EQ(ancmt_combo_pool[first_combo].count, 4);
    EXPECT_EQ(ancmt_combo_pool[first_combo].life, 75);
    EXPECT_EQ(ancmt_combo_pool[first_combo].y, 480);
    sprites.clear();
    ANCMT_draw();
    int twos = 0;
    for (const Sprite& s : sprites)
        twos += (s.tex == ancmt_combo_gfx[0]);
    EXPECT_EQ(twos, 31);

    // The ninth special takes the first special's record.
    ANCMT_spawn_special(ANCMT_SQUARE);
    // 120 is the square's delay of 45 plus 75. The two-colour specials that follow start at 90,
    // and the ninth at 30 + 75 = 105, so life and kind both tell which spawn owns the record.
    const int first_special = fresh(ancmt_special_pool, 120);
    ASSERT_GE(first_special, 0);
    for (int i = 1; i < 8; ++i)
        ANCMT_spawn_special(ANCMT_TWO_COLOURS);
    ANCMT_spawn_special(ANCMT_TWO_DIRECTIONS);
    EXPECT_EQ(ancmt_special_pool[first_special].kind, ANCMT_TWO_DIRECTIONS);
    EXPECT_EQ(ancmt_special_pool[first_special].life, 105);
}

TEST_F(Ancmt, DrawingAddsThePictures)
{
    ANCMT_spawn(ANCMT_MINUS_ONE, 0);
    ANCMT_draw();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    // Each colour is multiplied by itself and added to what is there: 0.5 adds 0.25 and black adds
    // nothing. A darker current colour is therefore enough to fade a picture out.
    EXPECT_EQ(src, GL_SRC_COLOR);
    EXPECT_EQ(dst, GL_ONE);
}

// Missing time-lost pictures are reported by the module itself, then loaded as placeholders.
TEST(AncmtLoad, MissingTimeLostPicturesAreReported)
{
    // This test doesn't use the fixture, so it has to start GL itself in case it is run alone.
    TESTGL_setup();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    TestDir dir;
    // The module looks for its pictures by relative path, so changing the working folder is what
    // makes them missing.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);

    testing::internal::CaptureStderr();
    ANCMT_load_time_lost();
    std::string err = testing::internal::GetCapturedStderr();
    // The whole text is compared, colour codes and source position included, so a report worded or
    // placed differently fails.
    EXPECT_NE(err.find("\n\033[31msrc/announcements, ANCMT_load_time_lost(), line 139\033[0m: "
                       "missing image: ./gfx/announcement/minus_one.pcx"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("\n\033[31msrc/announcements, ANCMT_load_time_lost(), line 143\033[0m: "
                       "missing image: ./gfx/announcement/minus_four.pcx"),
              std::string::npos)
        << err;
    EXPECT_LT(err.find("line 139"), err.find("line 143"));
    // Even with no files, both names must end up as real and separate textures, so that drawing
    // still has something to bind.
    EXPECT_NE(ancmt_minus_time_gfx, 0u);
    EXPECT_NE(ancmt_minus_four_gfx, 0u);
    EXPECT_NE(ancmt_minus_time_gfx, ancmt_minus_four_gfx);
    ANCMT_unload_time_lost();

    // Present (if unreadable) files are not the module's to report.
    ASSERT_EQ(system(("mkdir -p " + dir.path + "/gfx/announcement").c_str()), 0);
    // One byte is enough for the file to exist but not to be a picture. The check below looks only
    // for the function's name, so messages from elsewhere are allowed.
    TEST_write_file(dir.path + "/gfx/announcement/minus_one.pcx", "x");
    TEST_write_file(dir.path + "/gfx/announcement/minus_four.pcx", "x");
    testing::internal::CaptureStderr();
    ANCMT_load_time_lost();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("ANCMT_load_time_lost"), std::string::npos) << err;
    ANCMT_unload_time_lost();

    // The working folder belongs to the whole process, and later tests may load by relative path.
    ASSERT_EQ(chdir(cwd), 0);
}
