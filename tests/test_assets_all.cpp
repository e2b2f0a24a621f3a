// Every data file the game reads, from the run folder the build fills: each picture
// through Allegro's load_bitmap (sizes checked where the drawing depends on them), each
// effect through load_sample, each tune through DUMB, each level map at 15x17. And the
// asset tool itself: two runs must give the same bytes, or a rebuild changes the game.
#include <allegro.h>
#include <aldumb.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "testgl.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

// Returns void because gtest's fatal checks leave by a plain return. If Allegro doesn't start,
// DUMB is not set up either. Registering the standard files is what lets DUMB open a tune by its
// path.
void start_libraries()
{
    ASSERT_NO_FATAL_FAILURE(TEST_start_allegro_headless());
    dumb_register_stdfiles();
}

// The pattern must hold exactly one int conversion: "./lvl/%02d.pcx" with 3 gives "./lvl/03.pcx".
// A result of 256 characters or more would be cut short.
std::string numbered(const char* pattern, int n)
{
    char path[256];
    std::snprintf(path, sizeof path, pattern, n);
    return path;
}

// A picture the game loads; w and h 0 where the game draws it at any size, and
// `alpha` where its transparency matters to the drawing.
struct Picture {
    std::string path;
    // The defaults let an entry give just a path. The height is looked at only when the width
    // isn't 0, so a size has to be given as a pair.
    int w = 0, h = 0;
    bool alpha = false;
};

std::vector<Picture> pictures()
{
    // Written out by hand, not read from the folder, so a picture that is absent fails instead of
    // going unnoticed. The loops below add the numbered series, for 92 pictures in all. The font
    // sheet and the level maps have tests of their own.
    std::vector<Picture> list = {
        {"./gfx/puzzle/wall.tga"},
        {"./gfx/puzzle/exit-door.tga"},
        {"./gfx/puzzle/exit-sign.tga", 128, 64},
        {"./gfx/puzzle/puzzle-back.tga"},
        {"./gfx/puzzle/puzzle-border.tga", 512, 512, true},
        {"./gfx/puzzle/reticle/reticle.tga"},
        {"./gfx/timer/hourglass.tga", 128, 256},
        {"./gfx/timer/sand-top.tga", 128, 256},
        {"./gfx/timer/sand-bottom.tga", 128, 256},
        {"./gfx/announcement/minus_one.pcx", 128, 64},
        {"./gfx/announcement/minus_four.pcx", 128, 64},
        {"./gfx/announcement/2colours.pcx", 180, 90},
        {"./gfx/announcement/2directions.pcx", 180, 90},
        {"./gfx/announcement/square.pcx", 180, 90},
        {"./gfx/announcement/fourormore.pcx", 180, 90},
        {"./gfx/round/ready.tga"},
        {"./gfx/round/go.tga"},
        {"./gfx/round/win.tga"},
        {"./gfx/round/loss.tga"},
        {"./gfx/mainmenu/logo.tga"},
        {"./gfx/mainmenu/highlight.pcx"},
        {"./gfx/splash/splash.tga"},
        {"./gfx/transition/wipe_in.pcx"},
        {"./gfx/transition/wipe_out.pcx"},
        {"./gfx/mouse/cursor.tga"},
        {"./gfx/mouse/shockring.pcx"},
        {"./gfx/particle/confetti.tga"},
        {"./gfx/background/star.tga"},
    };
    for (int n = 1; n <= 6; ++n) {
        list.push_back({numbered("./gfx/puzzle/%02d.tga", n)});
        list.push_back({numbered("./gfx/particle/heart/%02d.tga", n)});
        list.push_back({numbered("./gfx/particle/spark/%02d.tga", n)});
        // The background numbers have no leading zero, unlike the three series above.
        list.push_back({numbered("./gfx/background/bgscroll%d.tga", n)});
    }
    // Starts at 2 and stops at 5, the lengths for which there is a combination picture.
    for (int n = 2; n <= 5; ++n)
        list.push_back({numbered("./gfx/announcement/%1dcombo.pcx", n), 180, 90});
    for (int n = 1; n <= 12; ++n)
        list.push_back({numbered("./gfx/puzzle/shine/shine%02d.tga", n)});
    for (int n = 1; n <= 24; ++n)
        list.push_back({numbered("./gfx/hero/idle%02d.tga", n), 32, 64, true});
    return list;
}

class AssetsAll : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_libraries(); }
    // Both settings are global to Allegro and decide what load_bitmap returns, so they are put
    // back before each test.
    void SetUp() override
    {
        // As the game's texture loader asks: 24-bit delivery, 32-bit kept when it has alpha.
        set_color_depth(24);
        set_color_conversion(0xFFFFF);
    }
};

