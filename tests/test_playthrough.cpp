// The whole game played through the real screen table, pass by pass, with a scripted mouse
// and keyboard: splash, menu, a won level, the next level, a lost and retried level, the
// lock, exit, and a second start that finds the progress. Also the choices made where a
// visit could lose a win, replay the wrong level, or never leave.
// WRAP: poll_mouse poll_keyboard rest play_sample
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <allegro.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common.h"
#include "common_audio.h"
#include "finish.h"
#include "gameclock.h"
#include "gameplay.h"
#include "main.h"
#include "mainmenu.h"
#include "puzgrid.h"
#include "round_end_anim.h"
#include "round_start_anim.h"
#include "screenwipe.h"
#include "testgl.h"
#include "testkit.h"
#include "testvisit.h"
#include "unlocks.h"

namespace {

// What the script holds down this pass; the polls hand it to the game.
struct ScriptInput {
    int x = 400, y = 300, buttons = 0;
    bool escape = false;
};
ScriptInput script;
std::vector<unsigned int> rests;           // every pause asked for, in ms
void (*on_rest)() = nullptr;               // runs before each pause (a slice of a longer one)
bool rests_only_counted = false;           // the pauses are recorded, not taken
std::vector<const SAMPLE*> samples_played;

} // namespace

// Under Xvfb nothing moves the real pointer, but a poll would copy the driver's idea of it
// over ours, so the script's values are written after the real poll.
extern "C" decltype(poll_mouse) __real_poll_mouse, __wrap_poll_mouse;
extern "C" int __wrap_poll_mouse()
{
    const int r = __real_poll_mouse();
    mouse_x = script.x;
    mouse_y = script.y;
    mouse_b = script.buttons;
    return r;
}
extern "C" decltype(poll_keyboard) __real_poll_keyboard, __wrap_poll_keyboard;
extern "C" int __wrap_poll_keyboard()
{
    const int r = __real_poll_keyboard();
    key[KEY_ESC] = script.escape ? 1 : 0;
    return r;
}
extern "C" decltype(rest) __real_rest, __wrap_rest;
extern "C" void __wrap_rest(unsigned int ms)
{
    rests.push_back(ms);
    if (on_rest)
        on_rest();
    if (!rests_only_counted)
        __real_rest(ms);
}
extern "C" decltype(play_sample) __real_play_sample, __wrap_play_sample;
extern "C" int __wrap_play_sample(const SAMPLE* spl, int vol, int pan, int freq, int loop)
{
    samples_played.push_back(spl);
    return __real_play_sample(spl, vol, pan, freq, loop);
}

