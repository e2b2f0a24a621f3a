/*
 * Checks how animation frames are read from disk into a set of GL textures and released again.
 * Each test writes small one-colour TGA files into a scratch folder, one subfolder per animation,
 * then runs ENTGFX_load on a zeroed set and looks at the counts, the texture names and, where
 * position matters, the colours. The colour identifies which file ended up in which entry. A set
 * has to be zeroed before its first load, and ENTGFX_unload comes before it is loaded again.
 */
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <allegro.h>

#include "entity_gfx.h"
#include "testgl.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A 4x4 picture of one colour, written the way the game's art is stored.
void write_frame(const std::string& folder, const char* anim, int frame, int r, int g, int b)
{
    // Succeeds when the folder is already there, so several frames can go into one animation.
    std::filesystem::create_directories(folder + "/" + anim);
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%s/%02d.tga", folder.c_str(), anim, frame);
    BITMAP* bmp = create_bitmap_ex(32, 4, 4);
    // A failed ASSERT only leaves this helper, not the test that called it, which is why the tests
    // check HasFatalFailure() after writing their files.
    ASSERT_NE(bmp, nullptr);
    clear_to_color(bmp, makeacol_depth(32, r, g, b, 255));
    ASSERT_EQ(save_tga(path, bmp, nullptr), 0) << path;
    destroy_bitmap(bmp);
}

// The colour of texel (0, 0) of a loaded texture.
std::array<int, 3> texture_colour(unsigned int name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    // Room for exactly 4 x 4 texels of 4 bytes. glGetTexImage writes the whole level, so a larger
    // picture would run past the end.
    std::array<std::uint8_t, 4 * 4 * 4> texels{};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // COMMON_load_texture caches the bound name; leave GL bound to nothing it doesn't know about.
    glBindTexture(GL_TEXTURE_2D, 0);
    return {texels[0], texels[1], texels[2]};
}

// The load leaves entries without a file as they were, so the set must start with zeros for an
// unused entry to read as 0.
ENTGFX_set zeroed_set()
{
    ENTGFX_set set{};
    return set;
}

class EntgfxLoad : public ::testing::Test {
protected:
    void SetUp() override { TESTGL_setup(); }
};

