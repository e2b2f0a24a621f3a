// Main menu: title prompt, item list, difficulty and level stepping with the lock.
#include "mainmenu.h"

#include "backgrounds.h"
#include "common.h"
#include "common_audio.h"
#include "common_gfx.h"
#include "common_text.h"
#include "gameplay.h"
#include "helppage.h"
#include "mouse_effects.h"
#include "particles.h"
#include "screenwipe.h"
#include "unlocks.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstring>

// Each visit starts at the title prompt. A fresh press or Escape moves it on to the item list, and
// it stays there until the next MAINMENU_init.
int mmenu_internal_state = MMENU_STATE_TITLE;
// Item index 0 to 3 from the top, or MMENU_ITEM_NONE. Every tick works it out again from the
// mouse.
int mmenu_which_item_has_cursor = 0;
// Advances only on ticks with no wipe running, so the pulsing prompt and highlight hold still
// during a wipe.
int mmenu_anim_clock = 0;
// Stays within 4 to 6: it is passed to gameplay as it is, and less 4 it indexes unlockables.
int mmenu_difficulty = 4;
char mmenu_lvl_skip_buf[256] = {0};
// -1 while the chosen level is locked at the chosen difficulty, 0 otherwise; it blocks Play and
// turns the level line red.
int mmenu_is_level_locked = 0;
unsigned int mmenu_logotype = 0;
unsigned int mmenu_item_highlight = 0;
SAMPLE* mmenu_click = nullptr;
SAMPLE* mmenu_start = nullptr;