namespace {

namespace fs = std::filesystem;

constexpr int LEFT = 1, RIGHT = 2;
constexpr int HARD = 6;
constexpr int HARD_INDEX = 2;

// Menu rows (inside the hit bands) at the screen's centre.
constexpr int MENU_X = 400;
constexpr int PLAY_Y = 270, DIFFICULTY_Y = 300, LEVEL_Y = 340, EXIT_Y = 380;

// The prepared level (two left turns walk the princess to (8, 8), beside the exit), and the
// real screens with long waits drawn one frame in ten.
using Cell = TestCell;
constexpr Cell EXIT_CELL = TESTVISIT_EXIT;
constexpr Cell PRINCESS_START = TESTVISIT_PRINCESS_START;

template <int Row>
constexpr MAIN_screen thinned_row()
{
    const MAIN_screen& real = main_screen_table[Row];
    return {real.init, real.load, real.unload, real.tick, TESTVISIT_thinned_draw<Row>};
}

const MAIN_screen game_table[3] = {thinned_row<0>(), thinned_row<1>(), thinned_row<2>()};

// The table the passes run, set before any test runs; the visits below swap in a stand-in menu.
const MAIN_screen*& table_in_use = testvisit_table;
[[maybe_unused]] const bool table_set = (table_in_use = game_table, true);
bool& thin_drawing = testvisit_thin_drawing;
bool (&pass)() = TESTVISIT_pass;
void (&run)(int) = TESTVISIT_run;
int (&run_until)(const std::function<bool()>&, int) = TESTVISIT_run_until;

void point_at(int x, int y)
{
    script.x = x;
    script.y = y;
}

// One pass with the button down, one with it up.
void click(int x, int y, int buttons)
{
    point_at(x, y);
    script.buttons = buttons;
    pass();
    script.buttons = 0;
    pass();
}

void tap_escape()
{
    script.escape = true;
    pass();
    script.escape = false;
}

// The mouse point whose reticle block has (r, c) as its lower-right cell, with the board
// at rest: the corner shared by the block's four cells.
void point_at_block(int r, int c)
{
    point_at(PUZGRID_GEM_HPOS + 32 * c, PUZGRID_GEM_VPOS + 32 * r);
}

// Points at a block that holds a wall or the exit, so a press turns nothing.
void point_at_blocked_block()
{
    for (int r = 1; r < PUZGRID_SIZE; ++r)
        for (int c = 1; c < PUZGRID_SIZE; ++c) {
            const int code = puzgrid_walls[TEST_cell(r, c)];
            if (code == PUZGRID_WALL || code == PUZGRID_EXIT) {
                point_at_block(r, c);
                return;
            }
        }
    FAIL() << "the level has no wall or exit away from the top row and left column";
}

int (&clock_budget)() = TESTVISIT_clock_budget;

std::string save_path()
{
    return std::string(common_user_home_path) + "/.plumquist_unlocked";
}

std::string save_bytes()
{
    return TEST_read_file(save_path());
}

void (&lay_fixture_gems)() = TESTVISIT_lay_fixture_gems;

void start_frame_once()
{
    static bool loaded = false;
    TESTGL_setup();
    if (!loaded) {
        MAIN_load_effects();
        loaded = true;
    }
    script = ScriptInput{};
}

// Red pixels (text of the lock message) on the level line of a freshly drawn menu.
int red_pixels_on_level_line()
{
    TESTGL_begin_frame();
    MAINMENU_draw();
    int red = 0;
    for (int y = 330; y < 358; y += 2)
        for (int x = 40; x < 760; x += 2) {
            const auto p = TESTGL_pixel(x, y);
            if (p[0] > 180 && p[1] < 80 && p[2] < 80)
                ++red;
        }
    return red;
}

// Light pixels where "Level %d" goes, in a freshly drawn gameplay frame.
int bright_pixels_of_caption()
{
    TESTGL_begin_frame();
    GAMEPLAY_draw();
    int bright = 0;
    for (int y = 562; y < 586; ++y)
        for (int x = 30; x < 160; ++x) {
            const auto p = TESTGL_pixel(x, y);
            if (p[0] > 150 && p[1] > 150 && p[2] > 150)
                ++bright;
        }
    return bright;
}

bool in_gameplay_phase(int phase)
{
    return common_curr_state == COMMON_STATE_GAMEPLAY && gameplay_phase == phase;
}

// From the title prompt of a menu whose wipe-in is running: to the item list.
void open_item_list()
{
    ASSERT_GT(run_until([] { return scrnwipe_state == 0; }, 200), 0);
    click(MENU_X, 200, LEFT);
    ASSERT_EQ(mmenu_internal_state, MMENU_STATE_ITEMS);
}

// Play in the menu until the gameplay screen has set up its level.
void play_from_menu()
{
    click(MENU_X, PLAY_Y, LEFT);
    ASSERT_EQ(common_next_state, COMMON_STATE_GAMEPLAY);
    ASSERT_GT(run_until([] { return in_gameplay_phase(GAMEPLAY_PHASE_SLIDE_IN); }, 400), 0);
}

// From the set-up of a level to the first tick on which presses count.
void slide_in_and_count_down()
{
    ASSERT_GT(run_until([] { return in_gameplay_phase(GAMEPLAY_PHASE_PLAYING) && RNDSTRT_done; }, 800),
              0);
    pass();   // one more so the next press is not on the countdown's last tick
}

// The two left turns that walk the princess of the prepared level to the exit.
void walk_princess_to_exit()
{
    point_at_block(8, 7);
    click(script.x, script.y, LEFT);
    run(16);
    point_at_block(8, 8);
    click(script.x, script.y, LEFT);
}

// ---------------------------------------------------------------------------------------

TEST(Playthrough, SplashMenuWinContinueLossRetryLockExitAndRestart)
{
    start_frame_once();
    TestHome home;
    TestScratchRun scratch(true);
    unlockables = {0, 0, 0};
    mmenu_difficulty = 4;
    gameplay_curr_level = 1;

    rests.clear();
    // Splash: the three report lines, the wipe-in, a pause of 2750 ms, the wipe-out.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(MAIN_start(table_in_use));
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(common_curr_state, COMMON_STATE_SPLASH);
    EXPECT_TRUE(std::regex_search(lines, std::regex("\nsrc/splash, SPLASH_init\\(\\), line [0-9]+: "
                                                    "Public Demo #2\n")));
    EXPECT_TRUE(std::regex_search(lines, std::regex("\nsrc/splash, SPLASH_init\\(\\), line [0-9]+: "
                                                    "Build number #9999 at [A-Z][a-z]{2} [ 0-9][0-9] "
                                                    "[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n")));
    EXPECT_NE(lines.find(": Will write savegames to " + home.dir.path + "\n"), std::string::npos);

    rests.clear();
    script.buttons = LEFT;   // nothing pressed during the splash has any effect
    run(214);
    script.buttons = 0;
    EXPECT_EQ(common_curr_state_done, 0);
    // The pause is taken in slices, so that a quit request can end it.
    ASSERT_FALSE(rests.empty());
    unsigned int paused = 0;
    for (const unsigned int ms : rests) {
        EXPECT_LE(ms, static_cast<unsigned int>(COMMON_REST_SLICE_MS));
        paused += ms;
    }
    EXPECT_EQ(paused, 2750u);
    pass();   // the wipe-out ends on pass 215: 1 + 107 wipe-in + 107 wipe-out
    EXPECT_EQ(common_curr_state_done, -1);
    EXPECT_EQ(common_next_state, COMMON_STATE_MAINMENU);
    EXPECT_EQ(common_curr_state, COMMON_STATE_SPLASH);

    // Menu title: presses are ignored while its wipe-in runs; the first save read gives 1 1 1.
    testing::internal::CaptureStderr();
    pass();
    const std::string menu_err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(common_curr_state, COMMON_STATE_MAINMENU);
    EXPECT_NE(menu_err.find("encountered a problem reading savegame."), std::string::npos);
    EXPECT_EQ(unlockables, (std::array<std::uint8_t, 3>{1, 1, 1}));
    EXPECT_EQ(mmenu_internal_state, MMENU_STATE_TITLE);
    EXPECT_STREQ(mmenu_lvl_skip_buf, "Play Level 1");
    click(MENU_X, 200, LEFT);
    EXPECT_EQ(mmenu_internal_state, MMENU_STATE_TITLE);
    EXPECT_EQ(mmenu_anim_clock, 0);
    ASSERT_GT(run_until([] { return scrnwipe_state == 0; }, 200), 0);
    samples_played.clear();
    click(MENU_X, 200, LEFT);
    EXPECT_EQ(mmenu_internal_state, MMENU_STATE_ITEMS);
    ASSERT_EQ(samples_played.size(), 1u);
    EXPECT_EQ(samples_played[0], mmenu_start);

    // Item list: difficulty Easy -> Medium -> Hard, level 1 stays 1 on a right press.
    point_at(MENU_X, DIFFICULTY_Y);
    pass();
    EXPECT_EQ(mmenu_which_item_has_cursor, MMENU_ITEM_DIFFICULTY);
    click(MENU_X, DIFFICULTY_Y, LEFT);
    EXPECT_EQ(mmenu_difficulty, 5);
    click(MENU_X, DIFFICULTY_Y, RIGHT);
    EXPECT_EQ(mmenu_difficulty, HARD);
    EXPECT_EQ(samples_played.back(), mmenu_click);
    click(MENU_X, LEVEL_Y, RIGHT);
    EXPECT_EQ(gameplay_curr_level, 1);
    EXPECT_EQ(mmenu_is_level_locked, 0);

    // Play: the menu hands over only after its wipe-out and the fade.
    click(MENU_X, PLAY_Y, LEFT);
    EXPECT_EQ(common_next_state, COMMON_STATE_GAMEPLAY);
    EXPECT_EQ(common_next_state_param, HARD);
    EXPECT_EQ(scrnwipe_direction, 2);
    ASSERT_GT(run_until([] { return common_curr_state_done != 0; }, 400), 0);
    EXPECT_EQ(scrnwipe_state, 0);
    EXPECT_NE(common_bgm_fade_done, 0);
    EXPECT_EQ(common_curr_state, COMMON_STATE_MAINMENU);

    // Gameplay: level 1 set up in the first tick, Hard, 300 units, board hidden left.
    pass();
    ASSERT_EQ(common_curr_state, COMMON_STATE_GAMEPLAY);
    EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_SLIDE_IN);
    EXPECT_EQ(gameplay_curr_level, 1);
    EXPECT_EQ(puzgrid_difficulty, HARD);
    EXPECT_EQ(GMCLK_get_time_remaining(), 300);
    EXPECT_EQ(puzgrid_walls[TEST_cell(EXIT_CELL.r, EXIT_CELL.c)], PUZGRID_EXIT);
    EXPECT_EQ(puzgrid_walls[TEST_cell(3, 3)], PUZGRID_WALL);
    EXPECT_EQ(puzgrid_gems[TEST_cell(PRINCESS_START.r, PRINCESS_START.c)], PUZGRID_PRINCESS);
    EXPECT_EQ(scrnwipe_direction, 1);
    lay_fixture_gems();
    const auto dealt = puzgrid_gems;

