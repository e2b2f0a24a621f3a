// Pause and the rules page, played through the real gameplay screen and the real menu pass by
// pass with a scripted mouse and keyboard: what stands still while a round is paused and that
// it goes on from exactly there, presses that must reach nothing, the pause a lost focus
// makes, the rules page opened and closed from a round and from the menu, and Escape.
// WRAP: poll_mouse poll_keyboard play_sample al_duh_set_volume al_poll_duh al_stop_duh
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <allegro.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "announcements.h"
#include "common.h"
#include "common_audio.h"
#include "gameclock.h"
#include "gameplay.h"
#include "helppage.h"
#include "main.h"
#include "mainmenu.h"
#include "particles.h"
#include "puzgrid.h"
#include "round_start_anim.h"
#include "screenwipe.h"
#include "testgl.h"
#include "testkit.h"
#include "testvisit.h"
#include "unlocks.h"

// Allegro calls these from its input thread when the window loses or gains the focus.
extern "C" void _switch_out(void);
extern "C" void _switch_in(void);

namespace {

// What the script holds down this pass; the polls hand it to the game.
struct ScriptInput {
    int x = 400, y = 300, buttons = 0;
    std::array<bool, KEY_MAX> keys{};
};
ScriptInput script;
std::vector<const SAMPLE*> samples_played;

// A stand-in music player: the volumes the game asks of it are recorded, nothing is played.
int fake_player_storage = 0;
AL_DUH_PLAYER* const FAKE_PLAYER = reinterpret_cast<AL_DUH_PLAYER*>(&fake_player_storage);
std::vector<float> volumes_set;
AL_DUH_PLAYER* real_player = nullptr;   // the game's own, kept while the stand-in plays

} // namespace

// Under Xvfb nothing moves the real pointer or presses a key, but a poll would copy the
// driver's idea of them over ours, so the script's values are written after the real poll.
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
    for (int k = 0; k < KEY_MAX; ++k)
        key[k] = script.keys[static_cast<std::size_t>(k)] ? 1 : 0;
    return r;
}
extern "C" decltype(play_sample) __real_play_sample, __wrap_play_sample;
extern "C" int __wrap_play_sample(const SAMPLE* spl, int vol, int pan, int freq, int loop)
{
    samples_played.push_back(spl);
    return __real_play_sample(spl, vol, pan, freq, loop);
}
extern "C" decltype(al_duh_set_volume) __real_al_duh_set_volume, __wrap_al_duh_set_volume;
extern "C" void __wrap_al_duh_set_volume(AL_DUH_PLAYER* dp, float volume)
{
    if (dp != FAKE_PLAYER) {
        __real_al_duh_set_volume(dp, volume);
        return;
    }
    volumes_set.push_back(volume);
}
extern "C" decltype(al_poll_duh) __real_al_poll_duh, __wrap_al_poll_duh;
extern "C" int __wrap_al_poll_duh(AL_DUH_PLAYER* dp)
{
    return dp == FAKE_PLAYER ? 0 : __real_al_poll_duh(dp);
}
extern "C" decltype(al_stop_duh) __real_al_stop_duh, __wrap_al_stop_duh;
extern "C" void __wrap_al_stop_duh(AL_DUH_PLAYER* dp)
{
    if (dp != FAKE_PLAYER)
        __real_al_stop_duh(dp);
}

