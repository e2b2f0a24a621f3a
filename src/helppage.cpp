// How to play: the page of rules, its keys and its drawing.
#include "helppage.h"

#include "common.h"
#include "common_gfx.h"
#include "common_text.h"

#include <GL/gl.h>
#include <array>
#include <cstring>

int help_shown = 0;

namespace {

// ---- input --------------------------------------------------------------------------------

// Consecutive counted ticks each key has been down: the page closes on any fresh key, and
// the key that opened it must be let go first.
std::array<int, KEY_MAX> help_key_counts{};

// Counts every key; true when any of them is fresh this tick.
bool help_count_keys()
{
    bool fresh = false;
    for (int k = 1; k < KEY_MAX; ++k) {
        COMMON_count_key(k, &help_key_counts[static_cast<std::size_t>(k)]);
        fresh = fresh || COMMON_fresh_press(help_key_counts[static_cast<std::size_t>(k)]);
    }
    return fresh;
}

bool help_opening_key()
{
    return COMMON_fresh_press(help_key_counts[KEY_F1]) || COMMON_fresh_press(help_key_counts[KEY_H]);
}

// ---- pictures -----------------------------------------------------------------------------

constexpr int HELP_GEMS = 4;   // the colours of Easy, enough to show every rule
std::array<unsigned int, HELP_GEMS> help_gem_gfx{};
unsigned int help_wall_gfx = 0, help_exit_gfx = 0, help_reticle_gfx = 0, help_princess_gfx = 0;
unsigned int help_cursor_gfx = 0, help_hourglass_gfx = 0;

struct HelpPicture {
    unsigned int* name;
    const char* path;
};
const HelpPicture HELP_PICTURES[] = {
    {&help_gem_gfx[0], "./gfx/puzzle/01.tga"},
    {&help_gem_gfx[1], "./gfx/puzzle/02.tga"},
    {&help_gem_gfx[2], "./gfx/puzzle/03.tga"},
    {&help_gem_gfx[3], "./gfx/puzzle/04.tga"},
    {&help_wall_gfx, "./gfx/puzzle/wall.tga"},
    {&help_exit_gfx, "./gfx/puzzle/exit-door.tga"},
    {&help_reticle_gfx, "./gfx/puzzle/reticle/reticle.tga"},
    {&help_princess_gfx, "./gfx/hero/idle01.tga"},
    {&help_cursor_gfx, "./gfx/mouse/cursor.tga"},
    {&help_hourglass_gfx, "./gfx/timer/hourglass.tga"},
};

// ---- layout -------------------------------------------------------------------------------

// The page is laid out on 800 x 600 units and centred on wider screens.
constexpr float HELP_PAGE_W = 800.0f, HELP_PAGE_H = 600.0f;
constexpr float HELP_DIM = 0.88f;   // how much of the screen behind the page is darkened away
constexpr float HELP_Z = 0.0f;

constexpr float HELP_TITLE_SIZE = 32.0f, HELP_TITLE_SPACING = -8.0f;
constexpr float HELP_TEXT_SIZE = 16.0f, HELP_TEXT_SPACING = -4.0f;
constexpr float HELP_CHAR = HELP_TEXT_SIZE + HELP_TEXT_SPACING;   // from one character to the next
constexpr float HELP_CELL = 24.0f;    // a board cell, drawn smaller than in play
constexpr float HELP_PICTURES_X = 40.0f;
constexpr float HELP_TEXT_X = 232.0f;
constexpr float HELP_LINE = 20.0f;    // from one text line to the next

enum HelpInk { HELP_INK_TITLE, HELP_INK_TEXT, HELP_INK_COST, HELP_INK_GAIN, HELP_INK_KEYS };
constexpr float HELP_INKS[][3] = {
    {1.0f, 0.86f, 0.45f},   // title: gold, as the logo
    {1.0f, 1.0f, 1.0f},     // text
    {1.0f, 0.62f, 0.62f},   // what costs time
    {0.62f, 1.0f, 0.66f},   // what gives time
    {1.0f, 0.95f, 0.55f},   // the keys
};

// One line of small text at page position (x, y), or centred when x is negative.
struct HelpLine {
    float x, y;
    HelpInk ink;
    const char* text;
};

constexpr float HELP_TURN_Y = 56.0f, HELP_TURN_PITCH = 56.0f, HELP_TURN_TEXT = 6.0f;
constexpr float HELP_GOAL_Y = 172.0f;
constexpr float HELP_WALL_Y = 252.0f;
constexpr float HELP_MATCH_Y = 306.0f;
constexpr float HELP_CLOCK_Y = 380.0f;
constexpr float HELP_CLOCK_TEXT_X = 104.0f, HELP_CLOCK_VALUE_X = 560.0f;
constexpr float HELP_LEVELS_Y = 532.0f;
constexpr float HELP_KEYS_Y = 578.0f;

// A press named in the keys' ink, its effect going on after it in the text's.
constexpr float HELP_LEFT_Y = HELP_TURN_Y + HELP_TURN_TEXT, HELP_RIGHT_Y = HELP_LEFT_Y + HELP_TURN_PITCH;
constexpr float HELP_AFTER_LEFT = HELP_TEXT_X + HELP_CHAR * 12, HELP_AFTER_RIGHT = HELP_TEXT_X + HELP_CHAR * 13;
// The clock's rows, one text line apart below its heading.
constexpr float help_clock_row(int n)
{
    return HELP_CLOCK_Y + 4.0f + HELP_LINE * static_cast<float>(n);
}

constexpr HelpLine HELP_LINES[] = {
    {HELP_TEXT_X, HELP_LEFT_Y, HELP_INK_KEYS, "Left click:"},
    {HELP_AFTER_LEFT, HELP_LEFT_Y, HELP_INK_TEXT, "the 2 x 2 block under the"},
    {HELP_TEXT_X, HELP_LEFT_Y + HELP_LINE, HELP_INK_TEXT, "reticle turns counter-clockwise."},
    {HELP_TEXT_X, HELP_RIGHT_Y, HELP_INK_KEYS, "Right click:"},
    {HELP_AFTER_RIGHT, HELP_RIGHT_Y, HELP_INK_TEXT, "it turns clockwise."},
    {HELP_TEXT_X, HELP_RIGHT_Y + HELP_LINE, HELP_INK_TEXT, "Whatever lies in it turns along."},
    {HELP_TEXT_X, HELP_GOAL_Y + 6.0f, HELP_INK_TEXT, "Turn the princess along until she"},
    {HELP_TEXT_X, HELP_GOAL_Y + 6.0f + HELP_LINE, HELP_INK_TEXT, "stands right beside the exit door"},
    {HELP_TEXT_X, HELP_GOAL_Y + 6.0f + 2 * HELP_LINE, HELP_INK_TEXT, "(not diagonally): the level is won."},
    {HELP_TEXT_X, HELP_WALL_Y + 2.0f, HELP_INK_TEXT, "Walls and the exit never move: a"},
    {HELP_TEXT_X, HELP_WALL_Y + 2.0f + HELP_LINE, HELP_INK_TEXT, "turn that touches them is refused."},
    {HELP_TEXT_X, HELP_MATCH_Y, HELP_INK_TEXT, "Three of a colour in a line, or a"},
    {HELP_TEXT_X, HELP_MATCH_Y + HELP_LINE, HELP_INK_TEXT, "2 x 2 square of one colour, vanish;"},
    {HELP_TEXT_X, HELP_MATCH_Y + 2 * HELP_LINE, HELP_INK_TEXT, "gems fall and new ones drop in."},
    {HELP_CLOCK_TEXT_X, HELP_CLOCK_Y, HELP_INK_TEXT, "The clock starts at 30.0 s, holds 48.0 s at most."},
    {HELP_CLOCK_TEXT_X, help_clock_row(1), HELP_INK_TEXT, "a click that asks for a turn"},
    {HELP_CLOCK_VALUE_X, help_clock_row(1), HELP_INK_COST, "-0.1 s"},
    {HELP_CLOCK_TEXT_X, help_clock_row(2), HELP_INK_TEXT, "a turn that carries the princess"},
    {HELP_CLOCK_VALUE_X, help_clock_row(2), HELP_INK_COST, "-0.3 s more"},
    {HELP_CLOCK_TEXT_X, help_clock_row(3), HELP_INK_TEXT, "a match"},
    {HELP_CLOCK_VALUE_X, help_clock_row(3), HELP_INK_GAIN, "+1.6 s"},
    {HELP_CLOCK_TEXT_X, help_clock_row(4), HELP_INK_TEXT, "each further step of a cascade"},
    {HELP_CLOCK_VALUE_X, help_clock_row(4), HELP_INK_GAIN, "+0.4 s more"},
    {HELP_CLOCK_TEXT_X, help_clock_row(5), HELP_INK_TEXT, "two colours, a square, 4 or more"},
    {HELP_CLOCK_VALUE_X, help_clock_row(5), HELP_INK_GAIN, "+0.2 s each"},
    {HELP_CLOCK_TEXT_X, help_clock_row(6), HELP_INK_TEXT, "lines in two directions at once"},
    {HELP_CLOCK_VALUE_X, help_clock_row(6), HELP_INK_GAIN, "+0.4 s"},
    {HELP_PICTURES_X, HELP_LEVELS_Y, HELP_INK_TEXT, "Winning a level unlocks the next: ten levels on"},
    {HELP_PICTURES_X, HELP_LEVELS_Y + HELP_LINE, HELP_INK_TEXT, "each of Easy, Medium and Hard (4, 5 or 6 colours)."},
    {-1.0f, HELP_KEYS_Y, HELP_INK_KEYS, "P: Pause   Escape: Leave   Any Key Or Click: Close"},
};

float help_page_x()
{
    return (common_effective_display_width - HELP_PAGE_W) / 2.0f;
}

void help_ink(HelpInk ink)
{
    const float* c = HELP_INKS[ink];
    glColor4f(c[0], c[1], c[2], 1.0f);
}

float help_centred_x(const char* text, float size, float spacing)
{
    return (HELP_PAGE_W - (size + spacing) * static_cast<float>(std::strlen(text))) / 2.0f;
}

// The screen behind the page, darkened nearly away so the text stands out over anything.
void help_dim_screen()
{
    const float w = common_effective_display_width;
    const float verts[] = {0, 0, HELP_Z, w, 0, HELP_Z, w, HELP_PAGE_H, HELP_Z, 0, HELP_PAGE_H, HELP_Z};
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, HELP_DIM);
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, COMMON_QUAD_UVS.data());
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glEnable(GL_TEXTURE_2D);
}