    // Slide-in: 79 ticks to the resting x of 106; the countdown waits for the wipe-in.
    ASSERT_EQ(run_until([] { return gameplay_phase == GAMEPLAY_PHASE_PLAYING; }, 100), 79);
    EXPECT_EQ(gameplay_puzzle_slide_val, 106);
    EXPECT_EQ(PUZGRID_GEM_HPOS, 122);
    EXPECT_EQ(PUZGRID_GEM_VPOS, 64);

    // Countdown: presses do nothing at all.
    point_at_block(12, 3);
    click(script.x, script.y, LEFT);
    click(script.x, script.y, RIGHT);
    EXPECT_EQ(RNDSTRT_done, 0);
    EXPECT_EQ(gameplay_left_clicked, 0);
    EXPECT_EQ(GMCLK_get_time_remaining(), 300);
    EXPECT_EQ(puzgrid_gems, dealt);
    slide_in_and_count_down();
    // The caption shows only while the round is played.
    const int caption_playing = bright_pixels_of_caption();
    gameplay_phase = GAMEPLAY_PHASE_SLIDE_OUT;
    const int caption_elsewhere = bright_pixels_of_caption();
    gameplay_phase = GAMEPLAY_PHASE_PLAYING;
    EXPECT_GT(caption_playing, caption_elsewhere + 20);
    EXPECT_EQ(GMCLK_get_total_time_elapsed(), 0);
    EXPECT_EQ(clock_budget(), 300);

