// Gameplay screen: the phase machine of a round, its time economy and level progression.
#include "gameplay.h"

#include "announcements.h"
#include "backgrounds.h"
#include "common.h"
#include "finish.h"
#include "gameclock.h"
#include "mouse_effects.h"
#include "particles.h"
#include "puzgrid.h"
#include "round_end_anim.h"
#include "round_start_anim.h"
#include "screenwipe.h"
#include "unlocks.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

int gameplay_phase = GAMEPLAY_PHASE_NONE;
int gameplay_puzzle_slide_val = 0;
int gameplay_curr_level = 1;
int gameplay_prev_outcome = 0;
int gameplay_next_bgm = 0;
int gameplay_rounds_till_bgm_switch = 0;
int gameplay_left_clicked = 0;
int gameplay_right_clicked = 0;

namespace {

constexpr int GAMEPLAY_RETICLE_START = 128;
constexpr int GAMEPLAY_RETICLE_SHIFT = 16;   // the block's centre is the cell corner nearest the pointer
constexpr int GAMEPLAY_PRESS_COST = -1;
constexpr int GAMEPLAY_PATH_SIZE = 4096;

// Rewards of one match check, in clock units.
constexpr int GAMEPLAY_TWO_COLOURS_REWARD = 2;
constexpr int GAMEPLAY_SQUARE_REWARD = 2;
constexpr int GAMEPLAY_TWO_DIRECTIONS_REWARD = 4;
constexpr int GAMEPLAY_FOUR_OR_MORE_REWARD = 2;
constexpr int GAMEPLAY_REMOVAL_PER_COMBO = 4;
constexpr int GAMEPLAY_REMOVAL_BASE = 12;

int gameplay_resting_x()
{
    return static_cast<int>(80.0f * common_aspect_ratio);
}

float gameplay_mouse_xf()
{
    return static_cast<float>(mouse_x);
}

float gameplay_mouse_yf()
{
    return static_cast<float>(mouse_y);
}

// The menu's track counts in the sum, so the pick differs from what just played more often.
// Summed in 64 bits: near RAND_MAX the int sum would overflow into a negative, silent track.
int gameplay_pick_track()
{
    const long long sum = static_cast<long long>(std::rand()) + COMMON_get_bgm() + 1;
    return static_cast<int>(sum % GAMEPLAY_TRACKS) + 1;
}

void gameplay_start_leaving()
{
    COMMON_fade_bgm();
    SCRNWIPE_start_wipe_out();
    gameplay_phase = GAMEPLAY_PHASE_LEAVING;
}

// A replayed lower level never takes back what was already unlocked.
void gameplay_unlock(int level)
{
    auto& entry = unlockables[static_cast<std::size_t>(puzgrid_get_difficulty_level())];
    entry = static_cast<std::uint8_t>(std::max<int>(entry, level));
    UNLOCKED_save();
}

void gameplay_get_mouse_state_debounced()
{
    COMMON_count_presses(&gameplay_left_clicked, &gameplay_right_clicked);
}

bool gameplay_fresh_press()
{
    return COMMON_fresh_press(gameplay_left_clicked) || COMMON_fresh_press(gameplay_right_clicked);
}

void gameplay_handle_next_level()
{
    if (gameplay_prev_outcome == 1) {
        ++gameplay_curr_level;
        gameplay_unlock(gameplay_curr_level);
    }
    if (gameplay_curr_level > GAMEPLAY_LEVELS) {
        gameplay_phase = GAMEPLAY_PHASE_FINISHED;
        FINISH_start(puzgrid_difficulty);
        return;
    }
    char path[GAMEPLAY_PATH_SIZE];
    std::snprintf(path, sizeof path, "./lvl/%02d.pcx", gameplay_curr_level);
    puzgrid_load_map(path);
    puzgrid_randomize_puzzle();
    GMCLK_reset(GAMEPLAY_START_UNITS);
    gameplay_phase = GAMEPLAY_PHASE_SLIDE_IN;
}

void gameplay_handle_slide_in()
{
    const int resting_x = gameplay_resting_x();
    if (gameplay_puzzle_slide_val >= resting_x) {
        gameplay_puzzle_slide_val = resting_x;
        gameplay_phase = GAMEPLAY_PHASE_PLAYING;
        return;
    }
    if (gameplay_puzzle_slide_val == GAMEPLAY_HIDDEN_X) {
        // After a slide-out the screen may be black from a wipe-out; open it again.
        if (scrnwipe_direction == SCRNWIPE_OUT) {
            glClear(GL_COLOR_BUFFER_BIT);
            SCRNWIPE_start_wipe_in();
        }
        RNDSTRT_reset();
        puzgrid_move_reticle(GAMEPLAY_RETICLE_START, GAMEPLAY_RETICLE_START);
    }
    gameplay_puzzle_slide_val += GAMEPLAY_SLIDE_STEP;
}

void gameplay_pay_special_rewards()
{
    if (puzgrid_num_colours_matched > 1) {
        ANCMT_spawn(ANCMT_TWO_COLOURS, 0);
        GMCLK_add(GAMEPLAY_TWO_COLOURS_REWARD);
    }
    if (puzgrid_square_matched) {
        ANCMT_spawn(ANCMT_SQUARE, 0);
        GMCLK_add(GAMEPLAY_SQUARE_REWARD);
    }
    if (puzgrid_multi_directions_matched) {
        ANCMT_spawn(ANCMT_TWO_DIRECTIONS, 0);
        GMCLK_add(GAMEPLAY_TWO_DIRECTIONS_REWARD);
    }
    if (puzgrid_four_or_more_matched) {
        ANCMT_spawn(ANCMT_FOUR_OR_MORE, 0);
        GMCLK_add(GAMEPLAY_FOUR_OR_MORE_REWARD);
    }
}

// A fresh press rotates (or is refused by the grid) and costs a unit either way; then the
// board is checked for matches, rewarded, emptied and the first collapse step taken.
int gameplay_play_at_rest(bool pressed)
{
    if (pressed) {
        puzgrid_rotate_reticled_gems(gameplay_right_clicked);
        GMCLK_add(GAMEPLAY_PRESS_COST);
    }
    int needs_collapsing = puzgrid_check_for_matches();
    if (needs_collapsing)
        gameplay_pay_special_rewards();
    if (puzgrid_remove_matched_gems()) {
        ANCMT_spawn(ANCMT_COMBO, puzgrid_combo_length);
        GMCLK_add(GAMEPLAY_REMOVAL_PER_COMBO * puzgrid_combo_length + GAMEPLAY_REMOVAL_BASE);
    }
    if (needs_collapsing)
        needs_collapsing = puzgrid_collapse_gems();
    return needs_collapsing;
}

// The win is tested first, so a move that empties the clock but reaches the exit wins.
void gameplay_check_round_end()
{
    if (puzgrid_check_player_at_exit()) {
        gameplay_prev_outcome = 1;
        gameplay_phase = GAMEPLAY_PHASE_WON;
        RNDEND_start(RNDEND_WON);
        GMCLK_should_count_down = 0;
        // Recorded now, so leaving from the banner or during the slide-out never loses it.
        gameplay_unlock(gameplay_curr_level + 1);
    } else if (GMCLK_get_time_remaining() == 0) {
        gameplay_prev_outcome = -1;
        gameplay_phase = GAMEPLAY_PHASE_LOST;
        RNDEND_start(RNDEND_LOST);
    }
}

void gameplay_handle_playing()
{
    // Not reset between rounds: on a freshly dealt board the first collapse finds nothing.
    static int puzzle_needs_collapsing = 0;

    if (!RNDSTRT_done)
        return;
    GMCLK_tick();
    gameplay_get_mouse_state_debounced();
    const bool pressed = gameplay_fresh_press();
    if (pressed)
        MEFX_spawn_shockring(gameplay_mouse_xf(), gameplay_mouse_yf());
    puzgrid_move_reticle(mouse_x + GAMEPLAY_RETICLE_SHIFT, mouse_y + GAMEPLAY_RETICLE_SHIFT);
    // While the board slides a press is dropped, and neither win nor loss is tested.
    if (puzgrid_animation_clock != 0)
        return;
    if (puzzle_needs_collapsing)
        puzzle_needs_collapsing = puzgrid_collapse_gems();
    else
        puzzle_needs_collapsing = gameplay_play_at_rest(pressed);
    gameplay_check_round_end();
}

// The banner is dismissed by the screen's own count of the buttons, so one click is one
// fresh press for both.
void gameplay_handle_won()
{
    gameplay_get_mouse_state_debounced();
    RNDEND_tick(gameplay_fresh_press());
    GMCLK_tick();
    if (!RNDEND_done)
        return;
    if (COMMON_fresh_press(gameplay_left_clicked)) {
        MEFX_spawn_shockring(gameplay_mouse_xf(), gameplay_mouse_yf());
        gameplay_phase = GAMEPLAY_PHASE_SLIDE_OUT;
        RNDEND_reset();
        if (--gameplay_rounds_till_bgm_switch == 0) {
            gameplay_next_bgm = gameplay_pick_track();
            gameplay_rounds_till_bgm_switch = GAMEPLAY_ROUNDS_PER_TRACK;
            COMMON_fade_bgm();
        }
    } else if (COMMON_fresh_press(gameplay_right_clicked)) {
        gameplay_start_leaving();
        UNLOCKED_save();
    }
}

void gameplay_handle_slide_out()
{
    if (gameplay_puzzle_slide_val >= GAMEPLAY_HIDDEN_X + 1) {
        gameplay_puzzle_slide_val -= GAMEPLAY_SLIDE_STEP;
        return;
    }
    // The next board waits until a change of track has faded and started.
    if (common_bgm_fade_done || COMMON_get_bgm() == gameplay_next_bgm) {
        gameplay_phase = GAMEPLAY_PHASE_NEXT_LEVEL;
        gameplay_puzzle_slide_val = GAMEPLAY_HIDDEN_X;
    }
}

// A leave may have been asked for while a wipe-in ran (the request was lost) or a change of
// track faded (its new track then started at full volume). Ask again until both are done,
// so the player never needs a second Escape.
void gameplay_handle_leaving()
{
    if (!common_bgm_fade_done)
        COMMON_fade_bgm();
    if (scrnwipe_state == SCRNWIPE_IDLE && scrnwipe_direction != SCRNWIPE_OUT)
        SCRNWIPE_start_wipe_out();
    if (scrnwipe_state == SCRNWIPE_IDLE && scrnwipe_direction == SCRNWIPE_OUT && common_bgm_fade_done) {
        common_curr_state_done = -1;
        common_next_state = COMMON_STATE_MAINMENU;
    }
}

// Beyond the last level there is no board, clock or countdown to show, only the finish.
bool gameplay_beyond_last_level()
{
    return gameplay_curr_level > GAMEPLAY_LEVELS;
}

void gameplay_handle_finished()
{
    gameplay_get_mouse_state_debounced();
    FINISH_tick(gameplay_fresh_press());
    if (FINISH_done)
        gameplay_start_leaving();
}

void gameplay_run_phase()
{
    switch (gameplay_phase) {
    case GAMEPLAY_PHASE_SLIDE_IN:
        gameplay_handle_slide_in();
        break;
    case GAMEPLAY_PHASE_PLAYING:
        gameplay_handle_playing();
        break;
    case GAMEPLAY_PHASE_LOST:
    case GAMEPLAY_PHASE_WON:
        gameplay_handle_won();
        break;
    case GAMEPLAY_PHASE_SLIDE_OUT:
        gameplay_handle_slide_out();
        break;
    case GAMEPLAY_PHASE_NEXT_LEVEL:
        gameplay_handle_next_level();
        break;
    case GAMEPLAY_PHASE_LEAVING:
        gameplay_handle_leaving();
        break;
    case GAMEPLAY_PHASE_FINISHED:
        gameplay_handle_finished();
        break;
    default:
        break;
    }
}

void gameplay_draw_caption()
{
    char caption[GAMEPLAY_PATH_SIZE];
    std::snprintf(caption, sizeof caption, "Level %d", gameplay_curr_level);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    COMMON_glprint(common_gamefont, 32.0f, 564.0f, 1.0f, 18.0f, -4.0f, caption);
}

} // namespace

