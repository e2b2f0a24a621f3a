// Background music: track switching and the fade, observed at the DUMB player calls so the
// results are the same with or without a sound card.
// WRAP: dumb_load_xm_quick unload_duh al_start_duh al_stop_duh al_poll_duh al_duh_set_volume
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common.h"
#include "testgl.h"

namespace {
struct PlayerLog {
    std::vector<std::string> loads;
    int starts = 0, stops = 0, polls = 0;
    std::vector<float> volumes;
    float start_volume = 0;
};
PlayerLog plog;
// Distinct non-null handles; the game never looks inside them.
char fake_duh, fake_player;
} // namespace

extern "C" DUH* __wrap_dumb_load_xm_quick(const char* path)
{
    plog.loads.push_back(path);
    return reinterpret_cast<DUH*>(&fake_duh);
}
extern "C" void __wrap_unload_duh(DUH*) {}
extern "C" AL_DUH_PLAYER* __wrap_al_start_duh(DUH*, int, long, float volume, long, int)
{
    ++plog.starts;
    plog.start_volume = volume;
    return reinterpret_cast<AL_DUH_PLAYER*>(&fake_player);
}
extern "C" void __wrap_al_stop_duh(AL_DUH_PLAYER* p)
{
    if (p != nullptr)
        ++plog.stops;
}
extern "C" int __wrap_al_poll_duh(AL_DUH_PLAYER*) { ++plog.polls; return 0; }
extern "C" void __wrap_al_duh_set_volume(AL_DUH_PLAYER*, float v) { plog.volumes.push_back(v); }

namespace {

// Runs in a scratch folder holding ./bgm/01.xm and ./bgm/02.xm (their contents never matter:
// loading is observed, not performed); track 3 is missing.
class CommonMusic : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static TestDir dir;
        std::filesystem::create_directories(dir.path + "/bgm");
        TEST_write_file(dir.path + "/bgm/01.xm", "x");
        TEST_write_file(dir.path + "/bgm/02.xm", "x");
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        TESTGL_setup();
    }
    void SetUp() override
    {
        // Silence and forget the track, so every test starts from the game's start state.
        COMMON_set_bgm(3);
        common_curr_bgm = 0;
        common_should_fade_bgm = 0;
        common_bgm_fade_done = 0;
        plog = PlayerLog();
    }
    static void flip(int n)
    {
        for (int i = 0; i < n; ++i)
            COMMON_flip_buffer();
    }
};

} // namespace

TEST_F(CommonMusic, FadeEndsOnTheHundredAndTwelfthStep)
{
    COMMON_set_bgm(1);
    ASSERT_EQ(plog.starts, 1);
    EXPECT_FLOAT_EQ(plog.start_volume, 0.96f);
    EXPECT_EQ(plog.loads, std::vector<std::string>{"./bgm/01.xm"});
    COMMON_fade_bgm();
    flip(111);
    EXPECT_EQ(common_bgm_fade_done, 0);
    EXPECT_GE(common_duhvol, 0.01f);
    flip(1);
    EXPECT_NE(common_bgm_fade_done, 0);
    EXPECT_LT(common_duhvol, 0.01f);
    EXPECT_EQ(plog.volumes.size(), 112u);
    EXPECT_EQ(plog.polls, 112);

    // The fade goes on shrinking, and a new track starts fresh.
    flip(3);
    EXPECT_LT(plog.volumes.back(), plog.volumes[111]);
    COMMON_set_bgm(2);
    EXPECT_FLOAT_EQ(common_duhvol, 0.96f);
    EXPECT_EQ(common_bgm_fade_done, 0);
    EXPECT_EQ(common_should_fade_bgm, 0);
    EXPECT_EQ(COMMON_get_bgm(), 2);
}

TEST_F(CommonMusic, SameTrackIsNotRestartedAndTheFadeGoesOn)
{
    COMMON_set_bgm(1);
    COMMON_fade_bgm();
    flip(10);
    const float vol = common_duhvol;
    COMMON_set_bgm(1);
    EXPECT_EQ(plog.starts, 1);
    EXPECT_EQ(plog.stops, 0);
    EXPECT_FLOAT_EQ(common_duhvol, vol);
    EXPECT_NE(common_should_fade_bgm, 0);
    flip(102);
    EXPECT_NE(common_bgm_fade_done, 0);
}

TEST_F(CommonMusic, MissingTrackSilencesAndKeepsItsNumber)
{
    COMMON_set_bgm(1);
    COMMON_set_bgm(3);
    EXPECT_EQ(plog.stops, 1);
    EXPECT_EQ(common_duhplyr, nullptr);
    EXPECT_EQ(COMMON_get_bgm(), 3);
    flip(5);
    EXPECT_EQ(plog.polls, 0) << "nothing is streamed without a player";
}

TEST_F(CommonMusic, FadeWithoutAPlayerIsDoneAtOnce)
{
    COMMON_set_bgm(3);
    ASSERT_EQ(common_duhplyr, nullptr);
    common_bgm_fade_done = 0;
    COMMON_fade_bgm();
    EXPECT_NE(common_bgm_fade_done, 0);
}