    // A press on a block with a wall: one unit, no turn, no sound.
    samples_played.clear();
    point_at_block(3, 3);
    click(script.x, script.y, LEFT);
    EXPECT_EQ(clock_budget(), 299);
    EXPECT_EQ(puzgrid_gems, dealt);
    EXPECT_EQ(puzgrid_animation_clock, 0);
    EXPECT_TRUE(samples_played.empty());

    // A left turn elsewhere: one unit, the four gems go round, the board slides.
    point_at_block(12, 3);
    script.buttons = LEFT;
    pass();
    EXPECT_EQ(clock_budget(), 298);
    EXPECT_EQ(puzgrid_animation_clock, -15);
    EXPECT_EQ(samples_played.size(), 1u);
    EXPECT_EQ(puzgrid_gems[TEST_cell(11, 2)], dealt[TEST_cell(11, 3)]);
    EXPECT_EQ(puzgrid_gems[TEST_cell(11, 3)], dealt[TEST_cell(12, 3)]);
    EXPECT_EQ(puzgrid_gems[TEST_cell(12, 3)], dealt[TEST_cell(12, 2)]);
    EXPECT_EQ(puzgrid_gems[TEST_cell(12, 2)], dealt[TEST_cell(11, 2)]);
    // Held through the slide and beyond: still one turn.
    run(30);
    script.buttons = 0;
    pass();
    EXPECT_EQ(clock_budget(), 298);
    // A right turn undoes it; a press during its slide is dropped: no turn, no cost.
    click(script.x, script.y, RIGHT);
    EXPECT_EQ(clock_budget(), 297);
    run(2);
    click(script.x, script.y, RIGHT);
    EXPECT_EQ(clock_budget(), 297);
    run(16);
    EXPECT_EQ(puzgrid_gems, dealt);   // the right turn undid the left one
    EXPECT_EQ(puzgrid_combo_length, 0);

