// The main loop's passes, hand-over rules, timers, mouse mapping and fps overlay.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <allegro.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common.h"
#include "common_gfx.h"
#include "common_text.h"
#include "main.h"
#include "testgl.h"
#include "testthreads.h"

namespace {

// Recording screens: every call lands in `calls` as "<op><row>", e.g. "load1".
std::vector<std::string> calls;
// What a screen does on its tick: (row, tick count) -> may set the hand-over variables.
void (*on_tick)(int row) = nullptr;
// Runs after the init entry is logged, so a hook can ask for another state from inside a screen's
// own init.
void (*on_init)(int row) = nullptr;

// The screen table holds plain function pointers that take no argument, so the row number is baked
// in as a template parameter. The entry is logged before the hook runs, which keeps the log in
// call order.
template <int ROW> void rec_init() { calls.push_back("init" + std::to_string(ROW)); if (on_init) on_init(ROW); }
template <int ROW> void rec_load() { calls.push_back("load" + std::to_string(ROW)); }
template <int ROW> void rec_unload() { calls.push_back("unload" + std::to_string(ROW)); }
template <int ROW> void rec_tick() { calls.push_back("tick" + std::to_string(ROW)); if (on_tick) on_tick(ROW); }
template <int ROW> void rec_draw() { calls.push_back("draw" + std::to_string(ROW)); }

// The row index is the state number: leave_to(1) shows up in the log as load1, init1.
const MAIN_screen recording_table[3] = {
    {rec_init<0>, rec_load<0>, rec_unload<0>, rec_tick<0>, rec_draw<0>},
    {rec_init<1>, rec_load<1>, rec_unload<1>, rec_tick<1>, rec_draw<1>},
    {rec_init<2>, rec_load<2>, rec_unload<2>, rec_tick<2>, rec_draw<2>},
};

// Takes the place of the heartbeat wait and raises the tick flag at once, so each pass runs its
// logic with no timer and no delay.
void instant_wait() { common_time_for_logic = 1; }

// Asking to leave takes both variables: the target state, and -1 to mark the current screen as
// finished. Neither calls anything; the next MAIN_pass acts on them.
void leave_to(int next)
{
    common_next_state = next;
    common_curr_state_done = -1;
}

// The hooks, the log and the hand-over variables are globals, so each test has to start and end
// with them neutral; a leftover hook would run in the next test's screens.
class MainLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        TESTGL_setup();
        calls.clear();
        on_tick = nullptr;
        on_init = nullptr;
        common_curr_state_done = 0;
    }
    void TearDown() override
    {
        on_tick = nullptr;
        on_init = nullptr;
        common_curr_state_done = 0;
    }
};

} // namespace

