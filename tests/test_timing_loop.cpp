// Real-time behaviour of the loop with the real heartbeat. The tests assert what the loop
// guarantees, never how fast a (possibly busy) machine runs it: the frame rate itself is
// measured and reported by bench/bench_frames.
#include <gtest/gtest.h>

#include <allegro.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common.h"
#include "main.h"
#include "testgl.h"

namespace {

constexpr double HEARTBEATS_PER_SECOND = static_cast<double>(TIMERS_PER_SECOND) / COMMON_HEARTBEAT_COUNTS;

std::vector<std::string> calls;
void (*on_tick)() = nullptr;
void (*on_draw)() = nullptr;

void rec_nothing() {}
void rec_tick() { calls.push_back("tick"); if (on_tick) on_tick(); }
void rec_draw() { calls.push_back("draw"); if (on_draw) on_draw(); }

const MAIN_screen timing_table[3] = {
    {rec_nothing, rec_nothing, rec_nothing, rec_tick, rec_draw},
    {rec_nothing, rec_nothing, rec_nothing, rec_tick, rec_draw},
    {rec_nothing, rec_nothing, rec_nothing, rec_tick, rec_draw},
};

// A test may stop the heartbeat; whatever happens, the next test finds it running again.
struct HeartbeatRestorer {
    ~HeartbeatRestorer() { install_int_ex(game_heartbeat, COMMON_HEARTBEAT_COUNTS); }
};

class MainLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        TESTGL_setup();
        calls.clear();
        on_tick = nullptr;
        on_draw = nullptr;
        common_curr_state_done = 0;
    }
};

int flag_at_tick = -1, flag_at_draw = -1, flag_at_wait = -1;

} // namespace

TEST_F(MainLoop, SlowPassRunsOneTickAndWaitsForAFreshHeartbeat)
{
    HeartbeatRestorer restore;
    // The tick takes three heartbeat periods, then stops the heartbeat: from then on only the
    // loop writes the flag, so what the draw and the next wait see does not race the timer.
    on_tick = [] {
        flag_at_tick = common_time_for_logic;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        remove_int(game_heartbeat);
    };
    on_draw = [] { flag_at_draw = common_time_for_logic; };
    ASSERT_TRUE(MAIN_start(timing_table));
    calls.clear();
    ASSERT_TRUE(MAIN_pass(timing_table, MAIN_wait_heartbeat));
    EXPECT_EQ(calls, (std::vector<std::string>{"tick", "draw"}));
    EXPECT_NE(flag_at_tick, 0) << "the tick runs on the heartbeat that ended the wait";
    EXPECT_EQ(flag_at_draw, 0) << "the flag is cleared after the tick: the heartbeats during it collapse";

    // The next pass must wait for a heartbeat that arrives after the clear.
    on_tick = nullptr;
    calls.clear();
    ASSERT_TRUE(MAIN_pass(timing_table, [] {
        flag_at_wait = common_time_for_logic;
        install_int_ex(game_heartbeat, COMMON_HEARTBEAT_COUNTS);
        MAIN_wait_heartbeat();
    }));
    EXPECT_EQ(flag_at_wait, 0) << "nothing was left over to run a second tick at once";
    EXPECT_EQ(calls, (std::vector<std::string>{"tick", "draw"}));
}

TEST_F(MainLoop, NeverMoreFramesThanHeartbeats)
{
    // The timer may deliver late heartbeats in a burst, but never more than one per period on
    // average; a burst sets the flag once, and each pass consumes one setting of it.
    ASSERT_TRUE(MAIN_start(timing_table));
    ASSERT_TRUE(MAIN_pass(timing_table, MAIN_wait_heartbeat));   // in step with the heartbeat
    int passes = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(MAIN_pass(timing_table, MAIN_wait_heartbeat));
        ++passes;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(passes, HEARTBEATS_PER_SECOND * seconds + 2) << "one frame per heartbeat at most";
    RecordProperty("frames_per_second", static_cast<int>(passes / seconds));
}
