// Real-time behaviour of the loop with the real heartbeat. Run alone (see tests/CMakeLists.txt):
// a busy machine would distort the frame rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common.h"
#include "main.h"
#include "testgl.h"

namespace {

std::vector<std::string> calls;
void (*on_tick)() = nullptr;

void rec_nothing() {}
void rec_tick() { calls.push_back("tick"); if (on_tick) on_tick(); }
void rec_draw() { calls.push_back("draw"); }

const MAIN_screen timing_table[3] = {
    {rec_nothing, rec_nothing, rec_nothing, rec_tick, rec_draw},
    {rec_nothing, rec_nothing, rec_nothing, rec_tick, rec_draw},
    {rec_nothing, rec_nothing, rec_nothing, rec_tick, rec_draw},
};

class MainLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        TESTGL_setup();
        calls.clear();
        on_tick = nullptr;
        common_curr_state_done = 0;
    }
};

} // namespace

TEST_F(MainLoop, SlowPassRunsOneTickAndWaitsForAFreshHeartbeat)
{
    // The tick takes three heartbeat periods; the heartbeats that fall into it collapse.
    on_tick = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    ASSERT_TRUE(MAIN_start(timing_table));
    calls.clear();
    ASSERT_TRUE(MAIN_pass(timing_table, MAIN_wait_heartbeat));
    EXPECT_EQ(calls, (std::vector<std::string>{"tick", "draw"}));
    EXPECT_EQ(common_time_for_logic, 0) << "the flag is cleared after the tick, not counted";
}

TEST_F(MainLoop, SustainsSixtyFramesPerSecondAndNeverMore)
{
    // A second of frames is sampled by the timer; the first whole second after start-up is
    // judged, with two more tries in case another process stole the machine for a moment.
    ASSERT_TRUE(MAIN_start(timing_table));
    int best = 0;
    for (int attempt = 0; attempt < 3 && best < 55; ++attempt) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2300);
        while (std::chrono::steady_clock::now() < end)
            ASSERT_TRUE(MAIN_pass(timing_table, MAIN_wait_heartbeat));
        EXPECT_LE(common_frames_per_sec, 61) << "one frame per heartbeat at most";
        best = std::max(best, static_cast<int>(common_frames_per_sec));
    }
    EXPECT_GE(best, 55);
}