    // The princess turned along: four units; then beside the exit: won at once.
    point_at_block(8, 7);
    click(script.x, script.y, LEFT);
    EXPECT_EQ(clock_budget(), 293);
    EXPECT_EQ(puzgrid_gems[TEST_cell(8, 7)], PUZGRID_PRINCESS);
    EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_PLAYING);
    EXPECT_EQ(save_bytes(), "");
    run(16);
    point_at_block(8, 8);
    script.buttons = LEFT;
    pass();
    EXPECT_EQ(clock_budget(), 289);
    EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_WON);
    EXPECT_EQ(gameplay_prev_outcome, 1);
    EXPECT_EQ(GMCLK_should_count_down, 0);
    // The win is on disk the moment it happens.
    EXPECT_EQ(unlockables[HARD_INDEX], 2);
    EXPECT_EQ(save_bytes(), std::string("\x01\x01\x02", 3));

    // The banner: the held button and presses before it arrives are lost; the clock stands.
    const int frozen = GMCLK_get_time_remaining();
    run(20);
    script.buttons = 0;
    pass();
    click(MENU_X, 300, LEFT);
    EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_WON);
    run(25);
    EXPECT_EQ(GMCLK_get_time_remaining(), frozen);
    click(MENU_X, 300, LEFT);
    EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_SLIDE_OUT);
    EXPECT_EQ(gameplay_rounds_till_bgm_switch, 2);
    EXPECT_EQ(RNDEND_done, 0);

    // Continue: the board leaves, level 2 is set up, the unlock stays 2.
    ASSERT_GT(run_until([] { return gameplay_phase == GAMEPLAY_PHASE_SLIDE_IN; }, 200), 0);
    EXPECT_EQ(gameplay_curr_level, 2);
    EXPECT_EQ(GMCLK_get_time_remaining(), 300);
    EXPECT_EQ(unlockables[HARD_INDEX], 2);
    EXPECT_EQ(save_bytes(), std::string("\x01\x01\x02", 3));

    // Escape during the slide-in: back to the menu, nothing more recorded.
    run(10);
    tap_escape();
    EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_LEAVING);
    ASSERT_GT(run_until([] { return common_curr_state == COMMON_STATE_MAINMENU; }, 400), 0);
    EXPECT_EQ(save_bytes(), std::string("\x01\x01\x02", 3));
    EXPECT_STREQ(mmenu_lvl_skip_buf, "Play Level 2");
    EXPECT_EQ(mmenu_difficulty, HARD);

    // A locked level is refused, in red; stepping back unlocks it.
    open_item_list();
    click(MENU_X, LEVEL_Y, LEFT);
    EXPECT_EQ(gameplay_curr_level, 3);
    EXPECT_STREQ(mmenu_lvl_skip_buf, "Level 3 Locked - Play 2 First");
    EXPECT_EQ(mmenu_is_level_locked, -1);
    samples_played.clear();
    const int next_before = common_next_state;
    click(MENU_X, PLAY_Y, LEFT);
    EXPECT_EQ(common_next_state, next_before);
    EXPECT_EQ(scrnwipe_state, 0);
    EXPECT_EQ(samples_played.size(), 1u);
    const int red_locked = red_pixels_on_level_line();
    click(MENU_X, LEVEL_Y, RIGHT);
    EXPECT_STREQ(mmenu_lvl_skip_buf, "Play Level 2");
    EXPECT_EQ(mmenu_is_level_locked, 0);
    const int red_open = red_pixels_on_level_line();
    EXPECT_GT(red_locked, red_open + 50);

    // Level 2 lost by waiting for the clock, then retried.
    ASSERT_NO_FATAL_FAILURE(play_from_menu());
    EXPECT_EQ(gameplay_curr_level, 2);
    lay_fixture_gems();
    ASSERT_NO_FATAL_FAILURE(slide_in_and_count_down());
    // Presses on a wall cost a unit each and turn nothing; then the clock runs out by itself.
    ASSERT_NO_FATAL_FAILURE(point_at_blocked_block());
    const auto before_presses = puzgrid_gems;
    thin_drawing = true;
    while (GMCLK_get_time_remaining() > 30 && gameplay_phase == GAMEPLAY_PHASE_PLAYING) {
        const int budget = clock_budget();
        click(script.x, script.y, LEFT);
        ASSERT_EQ(clock_budget(), budget - 1);
    }
    thin_drawing = false;
    EXPECT_EQ(puzgrid_gems, before_presses);
    int last_remaining = GMCLK_get_time_remaining();
    while (gameplay_phase == GAMEPLAY_PHASE_PLAYING) {
        last_remaining = GMCLK_get_time_remaining();
        ASSERT_TRUE(pass());
    }
    EXPECT_EQ(last_remaining, 1);   // lost on the very tick the clock reached 0
    EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_LOST);
    EXPECT_EQ(gameplay_prev_outcome, -1);
    EXPECT_EQ(GMCLK_get_time_remaining(), 0);
    EXPECT_EQ(unlockables[HARD_INDEX], 2);
    run(45);
    click(MENU_X, 300, LEFT);
    EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_SLIDE_OUT);
    ASSERT_GT(run_until([] { return gameplay_phase == GAMEPLAY_PHASE_SLIDE_IN; }, 200), 0);
    EXPECT_EQ(gameplay_curr_level, 2);
    EXPECT_EQ(GMCLK_get_time_remaining(), 300);
    EXPECT_EQ(save_bytes(), std::string("\x01\x01\x02", 3));

    // Back to the menu and out through Exit: state 9999, and the loop ends cleanly.
    tap_escape();
    ASSERT_GT(run_until([] { return common_curr_state == COMMON_STATE_MAINMENU; }, 400), 0);
    open_item_list();
    click(MENU_X, EXIT_Y, LEFT);
    EXPECT_EQ(common_next_state, COMMON_STATE_QUIT);
    bool running = true;
    for (int n = 0; n < 400 && running; ++n)
        running = pass();
    EXPECT_FALSE(running);
    EXPECT_EQ(common_curr_state, COMMON_STATE_QUIT);
    MAIN_unload_effects();

    // A second start from the same folder, as a fresh process would begin.
    MAIN_load_effects();
    unlockables = {0, 0, 0};
    gameplay_curr_level = 1;
    mmenu_difficulty = 4;
    common_curr_state_done = 0;
    ASSERT_TRUE(MAIN_start(table_in_use));
    ASSERT_GT(run_until([] { return common_curr_state == COMMON_STATE_MAINMENU; }, 400), 0);
    EXPECT_EQ(unlockables, (std::array<std::uint8_t, 3>{1, 1, 2}));
    open_item_list();
    click(MENU_X, DIFFICULTY_Y, LEFT);
    click(MENU_X, DIFFICULTY_Y, LEFT);
    EXPECT_EQ(mmenu_difficulty, HARD);
    click(MENU_X, LEVEL_Y, LEFT);
    EXPECT_STREQ(mmenu_lvl_skip_buf, "Play Level 2");
    EXPECT_EQ(mmenu_is_level_locked, 0);
    ASSERT_NO_FATAL_FAILURE(play_from_menu());
    EXPECT_EQ(gameplay_curr_level, 2);
    EXPECT_EQ(puzgrid_difficulty, HARD);
    tap_escape();
    ASSERT_GT(run_until([] { return common_curr_state == COMMON_STATE_MAINMENU; }, 400), 0);
    script.escape = true;   // Escape in the menu quits
    running = true;
    for (int n = 0; n < 400 && running; ++n)
        running = pass();
    script.escape = false;
    EXPECT_FALSE(running);
    EXPECT_EQ(common_curr_state, COMMON_STATE_QUIT);
    EXPECT_EQ(save_bytes(), std::string("\x01\x01\x02", 3));
}