void GAMEPLAY_load()
{
    GMCLK_load();
    RNDSTRT_load_assets();
    RNDEND_load_assets();
    puzgrid_load_assets();
    ANCMT_load();
}

void GAMEPLAY_unload()
{
    puzgrid_unload_assets();
    GMCLK_unload();
    RNDSTRT_unload_assets();
    RNDEND_unload_assets();
    ANCMT_unload();
}

void GAMEPLAY_init()
{
    // A visit plays the level the menu showed, whatever the last visit ended with.
    gameplay_prev_outcome = 0;
    gameplay_next_bgm = gameplay_pick_track();
    COMMON_set_bgm(gameplay_next_bgm);
    gameplay_rounds_till_bgm_switch = GAMEPLAY_ROUNDS_PER_TRACK;
    gameplay_phase = GAMEPLAY_PHASE_NEXT_LEVEL;
    gameplay_puzzle_slide_val = GAMEPLAY_HIDDEN_X;
    glClear(GL_COLOR_BUFFER_BIT);
    SCRNWIPE_start_wipe_in();
    RNDSTRT_reset();
    puzgrid_move_reticle(GAMEPLAY_RETICLE_START, GAMEPLAY_RETICLE_START);
    puzgrid_set_difficulty_level(common_next_state_param);
}

