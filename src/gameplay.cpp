// Gameplay screen: the phase machine of a round, its time economy and level progression.
#include "gameplay.h"

#include "announcements.h"
#include "backgrounds.h"
#include "common.h"
#include "common_audio.h"
#include "common_gfx.h"
#include "common_report.h"
#include "common_text.h"
#include "finish.h"
#include "gameclock.h"
#include "helppage.h"
#include "mouse_effects.h"
#include "particles.h"
#include "puzgrid.h"
#include "round_end_anim.h"
#include "round_start_anim.h"
#include "screenwipe.h"
#include "time_economy.h"
#include "unlocks.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int gameplay_phase = GAMEPLAY_PHASE_NONE;
int gameplay_puzzle_slide_val = 0;
int gameplay_curr_level = 1;
int gameplay_prev_outcome = 0;
int gameplay_next_bgm = 0;
int gameplay_rounds_till_bgm_switch = 0;
int gameplay_left_clicked = 0;
int gameplay_right_clicked = 0;
int gameplay_paused = 0;
volatile std::sig_atomic_t gameplay_focus_lost = 0;

namespace {

// Non-zero while the board still has gems to let fall. Kept across rounds on purpose: a round
// that ends mid-cascade leaves it set, and on the next, freshly dealt board the first step at
// rest is a collapse that finds nothing and clears it (so a press on that tick is dropped).
int gameplay_needs_collapsing = 0;
// The display tells nothing of focus changes: said once per run, not on every visit.
bool gameplay_no_focus_reported = false;

constexpr int GAMEPLAY_RETICLE_START = 128;
constexpr int GAMEPLAY_RETICLE_SHIFT = 16;   // the block's centre is the cell corner nearest the pointer
constexpr int GAMEPLAY_PATH_SIZE = 4096;

constexpr const char* GAMEPLAY_SRC = "src/gameplay";
constexpr int GAMEPLAY_NO_FOCUS_REPORT_LINE = 312;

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
    GMCLK_reset(TIME_START_UNITS);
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
        GMCLK_add(TIME_TWO_COLOURS_REWARD);
    }
    if (puzgrid_square_matched) {
        ANCMT_spawn(ANCMT_SQUARE, 0);
        GMCLK_add(TIME_SQUARE_REWARD);
    }
    if (puzgrid_multi_directions_matched) {
        ANCMT_spawn(ANCMT_TWO_DIRECTIONS, 0);
        GMCLK_add(TIME_TWO_DIRECTIONS_REWARD);
    }
    if (puzgrid_four_or_more_matched) {
        ANCMT_spawn(ANCMT_FOUR_OR_MORE, 0);
        GMCLK_add(TIME_FOUR_OR_MORE_REWARD);
    }
}