namespace {

constexpr int LEFT = 1, RIGHT = 2;
constexpr int HARD = 6;

using Cell = TestCell;
constexpr Cell FREE_BLOCK = {12, 3};   // lower-right cell of a block of four plain gems

// The real menu and gameplay rows; the menu's stand-in for the visits only counts entries.
int menu_entries = 0;
void stub_nothing() {}
void stub_menu_init()
{
    ++menu_entries;
}
const MAIN_screen visit_table[3] = {
    {stub_nothing, stub_nothing, stub_nothing, stub_nothing, stub_nothing},
    {stub_menu_init, stub_nothing, stub_nothing, stub_nothing, stub_nothing},
    {GAMEPLAY_init, GAMEPLAY_load, GAMEPLAY_unload, GAMEPLAY_tick, TESTVISIT_thinned_draw<COMMON_STATE_GAMEPLAY>},
};
const MAIN_screen menu_table[3] = {
    {stub_nothing, stub_nothing, stub_nothing, stub_nothing, stub_nothing},
    {MAINMENU_init, MAINMENU_load, MAINMENU_unload, MAINMENU_tick, TESTVISIT_thinned_draw<COMMON_STATE_MAINMENU>},
    {stub_nothing, stub_nothing, stub_nothing, stub_nothing, stub_nothing},
};
// The visits' table, set before any test runs.
const MAIN_screen*& table_in_use = testvisit_table;
[[maybe_unused]] const bool table_set = (table_in_use = visit_table, true);
bool (&pass)() = TESTVISIT_pass;
void (&run)(int) = TESTVISIT_run;
int (&run_until)(const std::function<bool()>&, int) = TESTVISIT_run_until;

// One pass with the key down, one with it up.
void tap(int k)
{
    script.keys[static_cast<std::size_t>(k)] = true;
    pass();
    script.keys[static_cast<std::size_t>(k)] = false;
    pass();
}

// One pass with the button down, one with it up.
void click(int buttons)
{
    script.buttons = buttons;
    pass();
    script.buttons = 0;
    pass();
}

void point_at_block(Cell lower_right)
{
    script.x = PUZGRID_GEM_HPOS + 32 * lower_right.c;
    script.y = PUZGRID_GEM_VPOS + 32 * lower_right.r;
}

int (&clock_budget)() = TESTVISIT_clock_budget;

// Ticks the clock has counted since its reset.
int clock_ticks()
{
    return gmclk_time_elapsed * 6 + gmclk_ticks;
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

bool paused()
{
    return gameplay_paused != 0;
}

// Everything of a round that moves by itself, as it stands.
struct RoundState {
    int remaining, elapsed, ticks, slide_clock, countdown;
    std::array<std::uint8_t, PUZGRID_CELLS> gems, slides;
    std::array<PARTICLE_REC, PARTICLE_POOL_SIZE> hearts;
    std::array<AncmtTimeLost, ANCMT_TIME_LOST_COUNT> time_lost;
    std::array<GmclkPopup, GMCLK_POPUP_COUNT> popups;
};

RoundState round_state()
{
    return {gmclk_time_remaining, gmclk_time_elapsed,     gmclk_ticks,   puzgrid_animation_clock,
            rndstrt_tick_count,   puzgrid_gems,           puzgrid_animations, prtcl_heart_pool,
            ancmt_time_lost_pool, gmclk_announcement_pool};
}

template <typename T>
bool same_bytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expect_same_round(const RoundState& a, const RoundState& b)
{
    EXPECT_EQ(a.remaining, b.remaining);
    EXPECT_EQ(a.elapsed, b.elapsed);
    EXPECT_EQ(a.ticks, b.ticks);
    EXPECT_EQ(a.slide_clock, b.slide_clock);
    EXPECT_EQ(a.countdown, b.countdown);
    EXPECT_EQ(a.gems, b.gems);
    EXPECT_EQ(a.slides, b.slides);
    EXPECT_TRUE(same_bytes(a.hearts, b.hearts)) << "the hearts moved";
    EXPECT_TRUE(same_bytes(a.time_lost, b.time_lost)) << "a time-lost picture aged";
    EXPECT_TRUE(same_bytes(a.popups, b.popups)) << "a reward text aged";
}

class PauseVisit : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_frame_once();
        home = std::make_unique<TestHome>();
        scratch = std::make_unique<TestScratchRun>(false);
        table_in_use = visit_table;
        menu_entries = 0;
        samples_played.clear();
        volumes_set.clear();
        // No wipe of an earlier test may swallow this visit's wipe-in.
        for (int n = 0; n < 400 && scrnwipe_state != 0; ++n)
            SCRNWIPE_tick();
        unlockables = {0, 0, 0};
        UNLOCKED_load();
    }
    void TearDown() override
    {
        if (common_duhplyr == FAKE_PLAYER)
            common_duhplyr = real_player;
        if (common_curr_state == COMMON_STATE_GAMEPLAY)
            GAMEPLAY_unload();
        if (common_curr_state == COMMON_STATE_MAINMENU && table_in_use == menu_table)
            MAINMENU_unload();
        table_in_use = visit_table;
        common_curr_state = COMMON_STATE_MAINMENU;
        common_curr_state_done = 0;
        script = ScriptInput{};
        scratch.reset();
        home.reset();
    }