TEST_F(AssetsAll, EveryPictureLoadsAtTheSizeTheGameDrawsIt)
{
    for (const Picture& p : pictures()) {
        SCOPED_TRACE(p.path);
        BITMAP* bmp = load_bitmap(p.path.c_str(), nullptr);
        // A null bitmap can't be inspected, so this ends the whole test at the first picture that
        // fails to load. Wrong sizes only get noted, and the loop goes on.
        ASSERT_NE(bmp, nullptr) << "missing or unreadable";
        EXPECT_GT(bmp->w, 0);
        EXPECT_GT(bmp->h, 0);
        if (p.w) {
            EXPECT_EQ(bmp->w, p.w);
            EXPECT_EQ(bmp->h, p.h);
        }
        if (p.alpha) {
            // With the settings from SetUp a picture without alpha arrives at 24 bits, so a depth
            // of 32 shows that the channel is there.
            EXPECT_EQ(bitmap_color_depth(bmp), 32) << "needs an alpha channel";
        }
        destroy_bitmap(bmp);
    }
}

TEST_F(AssetsAll, FontSheetIsAGridOf16By8EqualCellsWithAlpha)
{
    BITMAP* bmp = load_bitmap("./gfx/font/gamefont.tga", nullptr);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->w % 16, 0) << bmp->w;
    EXPECT_EQ(bmp->h % 8, 0) << bmp->h;
    // A sheet of 256x128 gives cells of 16 by 16 and passes. One of 256x256 would pass both
    // remainder checks but give cells of 16 by 32. The remainders come first because the divisions
    // here would hide a leftover.
    EXPECT_EQ(bmp->w / 16, bmp->h / 8) << "glyphs are drawn as squares";
    EXPECT_EQ(bitmap_color_depth(bmp), 32);
    destroy_bitmap(bmp);
}

TEST_F(AssetsAll, EveryLevelMapIs15By17)
{
    for (int level = 1; level <= 10; ++level) {
        const std::string path = numbered("./lvl/%02d.pcx", level);
        SCOPED_TRACE(path);
        BITMAP* bmp = load_bitmap(path.c_str(), nullptr);
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(bmp->w, 15);
        EXPECT_EQ(bmp->h, 17);
        // A map saved with an alpha channel would keep 32 bits under the fixture's settings and
        // fail here, even at the right size.
        EXPECT_EQ(bitmap_color_depth(bmp), 24) << "the map reader compares 24-bit colours";
        destroy_bitmap(bmp);
    }
}

TEST_F(AssetsAll, EverySoundLoads)
{
    const char* const names[] = {"rotate", "match1", "match2", "match3", "match4", "match5",
                                 "ready",  "go",     "win",    "loss",   "start"};
    for (const char* name : names) {
        const std::string path = std::string("./snd/") + name + ".wav";
        SCOPED_TRACE(path);
        SAMPLE* s = load_sample(path.c_str());
        ASSERT_NE(s, nullptr);
        // The length is counted in samples, so a file that loads but holds a single one is still
        // refused.
        EXPECT_GT(s->len, 1u) << "a one-sample placeholder is not a sound";
        destroy_sample(s);
    }
}

TEST_F(AssetsAll, EveryTuneLoadsWithDumb)
{
    // Track 99 stands apart from the run of 1 to 6, so it is listed by hand. Two digits are enough
    // for all seven names.
    for (int track : {99, 1, 2, 3, 4, 5, 6}) {
        const std::string path = numbered("./bgm/%02d.xm", track);
        SCOPED_TRACE(path);
        DUH* duh = dumb_load_xm_quick(path.c_str());
        ASSERT_NE(duh, nullptr);
        unload_duh(duh);
    }
}

// Every regular file below `root`, by relative path, with its bytes.
std::map<std::string, std::string> tree(const std::string& root)
{
    // Keys are relative to `root`, so trees under different folders can be compared name by name.
    // Folders themselves are not entered, so an empty one makes no difference.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = TEST_read_file(entry.path().string());
    return files;
}

TEST(AssetTool, TwoRunsWriteIdenticalBytes)
{
    const std::string build = TEST_build_dir();
    const char* source = std::getenv("PLUMQUIST_SOURCE_DIR");
    // The variable has to be set by whoever runs the test. The check comes before the pointer is
    // joined into a command, which a null would break.
    ASSERT_NE(source, nullptr);
    TestDir first, second;
    for (const TestDir* dir : {&first, &second}) {
        // The tool is handed two output folders, and both are created before it starts. Each run
        // gets its own pair, so the second can't pick up files left by the first.
        fs::create_directories(dir->path + "/run");
        fs::create_directories(dir->path + "/build");
        const std::string cmd = build + "/tools/assettool '" + source + "/assets' '" + dir->path +
                                "/run' '" + dir->path + "/build' > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    const auto a = tree(first.path), b = tree(second.path);
    // At least the 11 sounds, 7 tunes and 10 level maps that the tests above load, 28 files. It
    // also stops two empty trees from passing as identical.
    EXPECT_GE(a.size(), 11u + 7u + 10u) << "the tool wrote too few files";
    // With equal counts, finding each name of `a` in `b` is enough to prove that both runs wrote
    // the same set of files.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        SCOPED_TRACE(name);
        const auto other = b.find(name);
        ASSERT_NE(other, b.end()) << "written by one run only";
        // Two empty files would compare as equal, so emptiness needs its own check.
        EXPECT_FALSE(bytes.empty());
        // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not the raw
        // bytes of both versions.
        EXPECT_TRUE(bytes == other->second) << "differs between runs";
    }
}

}  // namespace