// A fresh press rotates (or is refused by the grid) and costs a unit either way; then the
// board is checked for matches, rewarded, emptied and the first collapse step taken.
int gameplay_play_at_rest(bool pressed)
{
    if (pressed) {
        puzgrid_rotate_reticled_gems(gameplay_right_clicked);
        GMCLK_add(TIME_PRESS_COST);
    }
    int needs_collapsing = puzgrid_check_for_matches();
    if (needs_collapsing)
        gameplay_pay_special_rewards();
    if (puzgrid_remove_matched_gems()) {
        ANCMT_spawn(ANCMT_COMBO, puzgrid_combo_length);
        GMCLK_add(TIME_REMOVAL_PER_COMBO * puzgrid_combo_length + TIME_REMOVAL_BASE);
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
    if (gameplay_needs_collapsing)
        gameplay_needs_collapsing = puzgrid_collapse_gems();
    else
        gameplay_needs_collapsing = gameplay_play_at_rest(pressed);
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

// ---- pause --------------------------------------------------------------------------------

int gameplay_p_key = 0, gameplay_pause_key = 0;   // COMMON_count_key counts of the two pause keys

// Allegro's input thread: a flag and nothing more.
void gameplay_on_switch_out()
{
    gameplay_focus_lost = 1;
}

void gameplay_set_music_volume(float volume)
{
    if (common_duhplyr != nullptr)
        al_duh_set_volume(common_duhplyr, volume);
}

void gameplay_pause()
{
    if (!gameplay_paused)
        gameplay_set_music_volume(common_duhvol * GAMEPLAY_PAUSED_VOLUME);
    gameplay_paused = -1;
}

// A fade already under way (Escape while paused) goes on down from the quiet volume instead
// of jumping back up first.
void gameplay_resume()
{
    if (!gameplay_paused)
        return;
    gameplay_paused = 0;
    if (common_should_fade_bgm)
        common_duhvol *= GAMEPLAY_PAUSED_VOLUME;
    else
        gameplay_set_music_volume(common_duhvol);
}

// The round's input in the playing phase; true when the round stands still this tick. The
// rules page takes the input while it is up; the press or key that resumes reaches nothing else.
bool gameplay_pause_input()
{
    const bool toggled = COMMON_fresh_press(gameplay_p_key) || COMMON_fresh_press(gameplay_pause_key);
    const bool was_paused = gameplay_paused != 0;
    if (was_paused)
        gameplay_get_mouse_state_debounced();
    if (HELP_tick(true, was_paused && gameplay_fresh_press())) {
        gameplay_pause();
        return true;
    }
    if (gameplay_focus_lost) {
        gameplay_focus_lost = 0;
        gameplay_pause();
        return true;
    }
    if (!was_paused) {
        if (toggled)
            gameplay_pause();
        return toggled;
    }
    if (toggled || COMMON_fresh_press(gameplay_left_clicked))
        gameplay_resume();
    return true;
}

// Only the pointer, a wipe and the backdrop move while the round stands still. Outside the
// playing phase nothing is paused: Escape, which leaves, also ends a pause.
bool gameplay_pause_tick()
{
    COMMON_count_key(KEY_P, &gameplay_p_key);
    COMMON_count_key(KEY_PAUSE, &gameplay_pause_key);
    if (gameplay_phase != GAMEPLAY_PHASE_PLAYING) {
        gameplay_resume();
        HELP_close();
        if (gameplay_phase != GAMEPLAY_PHASE_SLIDE_IN)
            gameplay_focus_lost = 0;
        return false;
    }
    if (!gameplay_pause_input())
        return false;
    MEFX_tick(gameplay_mouse_xf(), gameplay_mouse_yf());
    SCRNWIPE_tick();
    BKGRND_tick();
    return true;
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

// The card stands where the board's picture does, as large, so nothing of the board shows.
constexpr int GAMEPLAY_CARD_SIDE = 512;
constexpr float GAMEPLAY_CARD_TITLE = 48.0f, GAMEPLAY_CARD_TITLE_SPACING = -12.0f;
constexpr float GAMEPLAY_CARD_TEXT = 24.0f, GAMEPLAY_CARD_TEXT_SPACING = -8.0f;

void gameplay_print_on_card(float y, float size, float spacing, const char* text)
{
    const float width = (size + spacing) * static_cast<float>(std::strlen(text));
    const float x = static_cast<float>(gameplay_puzzle_slide_val) + (GAMEPLAY_CARD_SIDE - width) / 2.0f;
    COMMON_glprint(common_gamefont, x, static_cast<float>(GAMEPLAY_BOARD_TOP) + y, 1.0f, size, spacing, text);
}

void gameplay_draw_pause_card()
{
    const float x = static_cast<float>(gameplay_puzzle_slide_val), y = static_cast<float>(GAMEPLAY_BOARD_TOP);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    COMMON_draw_sprite(puzgrid_borderbg_gfx, x, y, 3.0f, GAMEPLAY_CARD_SIDE, GAMEPLAY_CARD_SIDE);
    COMMON_draw_sprite(puzgrid_border_gfx, x, y, 1.0f, GAMEPLAY_CARD_SIDE, GAMEPLAY_CARD_SIDE);
    glColor4f(1.0f, 0.86f, 0.45f, 1.0f);
    gameplay_print_on_card(176.0f, GAMEPLAY_CARD_TITLE, GAMEPLAY_CARD_TITLE_SPACING, "Paused");
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    gameplay_print_on_card(260.0f, GAMEPLAY_CARD_TEXT, GAMEPLAY_CARD_TEXT_SPACING, "Left Click Or P To Resume");
    gameplay_print_on_card(300.0f, GAMEPLAY_CARD_TEXT, GAMEPLAY_CARD_TEXT_SPACING, "F1 Or H: How To Play");
    gameplay_print_on_card(340.0f, GAMEPLAY_CARD_TEXT, GAMEPLAY_CARD_TEXT_SPACING, "Escape: Leave The Round");
}

// Nothing of the board, the countdown or the effects over it shows while paused; the card
// gives way to the rules page.
void gameplay_draw_paused()
{
    if (!help_shown)
        gameplay_draw_pause_card();
    gameplay_draw_caption();
    GMCLK_draw();
    HELP_draw();
    MEFX_draw();
    SCRNWIPE_draw();
}

} // namespace

void GAMEPLAY_load()
{
    GMCLK_load();
    RNDSTRT_load_assets();
    RNDEND_load_assets();
    puzgrid_load_assets();
    ANCMT_load();
    HELP_load();
    if (set_display_switch_callback(SWITCH_OUT, gameplay_on_switch_out) != 0 && !gameplay_no_focus_reported) {
        COMMON_report(false, GAMEPLAY_SRC, __func__, GAMEPLAY_NO_FOCUS_REPORT_LINE,
                      "the display tells nothing of focus changes: a round will not pause by itself");
        gameplay_no_focus_reported = true;
    }
}

void GAMEPLAY_unload()
{
    puzgrid_unload_assets();
    GMCLK_unload();
    RNDSTRT_unload_assets();
    RNDEND_unload_assets();
    ANCMT_unload();
    HELP_unload();
    remove_display_switch_callback(gameplay_on_switch_out);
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
    gameplay_paused = 0;
    gameplay_focus_lost = 0;
    HELP_close();
}

void GAMEPLAY_tick()
{
    if (key[KEY_ESC])
        gameplay_start_leaving();
    if (gameplay_pause_tick())
        return;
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
    if (gameplay_paused) {
        gameplay_draw_paused();
        return;
    }
    // Back to front: each step covers what came before. Every step sets the blending, colour,
    // texturing and colour array it draws with and hands the vertex and texcoord arrays back
    // on, so the order decides nothing else, with one exception: the announcements fire a
    // special's sparks as they draw, after the particles, so those show from the next frame.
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