TEST_F(MainLoop, WalksTheScreenTableInHandOverOrder)
{
    // Each screen asks to leave on its first tick: 0 -> 1 -> 2 -> 1 -> 9999.
    static const int route[] = {1, 2, 1, COMMON_STATE_QUIT};
    // A lambda without captures is needed to fit the plain function pointer, so its counter must
    // be static. It is reset below because a static keeps its value if the test is repeated in one
    // process.
    static int step = 0;
    step = 0;
    on_tick = [](int) { leave_to(route[step++]); };

    ASSERT_TRUE(MAIN_start(recording_table));
    int passes = 0;
    // Four passes return true and the fifth, which only unloads screen 1, returns false. The limit
    // of 20 turns a loop that never ends into a failure.
    while (MAIN_pass(recording_table, instant_wait))
        ASSERT_LT(++passes, 20);

    // A screen that asks to leave in its tick is still drawn in that pass; its unload comes at the
    // start of the next one.
    const std::vector<std::string> expected = {
        "load0", "init0", "tick0", "draw0",
        "unload0", "load1", "init1", "tick1", "draw1",
        "unload1", "load2", "init2", "tick2", "draw2",
        "unload2", "load1", "init1", "tick1", "draw1",
        "unload1",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(common_curr_state, COMMON_STATE_QUIT);
    EXPECT_FALSE(MAIN_pass(recording_table, instant_wait)) << "the loop stays ended";
}

TEST_F(MainLoop, QuitFromAnInitEndsWithoutThatScreensUnloadOrTick)
{
    on_tick = [](int row) { if (row == 0) leave_to(1); };
    // Only the target changes here, not the done flag, so a quit set during init has to be noticed
    // by its value. Screen 1 is then neither ticked nor unloaded.
    on_init = [](int row) { if (row == 1) common_next_state = COMMON_STATE_QUIT; };
    ASSERT_TRUE(MAIN_start(recording_table));
    int passes = 0;
    while (MAIN_pass(recording_table, instant_wait))
        ASSERT_LT(++passes, 20);
    const std::vector<std::string> expected = {"load0", "init0", "tick0", "draw0",
                                               "unload0", "load1", "init1"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(common_curr_state, COMMON_STATE_QUIT);
}

// The hand-over is triggered by the done flag, not by a change of state number, so 0 to 0 still
// runs unload, load and init.
TEST_F(MainLoop, LeavingToTheSameStateReloadsIt)
{
    static int ticks = 0;
    ticks = 0;
    on_tick = [](int) { if (++ticks == 1) leave_to(0); };
    ASSERT_TRUE(MAIN_start(recording_table));
    ASSERT_TRUE(MAIN_pass(recording_table, instant_wait));
    ASSERT_TRUE(MAIN_pass(recording_table, instant_wait));
    const std::vector<std::string> expected = {"load0", "init0", "tick0", "draw0",
                                               "unload0", "load0", "init0", "tick0", "draw0"};
    EXPECT_EQ(calls, expected);
    // The hand-over puts the flag back to 0; left at -1, the screen would be reloaded on every
    // pass.
    EXPECT_EQ(common_curr_state_done, 0);
}

// A signal (or the close button, which raises the same flag) takes the Exit hand-over on the
// next pass: the current screen is unloaded and nothing more is ticked, drawn or loaded,
// even when that screen had just asked for another one.
TEST_F(MainLoop, EachQuitSignalEndsTheLoopAtTheNextPass)
{
    // In the fourth case the tick asks for row 2 in the same pass that precedes the signal. The
    // expected log has no load2, so the quit request wins.
    struct Case {
        int sig;
        bool leaving_to_gameplay;
    } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        calls.clear();
        common_quit_requested = 0;
        common_curr_state_done = 0;
        static bool leaving = false;
        leaving = c.leaving_to_gameplay;
        on_tick = [](int) { if (leaving) leave_to(2); };
        // Must come before raise(): with the default action the signal would end the test process.
        MAIN_catch_quit_requests();
        ASSERT_TRUE(MAIN_start(recording_table));
        ASSERT_TRUE(MAIN_pass(recording_table, instant_wait));
        // raise() returns only after the handler has run, so the flag can be checked on the next
        // line.
        ASSERT_EQ(std::raise(c.sig), 0);
        EXPECT_EQ(common_quit_requested, 1);
        EXPECT_FALSE(MAIN_pass(recording_table, instant_wait));
        const std::vector<std::string> expected = {"load0", "init0", "tick0", "draw0", "unload0"};
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(common_curr_state, COMMON_STATE_QUIT);
        EXPECT_FALSE(MAIN_pass(recording_table, instant_wait)) << "the loop stays ended";
        // Puts the default actions back, so a later Ctrl-C still stops the test program.
        for (const int sig : {SIGTERM, SIGINT, SIGHUP})
            std::signal(sig, SIG_DFL);
        common_quit_requested = 0;
    }
}

// With no timer running nothing but the request can end the heartbeat wait. (Run alone, as
// the test command runs it; after a test that started the frame the heartbeat ends it too.)
TEST(MainWait, AQuitRequestEndsTheHeartbeatWait)
{
    common_time_for_logic = 0;
    common_quit_requested = 1;
    std::atomic<bool> returned{false};
    std::thread waiter([&returned] {
        MAIN_wait_heartbeat();
        returned = true;
    });
    // Polls for up to 200 x 10 ms, about two seconds, and stops early once the wait has returned.
    for (int i = 0; i < 200 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Copied before the flag below is set, since that also ends the wait and would make a failure
    // look like a success.
    const bool ended_by_request = returned;
    common_time_for_logic = 1;   // frees a wait that ignored the request
    // The thread writes to a local of this test, and destroying a joinable std::thread terminates
    // the program.
    waiter.join();
    common_quit_requested = 0;
    EXPECT_TRUE(ended_by_request);
}

TEST(CommonMouse, LogicalXFollowsTheAspectRatio)
{
    // The expected values fit x * aspect / (4/3), cut to a whole number: 799 at 16:9 gives 1065.3,
    // so 1065, and at 1.25 gives 749.06, so 749. The y coordinate stays as it was.
    struct Case { float aspect; int in, out; } cases[] = {
        {4.0f / 3.0f, 0, 0}, {4.0f / 3.0f, 1, 1}, {4.0f / 3.0f, 400, 400}, {4.0f / 3.0f, 799, 799},
        {1920.0f / 1080.0f, 799, 1065}, {1920.0f / 1080.0f, 0, 0}, {1.25f, 799, 749},
    };
    const float saved = common_aspect_ratio;
    for (const auto& c : cases) {
        common_aspect_ratio = c.aspect;
        mouse_x = c.in;
        mouse_y = 321;
        COMMON_fixup_mouse_coords();
        EXPECT_EQ(mouse_x, c.out) << c.aspect << " " << c.in;
        EXPECT_EQ(mouse_y, 321);
    }
    common_aspect_ratio = saved;
}

// A scale that rounds to just under 1 would turn some x into x - 1 when cut to an integer, so all
// 800 columns are tried, not a sample.
TEST(CommonMouse, EveryPixelMapsToItselfAtFourThree)
{
    const float saved = common_aspect_ratio;
    common_aspect_ratio = 4.0f / 3.0f;
    for (int x = 0; x < 800; ++x) {
        mouse_x = x;
        COMMON_fixup_mouse_coords();
        ASSERT_EQ(mouse_x, x);
    }
    common_aspect_ratio = saved;
}

TEST(CommonMouse, AFreshPressIsTheFirstCountedTickOfEachButton)
{
    // Buttons held per counted tick, and the fresh presses each tick must show (L, R, -).
    struct Step {
        int buttons;
        char fresh_left, fresh_right;
    };
    // Bit 1 is the left button and bit 2 the right. In the fourth step (3) left is still held from
    // before, so only right is fresh; in the fifth (2) left is released and right is merely held.
    const Step steps[] = {
        {0, '-', '-'}, {1, 'L', '-'}, {1, '-', '-'}, {3, '-', 'R'}, {2, '-', '-'},
        {0, '-', '-'}, {3, 'L', 'R'}, {1, '-', '-'}, {0, '-', '-'}, {2, '-', 'R'},
    };
    // The counts carry over from step to step; a press is fresh only on the tick where its count
    // starts.
    int left = 0, right = 0;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        SCOPED_TRACE(i);
        mouse_b = steps[i].buttons;
        COMMON_count_presses(&left, &right);
        EXPECT_EQ(COMMON_fresh_press(left), steps[i].fresh_left == 'L');
        EXPECT_EQ(COMMON_fresh_press(right), steps[i].fresh_right == 'R');
    }
    EXPECT_EQ(right, 1);
    EXPECT_EQ(left, 0) << "a released button counts from 0 again";
    mouse_b = 0;
}

namespace {

long minor_faults()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_minflt;
}

// A frame as the renderer sees a busy round: many draws, each after a change of state (here
// the scissor), so that its scene takes many blocks of memory, freed once it is shown.
void draw_many_states()
{
    TESTGL_begin_frame();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < 256; ++i) {
        glScissor(i * 3, 0, 400, 600);
        glColor4f(static_cast<float>(i) / 255.0f, 0.5f, 0.25f, 1.0f);
        COMMON_draw_sprite(0, 0.0f, 0.0f, 0.0f, 800, 600);
    }
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    COMMON_flip_buffer();
}

} // namespace