// A request to quit ends a pause within the slice it arrives in; the pause never overshoots.
TEST(CommonRest, AQuitRequestEndsThePauseWithinASlice)
{
    struct Case {
        int ms;
        int quit_before_slice;   // 0: no request
        std::size_t slices;
    } cases[] = {
        {2750, 0, 275}, {25, 0, 3}, {0, 0, 0}, {2750, 3, 3}, {2750, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ms << " ms, request before slice " << c.quit_before_slice);
        static int quit_at = 0;
        quit_at = c.quit_before_slice;
        rests.clear();
        common_quit_requested = 0;
        on_rest = [] {
            if (static_cast<int>(rests.size()) == quit_at)
                common_quit_requested = 1;
        };
        rests_only_counted = true;   // nor is Allegro started in this test
        COMMON_rest(c.ms);
        rests_only_counted = false;
        on_rest = nullptr;
        common_quit_requested = 0;
        EXPECT_EQ(rests.size(), c.slices);
        unsigned int total = 0;
        for (const unsigned int ms : rests)
            total += ms;
        if (c.quit_before_slice == 0) {
            EXPECT_EQ(total, static_cast<unsigned int>(c.ms));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Single visits to the gameplay screen, entered as the menu enters it, with a stand-in menu
// that only counts how often it was entered.

int menu_entries = 0;
void stub_nothing() {}
void stub_menu_init()
{
    ++menu_entries;
}
const MAIN_screen visit_table[3] = {
    {stub_nothing, stub_nothing, stub_nothing, stub_nothing, stub_nothing},
    {stub_menu_init, stub_nothing, stub_nothing, stub_nothing, stub_nothing},
    thinned_row<COMMON_STATE_GAMEPLAY>(),
};

class GameplayVisit : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_frame_once();
        home = std::make_unique<TestHome>();
        scratch = std::make_unique<TestScratchRun>(true);
        table_in_use = visit_table;
        menu_entries = 0;
        // No wipe of an earlier test may swallow this visit's wipe-in.
        for (int n = 0; n < 400 && scrnwipe_state != 0; ++n)
            SCRNWIPE_tick();
        unlockables = {0, 0, 0};
    }
    void TearDown() override
    {
        if (common_curr_state == COMMON_STATE_GAMEPLAY)
            GAMEPLAY_unload();
        table_in_use = game_table;
        common_curr_state = COMMON_STATE_MAINMENU;
        common_curr_state_done = 0;
        script = ScriptInput{};
        scratch.reset();
        home.reset();
    }

    // What the menu does on "Play": the level and the difficulty, then the screen's entry.
    static void enter(int level)
    {
        gameplay_curr_level = level;
        common_next_state_param = HARD;
        common_next_state = COMMON_STATE_GAMEPLAY;
        common_curr_state = COMMON_STATE_GAMEPLAY;
        common_curr_state_done = 0;
        GAMEPLAY_load();
        GAMEPLAY_init();
    }

    // Enters the prepared level 1 and wins it (the countdown is taken as already over).
    static void enter_and_win()
    {
        UNLOCKED_load();
        enter(1);
        pass();
        ASSERT_EQ(gameplay_phase, GAMEPLAY_PHASE_SLIDE_IN);
        lay_fixture_gems();
        ASSERT_GT(run_until([] { return gameplay_phase == GAMEPLAY_PHASE_PLAYING; }, 100), 0);
        RNDSTRT_done = -1;
        pass();
        walk_princess_to_exit();
        ASSERT_EQ(gameplay_phase, GAMEPLAY_PHASE_WON);
    }

    // Passes until the stand-in menu is entered; how many, or -1 after `limit`.
    static int passes_to_menu(int limit)
    {
        return run_until([] { return menu_entries > 0; }, limit);
    }

    std::unique_ptr<TestHome> home;
    std::unique_ptr<TestScratchRun> scratch;
};

TEST_F(GameplayVisit, WinNeverLowersAStoredUnlock)
{
    TEST_write_file(save_path(), std::string("\x01\x01\x05", 3));
    ASSERT_NO_FATAL_FAILURE(enter_and_win());
    EXPECT_EQ(unlockables[HARD_INDEX], 5);
    EXPECT_EQ(save_bytes(), std::string("\x01\x01\x05", 3));
    run(45);
    click(MENU_X, 300, LEFT);
    ASSERT_GT(run_until([] { return gameplay_phase == GAMEPLAY_PHASE_SLIDE_IN; }, 200), 0);
    EXPECT_EQ(gameplay_curr_level, 2);
    EXPECT_EQ(unlockables[HARD_INDEX], 5);
    EXPECT_EQ(save_bytes(), std::string("\x01\x01\x05", 3));
}

// However a visit ends after a win, the unlock is on disk, and the next visit plays the
// level the menu shows rather than one past it.
TEST_F(GameplayVisit, WinIsKeptHoweverTheVisitEnds)
{
    enum Leave { RIGHT_CLICK_ON_BANNER, ESCAPE_ON_BANNER, ESCAPE_DURING_SLIDE_OUT, ESCAPE_NEXT_ROUND };
    struct Case {
        const char* name;
        Leave leave;
        int level_shown_after;
    };
    const Case cases[] = {
        {"right click on the banner", RIGHT_CLICK_ON_BANNER, 1},
        {"Escape on the banner", ESCAPE_ON_BANNER, 1},
        {"Escape during the slide-out", ESCAPE_DURING_SLIDE_OUT, 1},
        {"Escape in the next round", ESCAPE_NEXT_ROUND, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(enter_and_win());
        run(45);
        switch (k.leave) {
        case RIGHT_CLICK_ON_BANNER:
            click(MENU_X, 300, RIGHT);
            EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_LEAVING);
            break;
        case ESCAPE_ON_BANNER:
            tap_escape();
            break;
        case ESCAPE_DURING_SLIDE_OUT:
            click(MENU_X, 300, LEFT);
            run(20);
            ASSERT_EQ(gameplay_phase, GAMEPLAY_PHASE_SLIDE_OUT);
            tap_escape();
            break;
        case ESCAPE_NEXT_ROUND:
            click(MENU_X, 300, LEFT);
            ASSERT_GT(run_until([] { return gameplay_phase == GAMEPLAY_PHASE_PLAYING; }, 300), 0);
            tap_escape();
            break;
        }
        ASSERT_GT(passes_to_menu(600), 0);
        EXPECT_EQ(unlockables[HARD_INDEX], 2);
        EXPECT_EQ(save_bytes(), std::string("\x01\x01\x02", 3));
        EXPECT_EQ(gameplay_curr_level, k.level_shown_after);

        // The next visit, entered with the level the menu shows.
        UNLOCKED_load();
        enter(gameplay_curr_level);
        pass();
        EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_SLIDE_IN);
        EXPECT_EQ(gameplay_curr_level, k.level_shown_after);
        EXPECT_EQ(unlockables[HARD_INDEX], 2);
        EXPECT_EQ(save_bytes(), std::string("\x01\x01\x02", 3));
    }
}