    // What the menu does on "Play": the level and the difficulty, then the screen's entry.
    static void enter()
    {
        gameplay_curr_level = 1;
        common_next_state_param = HARD;
        common_next_state = COMMON_STATE_GAMEPLAY;
        common_curr_state = COMMON_STATE_GAMEPLAY;
        common_curr_state_done = 0;
        GAMEPLAY_load();
        GAMEPLAY_init();
        pass();
        ASSERT_EQ(gameplay_phase, GAMEPLAY_PHASE_SLIDE_IN);
        lay_fixture_gems();
    }

    static void slide_in()
    {
        ASSERT_GT(run_until([] { return gameplay_phase == GAMEPLAY_PHASE_PLAYING; }, 100), 0);
    }

    // Into the round with the countdown running, well started.
    static void enter_countdown()
    {
        ASSERT_NO_FATAL_FAILURE(enter());
        ASSERT_NO_FATAL_FAILURE(slide_in());
        ASSERT_GT(run_until([] { return rndstrt_tick_count > 20; }, 300), 0);
        ASSERT_EQ(RNDSTRT_done, 0);
    }

    // Into the round with the countdown over and the board at rest.
    static void enter_play()
    {
        ASSERT_NO_FATAL_FAILURE(enter());
        ASSERT_NO_FATAL_FAILURE(slide_in());
        ASSERT_GT(run_until([] { return RNDSTRT_done != 0; }, 600), 0);
        pass();
        point_at_block(FREE_BLOCK);
        pass();
    }

    // A left turn on the free block and a few ticks of its slide; a heart and a reward text
    // in flight too.
    static void turn_and_stop_mid_slide()
    {
        script.buttons = LEFT;
        pass();
        script.buttons = 0;
        ASSERT_EQ(puzgrid_animation_clock, -15);
        PARTICLE_spawn(300.0f, 300.0f, 1.0f, -1.0f, PARTICLE_HEART, 200, 0);
        GMCLK_add(2);
        run(4);
        ASSERT_LT(puzgrid_animation_clock, -5);
    }

    static int passes_to_menu(int limit)
    {
        return run_until([] { return menu_entries > 0; }, limit);
    }

    std::unique_ptr<TestHome> home;
    std::unique_ptr<TestScratchRun> scratch;
};

// A heart and a time-lost picture that will live through the checks, or -1.
constexpr int LIVES_THROUGH = 20;

int live_heart()
{
    for (int i = 0; i < PARTICLE_POOL_SIZE; ++i)
        if (prtcl_heart_pool[static_cast<std::size_t>(i)].life > LIVES_THROUGH)
            return i;
    return -1;
}