// Each frame's scene memory is the last frame's again, not pages handed back to the system
// and faulted in anew: without that the thread that draws paid some 400 faults a frame.
TEST(CommonMemory, AFrameDrawsInTheMemoryTheLastOneFreed)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#endif
    TESTGL_setup();
    constexpr int WARM_UP = 8, FRAMES = 32;
    for (int i = 0; i < WARM_UP; ++i)
        draw_many_states();
    const long before = minor_faults();
    for (int i = 0; i < FRAMES; ++i)
        draw_many_states();
    const long per_frame = (minor_faults() - before) / FRAMES;
    // A frame of these draws takes some 8 MB of blocks; given back, that is over 2,000 faults.
    EXPECT_LT(per_frame, 16) << "minor page faults per frame";
}

// Once a frame has been shown, each of the software renderer's rasterizing threads runs on a
// core of its own (when they are at least as many as the cores), the game's own thread on
// any, as before.
TEST(CommonFrame, TheFirstFrameShownGivesTheRenderersThreadsTheirCores)
{
    TESTGL_setup();
    const cpu_set_t usable = TEST_thread_cores(0);
    TESTGL_begin_frame();
    COMMON_draw_sprite(0, 0.0f, 0.0f, 0.0f, 800, 600);
    COMMON_flip_buffer();

    // "llvmpipe-" and digits alone: the renderer's other threads, if a version names any alike,
    // are not moved.
    const std::string prefix = "llvmpipe-";
    std::vector<TEST_THREAD> raster;
    for (const TEST_THREAD& t : TEST_threads())
        if (t.name.size() > prefix.size() && t.name.compare(0, prefix.size(), prefix) == 0 &&
            t.name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            raster.push_back(t);
    if (raster.empty())
        GTEST_SKIP() << "the renderer is not Mesa's software one";
    const int cores = CPU_COUNT(&usable);
    const bool spread = cores >= 2 && static_cast<int>(raster.size()) >= cores;
    for (const TEST_THREAD& t : raster) {
        const int n = std::stoi(t.name.substr(prefix.size()));
        const cpu_set_t want = spread ? TEST_one_core(TEST_nth_core(usable, n % cores)) : usable;
        const cpu_set_t got = TEST_thread_cores(t.tid);
        EXPECT_TRUE(CPU_EQUAL(&got, &want)) << t.name << " (" << raster.size() << " threads, " << cores << " cores)";
    }
    const cpu_set_t own = TEST_thread_cores(0);
    EXPECT_TRUE(CPU_EQUAL(&own, &usable)) << "the game's own thread";
}

TEST(CommonFps, OverlayIsRedZerosDuringTheFirstSecond)
{
    TESTGL_setup();
    ASSERT_NE(common_gamefont, 0u) << "the font sheet should be in the run folder";
    common_frames_per_sec = 0;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Draw the overlay, then the text it should be, in red, and compare the two.
    TESTGL_begin_frame();
    COMMON_show_fps();
    // Samples every second pixel of the 128 x 16 box that eight 16-pixel characters fill from (8,
    // 8), which makes 64 x 8 = 512 samples.
    std::vector<std::array<std::uint8_t, 4>> overlay;
    for (int y = 8; y < 24; y += 2)
        for (int x = 8; x < 8 + 8 * 16; x += 2)
            overlay.push_back(TESTGL_pixel(x, y));

    TESTGL_begin_frame();
    glColor4f(1, 0, 0, 1);
    COMMON_glprint(common_gamefont, 8, 8, 0, 16, 0, "FPS: 000");
    // i walks the saved samples in the order they were pushed, so both loops must keep the same
    // bounds and steps.
    size_t i = 0, lit = 0;
    for (int y = 8; y < 24; y += 2)
        for (int x = 8; x < 8 + 8 * 16; x += 2, ++i) {
            const auto want = TESTGL_pixel(x, y);
            ASSERT_EQ(overlay[i], want) << x << "," << y;
            EXPECT_EQ(want[1], 0);
            EXPECT_EQ(want[2], 0);
            lit += want[0] > 128;
        }
    // Without this, two blank pictures would also compare equal.
    EXPECT_GT(lit, 20u) << "the text is visible";
    glDisable(GL_BLEND);
}

TEST(CommonFps, ColourThresholds)
{
    TESTGL_setup();
    // Both sides of each limit: up to 29 is red, 30 to 39 yellow, 40 and up green.
    struct Case { int fps; float r, g; } cases[] = {
        {0, 1, 0}, {29, 1, 0}, {30, 1, 1}, {39, 1, 1}, {40, 0, 1}, {60, 0, 1},
    };
    for (const auto& c : cases) {
        common_frames_per_sec = c.fps;
        COMMON_show_fps();
        float col[4];
        // The overlay leaves its colour as GL's current colour, so it can be read back without
        // looking at pixels.
        glGetFloatv(GL_CURRENT_COLOR, col);
        EXPECT_EQ(col[0], c.r) << c.fps;
        EXPECT_EQ(col[1], c.g) << c.fps;
        EXPECT_EQ(col[2], 0) << c.fps;
    }
}

TEST(CommonTimers, CallbacksSetTheFlagAndSampleTheFrameCount)
{
    common_time_for_logic = 0;
    game_heartbeat();
    EXPECT_EQ(common_time_for_logic, 1);
    common_frames_this_sec = 57;
    // Moves the running count of 57 into the per-second figure and restarts the count at 0.
    sample_framerate();
    EXPECT_EQ(common_frames_per_sec, 57);
    EXPECT_EQ(common_frames_this_sec, 0);
}