void GAMEPLAY_tick()
{
    if (key[KEY_ESC])
        gameplay_start_leaving();
    MEFX_tick(gameplay_mouse_xf(), gameplay_mouse_yf());
    puzgrid_animate();
    PARTICLE_tick();
    SCRNWIPE_tick();
    ANCMT_tick();
    BKGRND_tick();
    if (common_bgm_fade_done)
        COMMON_set_bgm(gameplay_next_bgm);
    if (scrnwipe_state == SCRNWIPE_IDLE && !gameplay_beyond_last_level())
        RNDSTRT_tick();
    gameplay_run_phase();
}

void GAMEPLAY_draw()
{
    BKGRND_draw();
    if (gameplay_beyond_last_level()) {
        FINISH_draw();
        PARTICLE_draw();
        MEFX_draw();
        SCRNWIPE_draw();
        return;
    }
    puzgrid_draw(gameplay_puzzle_slide_val, GAMEPLAY_BOARD_TOP);
    puzgrid_draw_reticle();
    if (gameplay_phase == GAMEPLAY_PHASE_PLAYING)
        gameplay_draw_caption();
    PARTICLE_draw();
    ANCMT_draw();
    GMCLK_draw();
    MEFX_draw();
    RNDSTRT_paint();
    RNDEND_paint();
    SCRNWIPE_draw();
}