int live_time_lost()
{
    for (int i = 0; i < ANCMT_TIME_LOST_COUNT; ++i)
        if (ancmt_time_lost_pool[static_cast<std::size_t>(i)].life > LIVES_THROUGH)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------

TEST_F(PauseVisit, RoundStandsStillWhilePausedAndGoesOnFromThere)
{
    enum When { DURING_COUNTDOWN, MID_SLIDE };
    enum Resume { SAME_KEY, LEFT_PRESS };
    struct Case {
        const char* name;
        When when;
        int pause_key;
        Resume resume;
    } cases[] = {
        {"P during the countdown, P again", DURING_COUNTDOWN, KEY_P, SAME_KEY},
        {"Pause during the countdown, a left press", DURING_COUNTDOWN, KEY_PAUSE, LEFT_PRESS},
        {"P mid-slide, a left press", MID_SLIDE, KEY_P, LEFT_PRESS},
        {"Pause mid-slide, Pause again", MID_SLIDE, KEY_PAUSE, SAME_KEY},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        if (k.when == DURING_COUNTDOWN) {
            ASSERT_NO_FATAL_FAILURE(enter_countdown());
        } else {
            ASSERT_NO_FATAL_FAILURE(enter_play());
            ASSERT_NO_FATAL_FAILURE(turn_and_stop_mid_slide());
        }
        const int heart = live_heart();
        const int picture = live_time_lost();
        tap(k.pause_key);
        ASSERT_TRUE(paused());
        const RoundState at_pause = round_state();
        const int ticks_at_pause = clock_ticks();
        const int heart_life = heart >= 0 ? prtcl_heart_pool[static_cast<std::size_t>(heart)].life : 0;
        const int picture_life = picture >= 0 ? ancmt_time_lost_pool[static_cast<std::size_t>(picture)].life : 0;

        // Long enough for the clock to lose several tenths, the countdown a second and the
        // slide to end, were anything running.
        run(90);
        EXPECT_TRUE(paused());
        expect_same_round(at_pause, round_state());

        if (k.resume == SAME_KEY) {
            tap(k.pause_key);   // the resuming pass and one more
        } else {
            click(LEFT);
        }
        EXPECT_FALSE(paused());
        // The resuming pass stood still too: exactly one tick has run since.
        const int ran = 1;
        if (k.when == DURING_COUNTDOWN) {
            EXPECT_EQ(rndstrt_tick_count, at_pause.countdown + ran);
            EXPECT_EQ(clock_ticks(), ticks_at_pause);   // the clock waits for the countdown
        } else {
            EXPECT_EQ(clock_ticks(), ticks_at_pause + ran);
            EXPECT_EQ(puzgrid_animation_clock, at_pause.slide_clock + ran);
            EXPECT_EQ(puzgrid_gems, at_pause.gems);
            ASSERT_GE(heart, 0);
            ASSERT_GE(picture, 0);
            EXPECT_EQ(prtcl_heart_pool[static_cast<std::size_t>(heart)].life, heart_life - 2 * ran);
            EXPECT_EQ(ancmt_time_lost_pool[static_cast<std::size_t>(picture)].life, picture_life - ran);
        }
        run(5);
        if (k.when == DURING_COUNTDOWN) {
            EXPECT_EQ(rndstrt_tick_count, at_pause.countdown + ran + 5);
        } else {
            EXPECT_EQ(clock_ticks(), ticks_at_pause + ran + 5);
            EXPECT_EQ(puzgrid_animation_clock, at_pause.slide_clock + ran + 5);
        }
    }
}

// While paused no press turns, costs or sounds; the left press that resumes reaches nothing
// either, held or not, and only a fresh press afterwards turns the block.
TEST_F(PauseVisit, PressesWhilePausedReachNothing)
{
    ASSERT_NO_FATAL_FAILURE(enter_play());
    const auto gems = puzgrid_gems;
    const int budget = clock_budget();
    tap(KEY_P);
    ASSERT_TRUE(paused());
    samples_played.clear();
    for (int i = 0; i < 3; ++i)
        click(RIGHT);
    EXPECT_TRUE(paused()) << "a right press resumed";
    script.buttons = LEFT;   // the resuming press, then held
    run(30);
    EXPECT_FALSE(paused());
    EXPECT_EQ(puzgrid_gems, gems);
    EXPECT_EQ(puzgrid_animation_clock, 0);
    EXPECT_EQ(clock_budget(), budget);
    EXPECT_TRUE(samples_played.empty());
    script.buttons = 0;
    pass();
    click(LEFT);
    EXPECT_NE(puzgrid_gems, gems) << "a fresh press after the pause no longer turns";
    EXPECT_EQ(clock_budget(), budget - 1);
    // Held keys act once: P held pauses once, and the round stays paused until a fresh one.
    run(16);
    script.keys[KEY_P] = true;
    run(20);
    EXPECT_TRUE(paused());
    script.keys[KEY_P] = false;
    pass();
    EXPECT_TRUE(paused());
}

// Losing the focus pauses the round once it is in play; only the player resumes it. A loss
// elsewhere is forgotten.
TEST_F(PauseVisit, FocusLossPausesTheRound)
{
    enum When { IN_PLAY, DURING_COUNTDOWN, DURING_SLIDE_IN, ON_THE_BANNER };
    struct Case {
        const char* name;
        When when;
        bool pauses;
    } cases[] = {
        {"in play", IN_PLAY, true},
        {"during the countdown", DURING_COUNTDOWN, true},
        {"while the board slides in", DURING_SLIDE_IN, true},
        {"on the end banner", ON_THE_BANNER, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        switch (k.when) {
        case IN_PLAY:
            ASSERT_NO_FATAL_FAILURE(enter_play());
            break;
        case DURING_COUNTDOWN:
            ASSERT_NO_FATAL_FAILURE(enter_countdown());
            break;
        case DURING_SLIDE_IN:
            ASSERT_NO_FATAL_FAILURE(enter());
            run(5);
            break;
        case ON_THE_BANNER:
            ASSERT_NO_FATAL_FAILURE(enter_play());
            gmclk_time_remaining = 1;
            ASSERT_GT(run_until([] { return gameplay_phase == GAMEPLAY_PHASE_LOST; }, 20), 0);
            break;
        }
        _switch_out();   // what Allegro's input thread does when the window loses the focus
        EXPECT_NE(gameplay_focus_lost, 0) << "the callback is not installed";
        pass();
        if (k.when == DURING_SLIDE_IN) {
            EXPECT_FALSE(paused());
            ASSERT_NO_FATAL_FAILURE(slide_in());
            pass();
        }
        if (k.when == ON_THE_BANNER) {
            EXPECT_EQ(gameplay_focus_lost, 0);
            // Retried: the next round plays on.
            run(45);
            click(LEFT);
            ASSERT_GT(run_until([] { return gameplay_phase == GAMEPLAY_PHASE_PLAYING; }, 300), 0);
            pass();
        }
        EXPECT_EQ(paused(), k.pauses);
        if (!k.pauses)
            continue;
        const RoundState at_pause = round_state();
        _switch_in();
        run(40);
        EXPECT_TRUE(paused()) << "the focus coming back resumed the round";
        expect_same_round(at_pause, round_state());
        click(LEFT);
        EXPECT_FALSE(paused());
    }
    // Once the screen is unloaded, a focus change no longer reaches it.
    TearDown();
    gameplay_focus_lost = 0;
    _switch_out();
    EXPECT_EQ(gameplay_focus_lost, 0);
    SetUp();
}

// F1 or H pause the round under the page; any key or press closes it and leaves the round
// paused; the key that opened it must be let go first.
TEST_F(PauseVisit, RulesPageOpensAndClosesInARound)
{
    struct Case {
        const char* name;
        int opener;
        int closing_key;      // 0: closed by a press
        int closing_buttons;
    } cases[] = {
        {"F1, then F1", KEY_F1, KEY_F1, 0},   {"H, then H", KEY_H, KEY_H, 0},
        {"F1, then a space", KEY_F1, KEY_SPACE, 0}, {"H, then P", KEY_H, KEY_P, 0},
        {"F1, then a left press", KEY_F1, 0, LEFT}, {"F1, then a right press", KEY_F1, 0, RIGHT},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(enter_play());
        const RoundState before = round_state();
        script.keys[static_cast<std::size_t>(k.opener)] = true;
        run(20);   // held: opens once and stays open
        EXPECT_NE(help_shown, 0);
        EXPECT_TRUE(paused());
        script.keys[static_cast<std::size_t>(k.opener)] = false;
        pass();
        EXPECT_NE(help_shown, 0);
        if (k.closing_key != 0)
            tap(k.closing_key);
        else
            click(k.closing_buttons);
        EXPECT_EQ(help_shown, 0);
        EXPECT_TRUE(paused()) << "closing the page resumed the round";
        expect_same_round(before, round_state());
        tap(KEY_P);
        EXPECT_FALSE(paused());
    }
    // Outside play the keys open nothing.
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(enter());
    tap(KEY_F1);
    EXPECT_EQ(help_shown, 0);
    EXPECT_FALSE(paused());
}

// Escape leaves a paused round as it leaves one in play, the page up or not.
TEST_F(PauseVisit, EscapeWhilePausedLeaves)
{
    for (const int pauser : {KEY_P, KEY_F1}) {
        SCOPED_TRACE(pauser == KEY_P ? "paused" : "the rules page up");
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(enter_play());
        tap(pauser);
        ASSERT_TRUE(paused());
        tap(KEY_ESC);
        EXPECT_EQ(gameplay_phase, GAMEPLAY_PHASE_LEAVING);
        EXPECT_FALSE(paused());
        EXPECT_EQ(help_shown, 0);
        ASSERT_GT(passes_to_menu(600), 0);
        EXPECT_EQ(common_curr_state, COMMON_STATE_MAINMENU);
    }
}

// The music plays on at a quarter of its volume while paused and comes back on resuming; a
// leave while paused fades it from the quiet volume, never back up first.
TEST_F(PauseVisit, MusicGoesQuietWhilePaused)
{
    ASSERT_NO_FATAL_FAILURE(enter_play());
    real_player = common_duhplyr;
    common_duhplyr = FAKE_PLAYER;
    common_duhvol = 0.8f;
    common_should_fade_bgm = 0;
    common_bgm_fade_done = 0;
    tap(KEY_P);
    ASSERT_EQ(volumes_set.size(), 1u);
    EXPECT_FLOAT_EQ(volumes_set.back(), 0.8f * GAMEPLAY_PAUSED_VOLUME);
    run(10);
    EXPECT_EQ(volumes_set.size(), 1u);
    click(LEFT);
    ASSERT_EQ(volumes_set.size(), 2u);
    EXPECT_FLOAT_EQ(volumes_set.back(), 0.8f);

    tap(KEY_P);
    volumes_set.clear();
    tap(KEY_ESC);
    ASSERT_GT(run_until([] { return common_bgm_fade_done != 0; }, 400), 0);
    ASSERT_FALSE(volumes_set.empty());
    for (const float v : volumes_set)
        EXPECT_LT(v, 0.8f * GAMEPLAY_PAUSED_VOLUME);
}

// ---------------------------------------------------------------------------------------
// The menu: the page opens over either state and takes every press while it is up.

class MenuRules : public PauseVisit {
protected:
    void SetUp() override
    {
        PauseVisit::SetUp();
        table_in_use = menu_table;
        gameplay_curr_level = 1;
        mmenu_difficulty = 4;
        common_curr_state = COMMON_STATE_MAINMENU;
        common_next_state = COMMON_STATE_MAINMENU;
        common_curr_state_done = 0;
        MAINMENU_load();
        MAINMENU_init();
        ASSERT_GT(run_until([] { return scrnwipe_state == 0; }, 200), 0);
    }
};

constexpr int MENU_X = 400, PLAY_Y = 270, TITLE_Y = 200;

TEST_F(MenuRules, OpensAndClosesOverTheTitleAndTheItems)
{
    // Title: the closing click does not also open the item list.
    tap(KEY_F1);
    EXPECT_NE(help_shown, 0);
    script.x = MENU_X;
    script.y = TITLE_Y;
    click(LEFT);
    EXPECT_EQ(help_shown, 0);
    EXPECT_EQ(mmenu_internal_state, MMENU_STATE_TITLE);
    click(LEFT);
    ASSERT_EQ(mmenu_internal_state, MMENU_STATE_ITEMS);

    // Items: a click on Play while the page is up only closes it.
    tap(KEY_H);
    EXPECT_NE(help_shown, 0);
    samples_played.clear();
    script.y = PLAY_Y;
    click(LEFT);
    EXPECT_EQ(help_shown, 0);
    EXPECT_EQ(common_next_state, COMMON_STATE_MAINMENU);
    EXPECT_EQ(scrnwipe_state, 0);
    EXPECT_TRUE(samples_played.empty());
    tap(KEY_H);
    tap(KEY_H);
    EXPECT_EQ(help_shown, 0);
    click(LEFT);
    EXPECT_EQ(common_next_state, COMMON_STATE_GAMEPLAY) << "Play no longer plays";
}

// Escape quits from under the page as it does from the menu, and the page goes with it.
TEST_F(MenuRules, EscapeQuitsFromUnderThePage)
{
    tap(KEY_F1);
    ASSERT_NE(help_shown, 0);
    tap(KEY_ESC);
    EXPECT_EQ(help_shown, 0);
    EXPECT_EQ(common_next_state, COMMON_STATE_QUIT);
    EXPECT_GT(run_until([] { return common_curr_state_done != 0; }, 400), 0);
    common_curr_state_done = 0;
}

} // namespace