namespace {

// Consecutive ticks each button was seen down, counted only while no wipe runs. Kept across
// visits: the count stops when the leaving wipe starts, so a button still held from the press
// that left the menu is no fresh press when the menu comes back.
int mmenu_left_clicked = 0;
int mmenu_right_clicked = 0;

constexpr const char* MMENU_SRC = "src/mainmenu";
constexpr int MMENU_CLICK_REPORT_LINE = 186, MMENU_START_REPORT_LINE = 187;
constexpr int MMENU_MUSIC = 99;
constexpr int MMENU_MIN_DIFFICULTY = 4;
constexpr int MMENU_MAX_DIFFICULTY = 6;

// Layout: items are 36 units apart; the hit band of item i is the 35 rows below its text row.
constexpr int MMENU_ITEM_COUNT = 4;
constexpr int MMENU_FIRST_ROW = 256;
constexpr int MMENU_ROW_PITCH = 36;
constexpr int MMENU_BAND_WIDTH = 512;
constexpr int MMENU_LOGO_W = 360, MMENU_LOGO_H = 180;
constexpr float MMENU_LOGO_Y = 40.0f;
constexpr int MMENU_BAR_H = 48;
constexpr int MMENU_BAR_TOP = 244;
constexpr float MMENU_BAR_SWELL = 48.0f;   // the bar breathes this much wider and narrower

// Text: characters are a glyph plus the spacing apart, which is also the unit of the centring.
constexpr float MMENU_GLYPH = 32.0f, MMENU_SPACING = -8.0f, MMENU_TEXT_Z = 3.0f;
constexpr float MMENU_CHAR_W = MMENU_GLYPH + MMENU_SPACING;

constexpr const char* MMENU_TITLE_TEXT = "*  Click To Start!  *";
// A quiet line at the foot of the screen: the rules are one key away.
constexpr const char* MMENU_HELP_HINT = "F1: How To Play";
constexpr float MMENU_HINT_GLYPH = 16.0f, MMENU_HINT_SPACING = -4.0f, MMENU_HINT_Y = 572.0f;

float mmenu_width()
{
    return common_effective_display_width;
}

void mmenu_print(float x, float y, const char* text)
{
    COMMON_glprint(common_gamefont, x, y, MMENU_TEXT_Z, MMENU_GLYPH, MMENU_SPACING, text);
}

// Centred on W/2 in whole characters.
void mmenu_print_centred(float y, const char* text)
{
    // Four characters such as "Exit" take 4 * 24 = 96 units, so on an 800 wide screen they start
    // at x = 352.
    const float len = static_cast<float>(std::strlen(text));
    mmenu_print((mmenu_width() - MMENU_CHAR_W * len) / 2.0f, y, text);
}

// A missing sound is reported and replaced by silence, as the round modules do, so the menu
// never plays (or destroys) a null sample.
SAMPLE* mmenu_load_sound(const char* path, int line)
{
    return COMMON_load_sample(path, true, MMENU_SRC, __func__, line);
}

const char* mmenu_difficulty_text(int difficulty)
{
    switch (difficulty) {
    case 5:
        return "Difficulty: Medium";
    case 6:
        return "Difficulty: Hard";
    default:
        return "Difficulty: Easy";
    }
}

// Sets the level line and the lock flag together, so it must run after any step of level or
// difficulty. With 2 unlocked, level 3 reads "Level 3 Locked - Play 2 First" and the flag is -1;
// level 2 reads "Play Level 2" and the flag is 0.
void mmenu_examine_lock()
{
    const int level = gameplay_curr_level;
    const int unlocked = unlockables[static_cast<std::size_t>(mmenu_difficulty - MMENU_MIN_DIFFICULTY)];
    if (unlocked < level) {
        std::snprintf(mmenu_lvl_skip_buf, sizeof mmenu_lvl_skip_buf, "Level %d Locked - Play %d First",
                      level, level - 1);
        mmenu_is_level_locked = -1;
    } else {
        std::snprintf(mmenu_lvl_skip_buf, sizeof mmenu_lvl_skip_buf, "Play Level %d", level);
        mmenu_is_level_locked = 0;
    }
}

// Only begins the departure. The hand-over itself is asked for in MAINMENU_tick, once the wipe has
// ended and the music has faded.
void mmenu_leave(int next_state)
{
    // An open page would make HELP_tick claim every tick, and the hand-over check after it would
    // not be reached.
    HELP_close();
    common_next_state = next_state;
    COMMON_fade_bgm();
    SCRNWIPE_start_wipe_out();
}

void mmenu_step_difficulty()
{
    // Wraps round: 4, 5, 6, then 4 again. The lock is examined afresh because each difficulty has
    // its own unlocked level.
    mmenu_difficulty = mmenu_difficulty >= MMENU_MAX_DIFFICULTY ? MMENU_MIN_DIFFICULTY : mmenu_difficulty + 1;
    mmenu_examine_lock();
}

// Left goes one level up and right one down; both in the same tick cancel out. Locked levels can
// be shown, but not played.
void mmenu_step_level(bool left, bool right)
{
    if (left)
        ++gameplay_curr_level;
    if (right)
        --gameplay_curr_level;
    // Stepping down from level 1 gives 0, which is put back to 1 before the lock is examined.
    if (gameplay_curr_level <= 0)
        gameplay_curr_level = 1;
    mmenu_examine_lock();
}

// A fresh press of either button on the item list.
void mmenu_press_item(bool left, bool right)
{
    // Sounds for every press on the list, also on a locked Play or beside the items.
    COMMON_play_sample(mmenu_click);
    switch (mmenu_which_item_has_cursor) {
    case MMENU_ITEM_PLAY:
        if (mmenu_is_level_locked)
            return;
        common_next_state_param = mmenu_difficulty;
        mmenu_leave(COMMON_STATE_GAMEPLAY);
        return;
    case MMENU_ITEM_DIFFICULTY:
        mmenu_step_difficulty();
        return;
    case MMENU_ITEM_LEVEL:
        mmenu_step_level(left, right);
        return;
    case MMENU_ITEM_EXIT:
        mmenu_leave(COMMON_STATE_QUIT);
        return;
    default:
        return;
    }
}

// The text row of an item; the title prompt stands on the first.
float mmenu_row_y(int item)
{
    return static_cast<float>(MMENU_FIRST_ROW + MMENU_ROW_PITCH * item);
}

void mmenu_draw_highlight(float w)
{
    const float a = static_cast<float>(mmenu_anim_clock);
    // Three sines of different speed and phase keep each colour channel between 0.45 and 0.95, so
    // the tint drifts instead of blinking.
    glColor3f(0.7f + 0.25f * std::sin((a - 30.0f) * 0.020790022f),
              0.7f + 0.25f * std::sin((a + 30.0f) * 0.017391304f),
              0.7f + 0.25f * std::sin((a - 72.0f) * 0.019083969f));
    // Adds the bar's light to the background. The caller must restore the alpha blend before it
    // prints text.
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    const float s = static_cast<float>(std::sin(a * 0.02724795640326975));
    const int bar_w = static_cast<int>(MMENU_BAND_WIDTH + MMENU_BAR_SWELL * s);
    // Half the swell is taken off the left edge, so the bar stays centred while its width runs
    // from 464 to 560. On an 800 wide screen the widest bar starts at x = 120.
    COMMON_draw_sprite(mmenu_item_highlight, (w - MMENU_BAND_WIDTH - MMENU_BAR_SWELL * s) / 2.0f,
                       static_cast<float>(MMENU_BAR_TOP + MMENU_ROW_PITCH * mmenu_which_item_has_cursor),
                       4.0f, bar_w, MMENU_BAR_H);
}

void mmenu_draw_items(float w)
{
    if (mmenu_which_item_has_cursor != MMENU_ITEM_NONE)
        mmenu_draw_highlight(w);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    mmenu_print_centred(mmenu_row_y(MMENU_ITEM_PLAY), "Play");
    mmenu_print_centred(mmenu_row_y(MMENU_ITEM_DIFFICULTY), mmenu_difficulty_text(mmenu_difficulty));
    // Red is for the level line alone; white is set again before Exit is printed.
    if (mmenu_is_level_locked)
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    mmenu_print_centred(mmenu_row_y(MMENU_ITEM_LEVEL), mmenu_lvl_skip_buf);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    mmenu_print_centred(mmenu_row_y(MMENU_ITEM_EXIT), "Exit");
}

void mmenu_draw_help_hint(float w)
{
    const float width = (MMENU_HINT_GLYPH + MMENU_HINT_SPACING) * static_cast<float>(std::strlen(MMENU_HELP_HINT));
    glColor4f(0.8f, 0.8f, 0.85f, 1.0f);
    COMMON_glprint(common_gamefont, (w - width) / 2.0f, MMENU_HINT_Y, MMENU_TEXT_Z, MMENU_HINT_GLYPH,
                   MMENU_HINT_SPACING, MMENU_HELP_HINT);
}

} // namespace