// One Escape is enough, whatever wipe or track change is under way; the hand-over still waits for a finished wipe-out and a finished fade.
TEST_F(GameplayVisit, LeavingNeverStalls)
{
    enum Start { ESCAPE_DURING_WIPE_IN, LEVEL_ABOVE_TEN, ESCAPE_WHILE_TRACK_CHANGES };
    struct Case {
        const char* name;
        Start start;
    };
    const Case cases[] = {
        {"Escape tapped during the opening wipe-in", ESCAPE_DURING_WIPE_IN},
        {"a visit that starts on level 11", LEVEL_ABOVE_TEN},
        {"Escape just after a continue that changes the track", ESCAPE_WHILE_TRACK_CHANGES},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        switch (k.start) {
        case ESCAPE_DURING_WIPE_IN:
            UNLOCKED_load();
            enter(1);
            run(5);
            ASSERT_NE(scrnwipe_state, 0);
            tap_escape();
            EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_LEAVING);
            break;
        case LEVEL_ABOVE_TEN:
            // The finish shows; Escape during its wipe-in leaves it.
            UNLOCKED_load();
            enter(11);
            pass();
            EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_FINISHED);
            tap_escape();
            EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_LEAVING);
            EXPECT_NE(scrnwipe_state, 0);
            EXPECT_EQ(scrnwipe_direction, 1);   // the wipe-out request was lost to the wipe-in
            break;
        case ESCAPE_WHILE_TRACK_CHANGES:
            // Starting a track whose file exists is what clears the fade.
            ASSERT_TRUE(fs::exists("./bgm/01.xm")) << "the music has not been generated";
            ASSERT_NO_FATAL_FAILURE(enter_and_win());
            run(45);
            gameplay_rounds_till_bgm_switch = 1;
            click(MENU_X, 300, LEFT);
            ASSERT_EQ(gameplay_phase, GAMEPLAY_PHASE_SLIDE_OUT);
            EXPECT_EQ(gameplay_rounds_till_bgm_switch, 3);   // the third continue: a new pick
            EXPECT_GE(gameplay_next_bgm, 1);
            EXPECT_LE(gameplay_next_bgm, 6);
            if (gameplay_next_bgm == COMMON_get_bgm())
                gameplay_next_bgm = COMMON_get_bgm() % 6 + 1;   // make sure the track changes
            tap_escape();
            // The old track fades (at once without a sound device), then the new one starts
            // while the screen is still leaving, and that start clears the fade.
            ASSERT_GT(run_until([] { return COMMON_get_bgm() == gameplay_next_bgm || menu_entries > 0; },
                                300),
                      0);
            EXPECT_EQ(menu_entries, 0);
            EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_LEAVING);
            break;
        }
        ASSERT_GT(passes_to_menu(600), 0);
        EXPECT_EQ(common_curr_state, COMMON_STATE_MAINMENU);
        EXPECT_EQ(scrnwipe_state, 0);
        EXPECT_EQ(scrnwipe_direction, 2);
        EXPECT_NE(common_bgm_fade_done, 0);
    }
}

// Light grey to white pixels in a rectangle of a freshly drawn gameplay frame (the clock's
// time is drawn at three-quarter opacity).
int bright_pixels_of_gameplay(int x0, int y0, int w, int h)
{
    TESTGL_begin_frame();
    GAMEPLAY_draw();
    int bright = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const auto p = TESTGL_pixel(x, y);
            if (p[0] > 150 && p[1] > 150 && p[2] > 150)
                ++bright;
        }
    return bright;
}

// Where the round clock writes its time, and where the finish writes its title.
constexpr int CLOCK_BOX[4] = {616, 290, 170, 26};
constexpr int TITLE_BOX[4] = {100, 70, 600, 48};