TEST_F(EntgfxLoad, FramesLandInTheirNumberedEntriesAcrossGaps)
{
    TestDir dir;
    write_frame(dir.path, "idle", 0, 255, 0, 0);
    write_frame(dir.path, "idle", 1, 0, 0, 255);
    write_frame(dir.path, "idle", 3, 0, 255, 0);
    write_frame(dir.path, "right", 15, 255, 255, 0);   // only the last number
    // Red goes from 0 to 150 in steps of 10, so every one of the 16 frames has its own colour.
    for (int j = 0; j < ENTGFX_MAX_FRAMES; ++j)
        write_frame(dir.path, "lose", j, 10 * j, 0, 0);
    write_frame(dir.path, "win", 16, 9, 9, 9);   // beyond the 16 frames: never read
    ASSERT_FALSE(HasFatalFailure());

    ENTGFX_set set = zeroed_set();
    // A marker value, so that an entry overwritten with 0 would be noticed as well as one given a
    // texture.
    constexpr unsigned int untouched = 0xBEEFu;
    set.frames[ENTGFX_IDLE][2] = untouched;   // the gap keeps what it held
    ENTGFX_load(dir.path.c_str(), &set);

    // The counts are of files found, not the highest number plus one: idle has 0, 1 and 3 and
    // counts 3, and right has only 15 and counts 1.
    const std::array<int, ENTGFX_NUM_ANIMS> expect_counts = {3, 0, 1, 0, 0, 0, 16};
    for (int i = 0; i < ENTGFX_NUM_ANIMS; ++i)
        EXPECT_EQ(set.num_frames[i], expect_counts[i]) << entgfx_pathnames[i];

    EXPECT_EQ(set.frames[ENTGFX_IDLE][2], untouched);
    for (int j : {0, 1, 3})
        EXPECT_TRUE(glIsTexture(set.frames[ENTGFX_IDLE][j])) << "idle entry " << j;
    // By colour: 03.tga is entry 3, not squeezed into the gap at 2.
    EXPECT_EQ(texture_colour(set.frames[ENTGFX_IDLE][0]), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(texture_colour(set.frames[ENTGFX_IDLE][1]), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(texture_colour(set.frames[ENTGFX_IDLE][3]), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(texture_colour(set.frames[ENTGFX_RIGHT][15]), (std::array<int, 3>{255, 255, 0}));
    for (int j = 0; j < 15; ++j)
        EXPECT_EQ(set.frames[ENTGFX_RIGHT][j], 0u) << "right entry " << j;
    for (int j = 0; j < ENTGFX_MAX_FRAMES; ++j)
        EXPECT_EQ(texture_colour(set.frames[ENTGFX_LOSE][j])[0], 10 * j) << "lose entry " << j;
    for (int i : {ENTGFX_LEFT, ENTGFX_UP, ENTGFX_DOWN, ENTGFX_WIN})
        for (unsigned int name : set.frames[i])
            EXPECT_EQ(name, 0u) << entgfx_pathnames[i];

    ENTGFX_unload(&set);
}

TEST_F(EntgfxLoad, AnimationFolderNames)
{
    const std::array<const char*, ENTGFX_NUM_ANIMS> names = {"idle", "left", "right", "up",
                                                             "down", "win", "lose"};
    TestDir dir;
    for (int i = 0; i < ENTGFX_NUM_ANIMS; ++i) {
        EXPECT_STREQ(entgfx_pathnames[i], names[i]);
        // A different count for each animation means that two swapped folders would show up in the
        // counts below.
        for (int j = 0; j <= i; ++j)   // animation i gets i + 1 frames
            write_frame(dir.path, names[i], j, 0, 0, 0);
    }
    ASSERT_FALSE(HasFatalFailure());
    ENTGFX_set set = zeroed_set();
    ENTGFX_load(dir.path.c_str(), &set);
    for (int i = 0; i < ENTGFX_NUM_ANIMS; ++i)
        EXPECT_EQ(set.num_frames[i], i + 1) << names[i];
    ENTGFX_unload(&set);
}

// Folders that hold nothing to load: no frame, no texture, no report.
TEST_F(EntgfxLoad, NothingFoundLoadsNothingSilently)
{
    TestDir dir;
    // In the second case the folder itself exists but has no animation subfolders.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"folder does not exist", dir.path + "/nobody"},
        {"folder exists but is empty", dir.path},
        {"path longer than the 4096-byte buffer", dir.path + "/" + std::string(5000, 'a')},
    };
    for (const auto& [what, folder] : cases) {
        SCOPED_TRACE(what);
        ENTGFX_set set = zeroed_set();
        testing::internal::CaptureStderr();
        ENTGFX_load(folder.c_str(), &set);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "");
        for (int i = 0; i < ENTGFX_NUM_ANIMS; ++i) {
            EXPECT_EQ(set.num_frames[i], 0) << entgfx_pathnames[i];
            for (unsigned int name : set.frames[i])
                EXPECT_EQ(name, 0u);
        }
    }
}

TEST_F(EntgfxLoad, UnloadDeletesEveryTextureAndClearsTheCounts)
{
    TestDir dir;
    write_frame(dir.path, "idle", 0, 255, 0, 0);
    // Entry 5 lies beyond the count of 2, so an unload that stopped at num_frames would leave this
    // texture behind.
    write_frame(dir.path, "idle", 5, 255, 0, 0);
    write_frame(dir.path, "down", 2, 0, 0, 255);
    ASSERT_FALSE(HasFatalFailure());

    ENTGFX_set set = zeroed_set();
    ENTGFX_load(dir.path.c_str(), &set);
    // The names are copied first, so the checks after the unload do not depend on what it leaves
    // in the set.
    const unsigned int idle0 = set.frames[ENTGFX_IDLE][0];
    const unsigned int idle5 = set.frames[ENTGFX_IDLE][5];
    const unsigned int down2 = set.frames[ENTGFX_DOWN][2];
    ASSERT_TRUE(glIsTexture(idle0));
    ASSERT_TRUE(glIsTexture(idle5));
    ASSERT_TRUE(glIsTexture(down2));

    ENTGFX_unload(&set);
    EXPECT_FALSE(glIsTexture(idle0));
    EXPECT_FALSE(glIsTexture(idle5));
    EXPECT_FALSE(glIsTexture(down2));
    for (int i = 0; i < ENTGFX_NUM_ANIMS; ++i)
        EXPECT_EQ(set.num_frames[i], 0) << entgfx_pathnames[i];

    // Loading again after an unload counts from zero, not on top of the old counts.
    ENTGFX_load(dir.path.c_str(), &set);
    // Had the old counts been kept, this would be 4 and the next one 2.
    EXPECT_EQ(set.num_frames[ENTGFX_IDLE], 2);
    EXPECT_EQ(set.num_frames[ENTGFX_DOWN], 1);
    EXPECT_TRUE(glIsTexture(set.frames[ENTGFX_IDLE][0]));
    ENTGFX_unload(&set);
}

} // namespace