void MAINMENU_load()
{
    mmenu_logotype = COMMON_load_texture("./gfx/mainmenu/logo.tga");
    mmenu_item_highlight = COMMON_load_texture("./gfx/mainmenu/highlight.pcx");
    mmenu_click = mmenu_load_sound("./snd/rotate.wav", MMENU_CLICK_REPORT_LINE);
    mmenu_start = mmenu_load_sound("./snd/start.wav", MMENU_START_REPORT_LINE);
    HELP_load();
}

void MAINMENU_init()
{
    UNLOCKED_load();
    std::snprintf(mmenu_lvl_skip_buf, sizeof mmenu_lvl_skip_buf, "Play Level %d", gameplay_curr_level);
    BKGRND_set_next(1);
    mmenu_internal_state = MMENU_STATE_TITLE;
    COMMON_set_bgm(MMENU_MUSIC);
    mmenu_anim_clock = 0;
    SCRNWIPE_start_wipe_in();
}

void MAINMENU_unload()
{
    glDeleteTextures(1, &mmenu_logotype);
    glDeleteTextures(1, &mmenu_item_highlight);
    destroy_sample(mmenu_click);
    destroy_sample(mmenu_start);
    // Cleared so that no pointer to a destroyed sample is left between visits.
    mmenu_click = nullptr;
    mmenu_start = nullptr;
    HELP_unload();
}

