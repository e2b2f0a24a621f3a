// The gameplay screen's pick of a music track, over the whole range of the random source.
// WRAP: rand
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "common.h"
#include "common_audio.h"
#include "gameplay.h"
#include "testgl.h"
#include "testrand.h"

TEST(GameplayTracks, EveryRandomValuePicksAPlayableTrack)
{
    TESTGL_setup();
    common_next_state_param = 5;
    struct Case { int rnd, bgm, want; } cases[] = {
        {0, 0, 2},                 // (0 + 0 + 1) % 6 + 1
        {4, 99, 3},                // the menu's track takes part in the sum
        {INT_MAX, 99, 6},         // near the top, the sum must not wrap to a negative track
        {INT_MAX - 50, 6, 1},
    };
    for (const auto& c : cases) {
        TEST_rand_script = {c.rnd};
        common_curr_bgm = c.bgm;
        GAMEPLAY_init();
        EXPECT_TRUE(TEST_rand_script.empty()) << "the pick draws the scripted number";
        EXPECT_EQ(gameplay_next_bgm, c.want) << c.rnd << " + " << c.bgm;
    }
}