void help_sprite(unsigned int name, float x, float y, float w, float h)
{
    COMMON_draw_sprite(name, help_page_x() + x, y, HELP_Z, static_cast<int>(w), static_cast<int>(h));
}

// A 2 x 2 block of gems (colours top-left, top-right, bottom-left, bottom-right).
void help_block(float x, float y, const int (&colours)[4])
{
    for (int k = 0; k < 4; ++k)
        help_sprite(help_gem_gfx[static_cast<std::size_t>(colours[k])], x + HELP_CELL * static_cast<float>(k % 2),
                    y + HELP_CELL * static_cast<float>(k / 2), HELP_CELL, HELP_CELL);
}

// A block under the reticle with the pointer on it, an arrow, and the block after the turn.
void help_draw_turn(float y, const int (&after)[4])
{
    constexpr int BEFORE[4] = {0, 1, 2, 3};
    // The reticle stands a little over the block it frames, as on the board (67 units round 64).
    constexpr float BLOCK = 2.0f * HELP_CELL, RETICLE = BLOCK * 67.0f / 64.0f;
    const float x = HELP_PICTURES_X;
    help_block(x, y, BEFORE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(0.75f, 0.95f, 1.0f, 1.0f);
    help_sprite(help_reticle_gfx, x + (BLOCK - RETICLE) / 2.0f, y + (BLOCK - RETICLE) / 2.0f, RETICLE, RETICLE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    help_sprite(help_cursor_gfx, x + HELP_CELL - 4.0f, y + HELP_CELL - 4.0f, HELP_CELL, HELP_CELL);
    COMMON_glprint(common_gamefont, help_page_x() + x + BLOCK + 18.0f, y + HELP_CELL - 12.0f, HELP_Z, 24.0f,
                   -6.0f, "->");
    help_block(x + BLOCK + 72.0f, y, after);
}

void help_draw_pictures()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Counter-clockwise the top-right gem comes to the top-left; clockwise the bottom-left does.
    help_draw_turn(HELP_TURN_Y, {1, 3, 0, 2});
    help_draw_turn(HELP_TURN_Y + HELP_TURN_PITCH, {2, 0, 3, 1});
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The princess is two cells high and stands on the cell beside the door.
    help_sprite(help_princess_gfx, HELP_PICTURES_X + 16.0f, HELP_GOAL_Y, 32.0f, 64.0f);
    help_sprite(help_exit_gfx, HELP_PICTURES_X + 48.0f, HELP_GOAL_Y + 32.0f, 32.0f, 32.0f);
    for (int k = 0; k < 3; ++k)
        help_sprite(help_wall_gfx, HELP_PICTURES_X + 32.0f * static_cast<float>(k), HELP_WALL_Y, 32.0f, 32.0f);
    for (int k = 0; k < 3; ++k)
        help_sprite(help_gem_gfx[0], HELP_PICTURES_X + HELP_CELL * static_cast<float>(k), HELP_MATCH_Y + 16.0f,
                    HELP_CELL, HELP_CELL);
    help_block(HELP_PICTURES_X + 4.0f * HELP_CELL, HELP_MATCH_Y + 4.0f, {1, 1, 1, 1});
    help_sprite(help_hourglass_gfx, HELP_PICTURES_X, HELP_CLOCK_Y, 48.0f, 96.0f);
}

void help_draw_text()
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    help_ink(HELP_INK_TITLE);
    const char* title = "How To Play";
    COMMON_glprint(common_gamefont, help_page_x() + help_centred_x(title, HELP_TITLE_SIZE, HELP_TITLE_SPACING),
                   12.0f, HELP_Z, HELP_TITLE_SIZE, HELP_TITLE_SPACING, title);
    for (const HelpLine& l : HELP_LINES) {
        help_ink(l.ink);
        const float x = l.x < 0.0f ? help_centred_x(l.text, HELP_TEXT_SIZE, HELP_TEXT_SPACING) : l.x;
        COMMON_glprint(common_gamefont, help_page_x() + x, l.y, HELP_Z, HELP_TEXT_SIZE, HELP_TEXT_SPACING, l.text);
    }
}

} // namespace

void HELP_load()
{
    for (const HelpPicture& p : HELP_PICTURES)
        *p.name = COMMON_load_texture(p.path);
}

void HELP_unload()
{
    for (const HelpPicture& p : HELP_PICTURES) {
        glDeleteTextures(1, p.name);
        *p.name = 0;
    }
}

bool HELP_tick(bool may_open, bool fresh_press)
{
    const bool fresh_key = help_count_keys();
    if (help_shown) {
        if (fresh_key || fresh_press)
            help_shown = 0;
        return true;
    }
    if (may_open && help_opening_key()) {
        help_shown = -1;
        return true;
    }
    return false;
}

void HELP_close()
{
    help_shown = 0;
}

void HELP_draw()
{
    if (!help_shown)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    help_dim_screen();
    help_draw_pictures();
    help_draw_text();
}