// The tenth level won and continued, or the level after the tenth started from the menu:
// the difficulty's finish, with no board, clock or countdown, the saved value 11 kept, and a
// press (once the finish has been seen) back to the menu, which then offers level 11 again.
TEST_F(GameplayVisit, TheEndOfADifficultyShowsTheFinish)
{
    enum Start { WIN_OF_LEVEL_TEN, LEVEL_ELEVEN_FROM_THE_MENU };
    const struct {
        const char* name;
        Start start;
    } cases[] = {{"level 10 won and continued", WIN_OF_LEVEL_TEN}, {"level 11 played from the menu", LEVEL_ELEVEN_FROM_THE_MENU}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        if (k.start == WIN_OF_LEVEL_TEN) {
            TESTVISIT_write_prepared_level("lvl/10.pcx");
            TEST_write_file(save_path(), std::string("\x01\x01\x0a", 3));
            UNLOCKED_load();
            enter(10);
            pass();
            ASSERT_EQ(gameplay_phase, GAMEPLAY_PHASE_SLIDE_IN);
            lay_fixture_gems();
            ASSERT_GT(run_until([] { return gameplay_phase == GAMEPLAY_PHASE_PLAYING; }, 100), 0);
            RNDSTRT_done = -1;
            pass();
            walk_princess_to_exit();
            ASSERT_EQ(gameplay_phase, GAMEPLAY_PHASE_WON);
            EXPECT_EQ(save_bytes(), std::string("\x01\x01\x0b", 3));
            run(45);
            EXPECT_GT(bright_pixels_of_gameplay(CLOCK_BOX[0], CLOCK_BOX[1], CLOCK_BOX[2], CLOCK_BOX[3]), 40)
                << "the clock shows beside the banner (else its absence below proves nothing)";
            click(MENU_X, 300, LEFT);
            ASSERT_EQ(gameplay_phase, GAMEPLAY_PHASE_SLIDE_OUT);
            ASSERT_GT(run_until([] { return gameplay_phase == GAMEPLAY_PHASE_FINISHED; }, 300), 0);
        } else {
            TEST_write_file(save_path(), std::string("\x0b\x0b\x0b", 3));
            UNLOCKED_load();
            enter(11);
            pass();
            ASSERT_EQ(gameplay_phase, GAMEPLAY_PHASE_FINISHED);
        }
        EXPECT_EQ(gameplay_curr_level, 11);
        EXPECT_EQ(finish_difficulty, HARD);
        const int countdown_at_finish = rndstrt_tick_count;
        // A press held from before is no fresh press, and one before the finish has been
        // seen is not taken.
        script.buttons = LEFT;
        run(FINISH_PRESS_AFTER / 2);
        script.buttons = 0;
        click(MENU_X, 300, LEFT);
        EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_FINISHED);
        ASSERT_GT(run_until([] { return scrnwipe_state == 0 && finish_clock > FINISH_PRESS_AFTER; }, 400), 0);
        EXPECT_EQ(rndstrt_tick_count, countdown_at_finish) << "no countdown runs";
        EXPECT_GT(bright_pixels_of_gameplay(TITLE_BOX[0], TITLE_BOX[1], TITLE_BOX[2], TITLE_BOX[3]), 400);
        EXPECT_LT(bright_pixels_of_gameplay(CLOCK_BOX[0], CLOCK_BOX[1], CLOCK_BOX[2], CLOCK_BOX[3]), 5)
            << "no clock";
        click(MENU_X, 300, LEFT);
        EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_LEAVING);
        ASSERT_GT(passes_to_menu(600), 0);
        EXPECT_EQ(gameplay_curr_level, 11);
        EXPECT_EQ(unlockables[HARD_INDEX], 11);
        EXPECT_EQ(save_bytes().substr(2), std::string("\x0b", 1));
    }
}

TEST(FinishTitle, NamesTheDifficulty)
{
    const struct {
        int difficulty;
        const char* title;
    } cases[] = {{4, "Easy complete!"}, {5, "Medium complete!"}, {6, "Hard complete!"}, {7, "7 colours complete!"}};
    for (const auto& k : cases) {
        char buf[32];
        EXPECT_STREQ(FINISH_title(k.difficulty, buf, sizeof buf), k.title);
    }
}

TEST(MainmenuSounds, MissingSoundsAreReportedAndSilent)
{
    start_frame_once();
    TestDir empty;
    const fs::path old_cwd = fs::current_path();
    fs::current_path(empty.path);
    testing::internal::CaptureStderr();
    MAINMENU_load();
    const std::string err = testing::internal::GetCapturedStderr();
    fs::current_path(old_cwd);
    EXPECT_TRUE(std::regex_search(err, std::regex("\n\033\\[31msrc/mainmenu, mmenu_load_sound\\(\\), line [0-9]+"
                                                  "\033\\[0m: missing sound: \\./snd/rotate\\.wav")));
    EXPECT_TRUE(std::regex_search(err, std::regex("\n\033\\[31msrc/mainmenu, mmenu_load_sound\\(\\), line [0-9]+"
                                                  "\033\\[0m: missing sound: \\./snd/start\\.wav")));
    ASSERT_NE(mmenu_click, nullptr);
    ASSERT_NE(mmenu_start, nullptr);
    EXPECT_EQ(mmenu_click->len, 1u);
    EXPECT_EQ(mmenu_start->len, 1u);
    samples_played.clear();
    COMMON_play_sample(mmenu_click);
    COMMON_play_sample(mmenu_start);
    EXPECT_EQ(samples_played.size(), 2u);
    MAINMENU_unload();
}

} // namespace