// On an 800 wide screen x must lie from 144 to 656. Both row comparisons are strict: y = 300 is
// item 1 (292 to 328), while y = 292 itself belongs to no item.
void MAINMENU_check_highlighted()
{
    const float w = mmenu_width();
    mmenu_which_item_has_cursor = MMENU_ITEM_NONE;
    if (mouse_x < (w - MMENU_BAND_WIDTH) / 2.0f || mouse_x > (w + MMENU_BAND_WIDTH) / 2.0f)
        return;
    for (int i = 0; i < MMENU_ITEM_COUNT; ++i) {
        const int row = MMENU_FIRST_ROW + MMENU_ROW_PITCH * i;
        if (mouse_y > row && mouse_y < row + MMENU_ROW_PITCH) {
            mmenu_which_item_has_cursor = i;
            return;
        }
    }
}

void MAINMENU_tick()
{
    // Tested ahead of the wipe check, so Escape is heard during a wipe too.
    if (key[KEY_ESC]) {
        mmenu_leave(COMMON_STATE_QUIT);
        // The title branch below returns early, so without this an Escape at the title would never
        // reach the hand-over check.
        mmenu_internal_state = MMENU_STATE_ITEMS;
    }
    MEFX_tick(static_cast<float>(mouse_x), static_cast<float>(mouse_y));
    PARTICLE_tick();
    SCRNWIPE_tick();
    BKGRND_tick();
    MAINMENU_check_highlighted();
    // During a wipe only the effects, the background and the highlighted item are updated; presses
    // are neither counted nor acted on.
    if (scrnwipe_state != SCRNWIPE_IDLE)
        return;

    ++mmenu_anim_clock;
    COMMON_count_presses(&mmenu_left_clicked, &mmenu_right_clicked);
    const bool left = COMMON_fresh_press(mmenu_left_clicked);
    const bool right = COMMON_fresh_press(mmenu_right_clicked);
    if (left || right)
        MEFX_spawn_shockring(static_cast<float>(mouse_x), static_cast<float>(mouse_y));
    // Comes before the title and the items, so the press that closes the page does not also start
    // or choose something.
    if (HELP_tick(true, left || right))
        return;

    if (mmenu_internal_state == MMENU_STATE_TITLE) {
        if (left || right) {
            mmenu_internal_state = MMENU_STATE_ITEMS;
            COMMON_play_sample(mmenu_start);
        }
        // Ends the tick here, so the press that brings up the list does not also pick the item
        // under the cursor.
        return;
    }
    // No wipe is running at this point, so the outward direction means the leaving wipe is over.
    // The main loop unloads the menu at the start of its next pass.
    if (scrnwipe_direction == SCRNWIPE_OUT && common_bgm_fade_done) {
        common_curr_state_done = -1;
        return;
    }
    if (left || right)
        mmenu_press_item(left, right);
}

void MAINMENU_draw()
{
    const float w = mmenu_width();
    BKGRND_draw();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The page takes the place of the logo, the items and the hint; the background still shows
    // dimly behind it.
    if (help_shown) {
        HELP_draw();
    } else {
        COMMON_draw_sprite(mmenu_logotype, (w - MMENU_LOGO_W) / 2.0f, MMENU_LOGO_Y, 4.0f, MMENU_LOGO_W,
                           MMENU_LOGO_H);
        if (mmenu_internal_state == MMENU_STATE_TITLE) {
            const float a = static_cast<float>(mmenu_anim_clock);
            // Opacity swings between 0 and 1 about every 391 ticks, starting at one half.
            glColor4f(1.0f, 1.0f, 1.0f, (std::sin(a * 0.016051365f) + 1.0f) / 2.0f);
            mmenu_print_centred(mmenu_row_y(MMENU_ITEM_PLAY), MMENU_TITLE_TEXT);
        } else {
            mmenu_draw_items(w);
        }
        mmenu_draw_help_hint(w);
    }
    glDisable(GL_BLEND);
    MEFX_draw();
    PARTICLE_draw();
    // Drawn last so that the wipe covers everything else, the cursor effects included.
    SCRNWIPE_draw();
}
