// The board: level maps, the deal, the reticle and its rotations, matching, removal and
// collapse, and drawing. One board for the whole run; the gameplay screen drives it.
#include "puzgrid.h"

#include "announcements.h"
#include "common_audio.h"
#include "common_gfx.h"
#include "common_report.h"
#include "datafile.h"
#include "gameclock.h"
#include "particles.h"
#include "round_start_anim.h"
#include "time_economy.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

std::array<std::uint8_t, PUZGRID_CELLS> puzgrid_walls{};
std::array<std::uint8_t, PUZGRID_CELLS> puzgrid_gems{};
std::array<std::uint8_t, PUZGRID_CELLS> puzgrid_animations{};
std::array<std::uint8_t, PUZGRID_CELLS> puzgrid_remove{};
int puzgrid_animation_clock = 0;
int puzgrid_difficulty = 4;
int puzgrid_reticle_x = 0, puzgrid_reticle_y = 0;
int puzgrid_cursor_is_inside = 0;
int PUZGRID_BORDER_HPOS = 0, PUZGRID_BORDER_VPOS = 0;
int PUZGRID_GEM_HPOS = 0, PUZGRID_GEM_VPOS = 0;
int puzgrid_combo_length = 0, puzgrid_num_colours_matched = 0, puzgrid_multi_directions_matched = 0,
    puzgrid_square_matched = 0, puzgrid_four_or_more_matched = 0;
int puzgrid_shine_anim_colour = 1, puzgrid_shine_anim_clock = 100;
int puzgrid_max_monsters = 0, puzgrid_turns_between_monsters = 0;

SAMPLE* puzgrid_rotate_smp = nullptr;
SAMPLE* puzgrid_match1_smp = nullptr;
SAMPLE* puzgrid_match2_smp = nullptr;
SAMPLE* puzgrid_match3_smp = nullptr;
SAMPLE* puzgrid_match4_smp = nullptr;
SAMPLE* puzgrid_match5_smp = nullptr;
unsigned int puzgrid_wall_gfx = 0, puzgrid_exit_gfx = 0, puzgrid_exit_sign_gfx = 0;
unsigned int puzgrid_border_gfx = 0, puzgrid_borderbg_gfx = 0, puzgrid_reticle_gfx = 0;
namespace {
// The frame's clear middle, where the gems show through it: nine tenths of its pixels.
COMMON_HOLE puzgrid_border_hole{};
// Only grows, for the whole run: it varies the colour a repeated top-row refill changes to.
int puzgrid_more_randomness = 0;
// The board's animation clocks are kept across levels and visits, never reset: the
// princess's idle loop, the exit sign's pulse and bob and the reticle's hue carry on.
int puzgrid_shine_hold = 0;          // ticks counted, so the shine clock moves on every second one
int puzgrid_player_anim_clock = 0;   // 0..95: each idle picture shows for four frames
int puzgrid_exit_hue = 0;
int puzgrid_reticle_hue = 0;
}  // namespace
std::array<unsigned int, PUZGRID_GEM_PICTURES> puzgrid_gem_gfx{};
std::array<unsigned int, PUZGRID_SHINE_FRAMES> puzgrid_shine_gfx{};
std::array<unsigned int, PUZGRID_PRINCESS_FRAMES> puzgrid_princess_idle_gfx{};
unsigned int puzgrid_player_gfx = 0;

// ---- cells, shared by every topic -------------------------------------------------------

namespace {

constexpr const char* PUZGRID_SRC = "src/puzgrid";
constexpr int PUZGRID_PITCH = 32;

int puzgrid_cell(int r, int c)
{
    return r * PUZGRID_SIZE + c;
}

bool puzgrid_on_board(int r, int c)
{
    return r >= 0 && r < PUZGRID_SIZE && c >= 0 && c < PUZGRID_SIZE;
}

// Colours are compared as signed bytes, so an empty cell reads as -1 there.
int puzgrid_gem_at(int i)
{
    return static_cast<std::int8_t>(puzgrid_gems[i]);
}

// Walls and the exit never rotate, match or fall; a princess start cell does.
bool puzgrid_usable(int i)
{
    return puzgrid_walls[i] != PUZGRID_WALL && puzgrid_walls[i] != PUZGRID_EXIT;
}

bool puzgrid_blocks_rotation(int i)
{
    return !puzgrid_usable(i);
}

float puzgrid_cell_x(int c)
{
    return static_cast<float>(PUZGRID_GEM_HPOS + PUZGRID_PITCH * c);
}

float puzgrid_cell_y(int r)
{
    return static_cast<float>(PUZGRID_GEM_VPOS + PUZGRID_PITCH * r);
}

}  // namespace

// ---- the map and the deal ---------------------------------------------------------------

namespace {

constexpr int PUZGRID_DIFFICULTY_REPORT_LINE = 153;
constexpr int PUZGRID_MAP_UNREADABLE_REPORT_LINE = 565;
constexpr int PUZGRID_MAP_ODD_COLOUR_REPORT_LINE = 572;
constexpr int PUZGRID_MAP_START_EXIT_REPORT_LINE = 579;

// Built-in board: a level that can always be won even without its map file.
constexpr int PUZGRID_BUILTIN_EXIT = 1 * PUZGRID_SIZE + 1;
constexpr int PUZGRID_BUILTIN_START = 5 * PUZGRID_SIZE + 5;

int puzgrid_draw_colour(int n)
{
    return std::rand() % n;
}

int puzgrid_raised(int v, int n)
{
    return (v + 1) % n;
}

void puzgrid_builtin_board()
{
    puzgrid_walls.fill(PUZGRID_OPEN);
    puzgrid_walls[PUZGRID_BUILTIN_EXIT] = PUZGRID_EXIT;
    puzgrid_walls[PUZGRID_BUILTIN_START] = PUZGRID_PRINCESS_START;
}

// The map's colours, compared exactly; white is the usual open cell, and any colour not
// listed is odd (reported, then read as open).
struct PuzgridMapColour {
    int r, g, b, code;
};
constexpr PuzgridMapColour PUZGRID_MAP_COLOURS[] = {
    {0, 0, 0, PUZGRID_WALL},
    {255, 0, 0, PUZGRID_PRINCESS_START},
    {0, 255, 0, PUZGRID_EXIT},
    {255, 255, 255, PUZGRID_OPEN},
};
constexpr int PUZGRID_ODD_COLOUR = -1;
// A map is 15x17 pixels; no picture larger than this can be one, and none is decoded.
constexpr int PUZGRID_MAP_MAX_SIDE = 4096;

int puzgrid_colour_code(int r, int g, int b)
{
    for (const PuzgridMapColour& c : PUZGRID_MAP_COLOURS)
        if (c.r == r && c.g == g && c.b == b)
            return c.code;
    return PUZGRID_ODD_COLOUR;
}

void puzgrid_read_cell(BITMAP* bmp, int x, int y, PuzgridMap* map)
{
    const int cell = puzgrid_cell(y, x);
    map->walls[cell] = PUZGRID_OPEN;
    if (x >= bmp->w || y >= bmp->h)
        return;
    const int depth = bitmap_color_depth(bmp);
    const int px = getpixel(bmp, x, y);
    const int r = getr_depth(depth, px), g = getg_depth(depth, px), b = getb_depth(depth, px);
    const int code = puzgrid_colour_code(r, g, b);
    if (code != PUZGRID_ODD_COLOUR) {
        map->walls[cell] = static_cast<std::uint8_t>(code);
        map->starts += code == PUZGRID_PRINCESS_START;
        map->exits += code == PUZGRID_EXIT;
    } else if (map->odd_cell < 0) {
        map->odd_cell = cell;
        map->odd_r = r;
        map->odd_g = g;
        map->odd_b = b;
    }
}

// Rows 15 and 16 under the map: a pixel that is not pure white switches the monster
// setting off; nothing else is ever stored.
bool puzgrid_monster_row_clears(BITMAP* bmp, int y)
{
    if (y >= bmp->h)
        return false;
    const int depth = bitmap_color_depth(bmp);
    for (int x = 0; x < PUZGRID_SIZE && x < bmp->w; ++x) {
        const int px = getpixel(bmp, x, y);
        if (getr_depth(depth, px) != 255 || getg_depth(depth, px) != 255 || getb_depth(depth, px) != 255)
            return true;
    }
    return false;
}

}  // namespace

void puzgrid_set_difficulty_level(int level)
{
    if (level >= 4 && level <= 6) {
        puzgrid_difficulty = level;
        return;
    }
    COMMON_report(false, PUZGRID_SRC, "puzgrid_set_difficulty_level", PUZGRID_DIFFICULTY_REPORT_LINE,
                  "Invalid difficulty level; setting to sensible default.");
    puzgrid_difficulty = 5;
}

int puzgrid_get_difficulty_level()
{
    return puzgrid_difficulty - 4;
}

bool puzgrid_read_map(const unsigned char* bytes, std::size_t size, int format, PuzgridMap* map)
{
    *map = PuzgridMap{};
    map->odd_cell = -1;
    // Paletted maps become true colour, so every pixel compares as exact red, green, blue.
    set_color_depth(24);
    set_color_conversion(COLORCONV_TOTAL);
    BITMAP* bmp = DATAFILE_decode_image(bytes, size, format, PUZGRID_MAP_MAX_SIDE);
    if (bmp == nullptr)
        return false;
    for (int y = 0; y < PUZGRID_SIZE; ++y)
        for (int x = 0; x < PUZGRID_SIZE; ++x)
            puzgrid_read_cell(bmp, x, y, map);
    map->clears_max_monsters = puzgrid_monster_row_clears(bmp, PUZGRID_SIZE);
    map->clears_turns_between_monsters = puzgrid_monster_row_clears(bmp, PUZGRID_SIZE + 1);
    destroy_bitmap(bmp);
    return true;
}

void puzgrid_load_map(const char* path)
{
    std::vector<unsigned char> bytes;
    const int got = path == nullptr ? DATAFILE_MISSING : DATAFILE_read(path, &bytes);
    if (got == DATAFILE_MISSING) {
        puzgrid_builtin_board();
        return;
    }
    PuzgridMap map;
    if (got != DATAFILE_OK || !puzgrid_read_map(bytes.data(), bytes.size(), DATAFILE_image_format(path), &map)) {
        COMMON_report(false, PUZGRID_SRC, __func__, PUZGRID_MAP_UNREADABLE_REPORT_LINE,
                      "unreadable level map, using the built-in board: %s", path);
        puzgrid_builtin_board();
        return;
    }
    if (map.odd_cell >= 0)
        COMMON_report(false, PUZGRID_SRC, __func__, PUZGRID_MAP_ODD_COLOUR_REPORT_LINE,
                      "level map colour (%d, %d, %d) at row %d, column %d is none of the map's; "
                      "such cells are open: %s",
                      map.odd_r, map.odd_g, map.odd_b, map.odd_cell / PUZGRID_SIZE, map.odd_cell % PUZGRID_SIZE, path);
    if (map.clears_max_monsters)
        puzgrid_max_monsters = 0;
    if (map.clears_turns_between_monsters)
        puzgrid_turns_between_monsters = 0;
    // Without one start and one exit the win test has no single pair to compare (a princess
    // beside the first of two exits would never win): play the built-in board instead.
    if (map.starts != 1 || map.exits != 1) {
        COMMON_report(false, PUZGRID_SRC, __func__, PUZGRID_MAP_START_EXIT_REPORT_LINE,
                      "level map needs one princess start and one exit, has %d and %d; "
                      "using the built-in board: %s",
                      map.starts, map.exits, path);
        puzgrid_builtin_board();
        return;
    }
    puzgrid_walls = map.walls;
}

void puzgrid_randomize_puzzle()
{
    const int n = puzgrid_difficulty;
    auto& g = puzgrid_gems;
    for (int c = 0; c < PUZGRID_SIZE; ++c) {
        g[puzgrid_cell(0, c)] = static_cast<std::uint8_t>(puzgrid_draw_colour(n));
        g[puzgrid_cell(1, c)] = static_cast<std::uint8_t>(puzgrid_draw_colour(n));
        if (c == 0)
            continue;
        for (int r = 0; r < 2; ++r)
            if (g[puzgrid_cell(r, c)] == g[puzgrid_cell(r, c - 1)])
                g[puzgrid_cell(r, c)] = static_cast<std::uint8_t>(puzgrid_raised(g[puzgrid_cell(r, c)], n));
    }
    for (int r = 2; r < PUZGRID_SIZE; ++r)
        for (int c = 0; c < PUZGRID_SIZE; ++c) {
            int v = puzgrid_draw_colour(n);
            if (v == g[puzgrid_cell(r - 1, c)] && v == g[puzgrid_cell(r - 2, c)])
                v = puzgrid_raised(v, n);
            // This second raise may recreate a vertical three; the first check removes it.
            if (c >= 1 && v == g[puzgrid_cell(r, c - 1)])
                v = puzgrid_raised(v, n);
            g[puzgrid_cell(r, c)] = static_cast<std::uint8_t>(v);
        }
    for (int i = 0; i < PUZGRID_CELLS; ++i)
        if (puzgrid_walls[i] == PUZGRID_PRINCESS_START)
            g[i] = PUZGRID_PRINCESS;
}

int puzgrid_check_player_at_exit()
{
    int princess = -1, exit = -1;
    for (int i = 0; i < PUZGRID_CELLS; ++i) {
        if (puzgrid_gems[i] == PUZGRID_PRINCESS)
            princess = i;
        if (puzgrid_walls[i] == PUZGRID_EXIT)
            exit = i;
    }
    if (princess < 0 || exit < 0)
        return 0;
    const int pr = princess / PUZGRID_SIZE, pc = princess % PUZGRID_SIZE;
    const int er = exit / PUZGRID_SIZE, ec = exit % PUZGRID_SIZE;
    const bool beside = (pc == ec && std::abs(pr - er) == 1) || (pr == er && std::abs(pc - ec) == 1);
    return beside ? -1 : 0;
}

// ---- reticle and rotation ---------------------------------------------------------------

namespace {

struct PuzgridBlock {
    int tl, tr, bl, br;
};

PuzgridBlock puzgrid_reticle_block()
{
    const int r = puzgrid_reticle_y, c = puzgrid_reticle_x;
    return {puzgrid_cell(r - 1, c - 1), puzgrid_cell(r - 1, c), puzgrid_cell(r, c - 1),
            puzgrid_cell(r, c)};
}

bool puzgrid_reticle_on_board()
{
    return puzgrid_reticle_x >= 1 && puzgrid_reticle_x < PUZGRID_SIZE && puzgrid_reticle_y >= 1 &&
           puzgrid_reticle_y < PUZGRID_SIZE;
}

bool puzgrid_block_blocked(const PuzgridBlock& b)
{
    return puzgrid_blocks_rotation(b.tl) || puzgrid_blocks_rotation(b.tr) ||
           puzgrid_blocks_rotation(b.bl) || puzgrid_blocks_rotation(b.br);
}

bool puzgrid_block_holds_princess(const PuzgridBlock& b)
{
    return puzgrid_gems[b.tl] == PUZGRID_PRINCESS || puzgrid_gems[b.tr] == PUZGRID_PRINCESS ||
           puzgrid_gems[b.bl] == PUZGRID_PRINCESS || puzgrid_gems[b.br] == PUZGRID_PRINCESS;
}

void puzgrid_turn_left(const PuzgridBlock& b)
{
    const std::uint8_t tl = puzgrid_gems[b.tl];
    puzgrid_gems[b.tl] = puzgrid_gems[b.tr];
    puzgrid_gems[b.tr] = puzgrid_gems[b.br];
    puzgrid_gems[b.br] = puzgrid_gems[b.bl];
    puzgrid_gems[b.bl] = tl;
    puzgrid_animations[b.tl] = PUZGRID_SLIDE_LEFT;
    puzgrid_animations[b.tr] = PUZGRID_SLIDE_UP;
    puzgrid_animations[b.br] = PUZGRID_SLIDE_RIGHT;
    puzgrid_animations[b.bl] = PUZGRID_SLIDE_DOWN;
}

void puzgrid_turn_right(const PuzgridBlock& b)
{
    const std::uint8_t tl = puzgrid_gems[b.tl];
    puzgrid_gems[b.tl] = puzgrid_gems[b.bl];
    puzgrid_gems[b.bl] = puzgrid_gems[b.br];
    puzgrid_gems[b.br] = puzgrid_gems[b.tr];
    puzgrid_gems[b.tr] = tl;
    puzgrid_animations[b.tr] = PUZGRID_SLIDE_RIGHT;
    puzgrid_animations[b.br] = PUZGRID_SLIDE_DOWN;
    puzgrid_animations[b.bl] = PUZGRID_SLIDE_LEFT;
    puzgrid_animations[b.tl] = PUZGRID_SLIDE_UP;
}

}  // namespace

void puzgrid_move_reticle(int x, int y)
{
    puzgrid_cursor_is_inside = -1;
    const int cx = (x - PUZGRID_GEM_HPOS) / PUZGRID_PITCH;
    const int cy = (y - PUZGRID_GEM_VPOS) / PUZGRID_PITCH;
    const int last = PUZGRID_SIZE - 1;
    if (cx >= 1 && cx <= last && cy >= 1 && cy <= last) {
        puzgrid_reticle_x = cx;
        puzgrid_reticle_y = cy;
        return;
    }
    // Off the board the reticle stops at the edge it left by and keeps the other axis.
    if (cx <= 0)
        puzgrid_reticle_x = 1;
    if (cy <= 0)
        puzgrid_reticle_y = 1;
    if (cx > last)
        puzgrid_reticle_x = last;
    if (cy > last)
        puzgrid_reticle_y = last;
    puzgrid_cursor_is_inside = 0;
}

void puzgrid_reset_reticle()
{
    puzgrid_reticle_x = 7;
    puzgrid_reticle_y = 7;
}

void puzgrid_rotate_reticled_gems(int direction)
{
    if (puzgrid_animation_clock < 0 || puzgrid_cursor_is_inside == 0)
        return;
    // Before the first placement the reticle is at (0, 0), which would reach off the board.
    if (!puzgrid_reticle_on_board())
        return;
    const PuzgridBlock b = puzgrid_reticle_block();
    if (puzgrid_block_blocked(b))
        return;
    puzgrid_combo_length = 0;
    puzgrid_animation_clock = -TIME_SLIDE_TICKS;
    if (puzgrid_block_holds_princess(b)) {
        ANCMT_spawn_time_lost(-1);
        GMCLK_add(TIME_PRINCESS_TURN_COST);
    } else {
        ANCMT_spawn_time_lost(0);
    }
    if (direction == 0)
        puzgrid_turn_left(b);
    else
        puzgrid_turn_right(b);
    COMMON_play_sample(puzgrid_rotate_smp);
}

int puzgrid_swap_gems(int x, int y, int direction)
{
    if (puzgrid_animation_clock < 0)
        return 0;
    int nx = x, ny = y;
    switch (direction) {
    case PUZGRID_SLIDE_UP:
        if (y <= 0)
            return 0;
        --ny;
        break;
    case PUZGRID_SLIDE_LEFT:
        if (x <= 0)
            return 0;
        --nx;
        break;
    case PUZGRID_SLIDE_RIGHT:
        if (x > PUZGRID_SIZE - 2)
            return 0;
        ++nx;
        break;
    case PUZGRID_SLIDE_DOWN:
        if (y > PUZGRID_SIZE - 2)
            return 0;
        ++ny;
        break;
    default:
        return -1;
    }
    // A cell off the board, or a wall or the exit, has nothing to give: swapping out of a wall
    // would bury the neighbour's content (perhaps the princess) in it.
    if (!puzgrid_on_board(y, x) || !puzgrid_usable(puzgrid_cell(y, x)))
        return 0;
    const int here = puzgrid_cell(y, x), there = puzgrid_cell(ny, nx);
    if (puzgrid_walls[there] != PUZGRID_OPEN)
        return 0;
    std::swap(puzgrid_gems[here], puzgrid_gems[there]);
    return -1;
}

// ---- matching ---------------------------------------------------------------------------

namespace {

// What one check has found so far.
struct PuzgridFindings {
    int matches = 0;
    bool vertical = false, horizontal = false, square = false;
    int colours = 0;           // changes of colour along the line matches, in the order found
    int last_line_colour = 0;
    int same_colour_tally = 0;
};

bool puzgrid_holds(int r, int c, int g)
{
    const int i = puzgrid_cell(r, c);
    return puzgrid_usable(i) && puzgrid_gem_at(i) == g;
}

void puzgrid_mark(int r, int c)
{
    puzgrid_remove[puzgrid_cell(r, c)] = 1;
}

void puzgrid_tally_line(PuzgridFindings* f, int g)
{
    if (f->colours == 0)
        f->colours = 1;
    else if (g != f->last_line_colour)
        ++f->colours;
    f->last_line_colour = g;
    if (f->colours == 1)
        f->same_colour_tally = f->same_colour_tally < 3 ? 3 : f->same_colour_tally + 1;
}

void puzgrid_match_cell(PuzgridFindings* f, int r, int c)
{
    const int g = puzgrid_gem_at(puzgrid_cell(r, c));
    if (r <= PUZGRID_SIZE - 3 && puzgrid_holds(r + 1, c, g) && puzgrid_holds(r + 2, c, g)) {
        puzgrid_mark(r, c);
        puzgrid_mark(r + 1, c);
        puzgrid_mark(r + 2, c);
        ++f->matches;
        f->vertical = true;
        puzgrid_tally_line(f, g);
    }
    if (c <= PUZGRID_SIZE - 3 && puzgrid_holds(r, c + 1, g) && puzgrid_holds(r, c + 2, g)) {
        puzgrid_mark(r, c);
        puzgrid_mark(r, c + 1);
        puzgrid_mark(r, c + 2);
        ++f->matches;
        f->horizontal = true;
        puzgrid_tally_line(f, g);
    }
    if (r <= PUZGRID_SIZE - 2 && c <= PUZGRID_SIZE - 2 && puzgrid_holds(r, c + 1, g) &&
        puzgrid_holds(r + 1, c, g) && puzgrid_holds(r + 1, c + 1, g)) {
        puzgrid_mark(r, c);
        puzgrid_mark(r, c + 1);
        puzgrid_mark(r + 1, c);
        puzgrid_mark(r + 1, c + 1);
        ++f->matches;
        f->square = true;
    }
}

void puzgrid_store_findings(const PuzgridFindings& f)
{
    if (f.matches > 0)
        ++puzgrid_combo_length;
    const bool both = f.vertical && f.horizontal;
    puzgrid_num_colours_matched = f.colours;
    puzgrid_multi_directions_matched = both ? -1 : 0;
    puzgrid_square_matched = f.square ? -1 : 0;
    puzgrid_four_or_more_matched = (f.same_colour_tally >= 4 && !both) ? 1 : 0;
}

}  // namespace

int puzgrid_check_for_matches()
{
    if (puzgrid_animation_clock < 0)
        return 0;
    PuzgridFindings f;
    for (int r = 0; r < PUZGRID_SIZE; ++r)
        for (int c = 0; c < PUZGRID_SIZE; ++c)
            if (puzgrid_usable(puzgrid_cell(r, c)))
                puzgrid_match_cell(&f, r, c);
    puzgrid_store_findings(f);
    return f.matches;
}

// ---- removal and collapse ---------------------------------------------------------------

namespace {

constexpr double PUZGRID_BURST_SPEED = 0.26666666666666666;   // removal particles
constexpr double PUZGRID_REFILL_SPEED = 0.08888888888888888;  // refill sparks

// One particle: three draws in this order, life from the first, dy from the second and dx
// from the third.
void puzgrid_spawn_particle(float x, float y, double speed, int kind, double life_scale,
                            int frame)
{
    const int r1 = std::rand();
    const int r2 = std::rand();
    const int r3 = std::rand();
    const int life = static_cast<int>((r1 % 32 + 223) * life_scale);
    const double dx = (r3 % 27 - 13) * speed;
    const double dy = (r2 % 27 - 13) * speed;
    PARTICLE_spawn(x, y, static_cast<float>(dx), static_cast<float>(dy), kind, life, frame);
}

void puzgrid_burst(int r, int c, int g)
{
    for (int k = 0; k < 5; ++k)
        puzgrid_spawn_particle(puzgrid_cell_x(c), puzgrid_cell_y(r), PUZGRID_BURST_SPEED,
                               PARTICLE_HEART, 1.0, g);
    for (int k = 0; k < 3; ++k)
        puzgrid_spawn_particle(puzgrid_cell_x(c), puzgrid_cell_y(r), PUZGRID_BURST_SPEED,
                               PARTICLE_SPARK, 1.0, g);
}

void puzgrid_refill_sparks(float x, float y, double life_scale, int frame)
{
    for (int k = 0; k < 4; ++k)
        puzgrid_spawn_particle(x, y, PUZGRID_REFILL_SPEED, PARTICLE_SPARK, life_scale, frame);
}

void puzgrid_play_match_sound()
{
    if (puzgrid_combo_length < 1)
        return;
    SAMPLE* const by_length[] = {puzgrid_match1_smp, puzgrid_match2_smp, puzgrid_match3_smp,
                                 puzgrid_match4_smp, puzgrid_match5_smp};
    const int k = puzgrid_combo_length < 5 ? puzgrid_combo_length : 5;
    COMMON_play_sample(by_length[k - 1]);
}

// Bottom-up, so whatever lies above a gap drops exactly one row per step.
bool puzgrid_fall()
{
    bool moved = false;
    for (int r = PUZGRID_SIZE - 2; r >= 0; --r)
        for (int c = 0; c < PUZGRID_SIZE; ++c) {
            const int i = puzgrid_cell(r, c);
            const int below = puzgrid_cell(r + 1, c);
            if (!puzgrid_usable(i))
                continue;
            if (puzgrid_gems[below] == PUZGRID_EMPTY && puzgrid_usable(below)) {
                puzgrid_gems[below] = puzgrid_gems[i];
                puzgrid_gems[i] = PUZGRID_EMPTY;
                puzgrid_animations[i] = PUZGRID_SLIDE_DOWN;
                moved = true;
            }
            if (puzgrid_walls[i] == PUZGRID_OPEN && puzgrid_gems[i] == PUZGRID_EMPTY)
                puzgrid_animations[i] = PUZGRID_SLIDE_DOWN;
        }
    return moved;
}

void puzgrid_refill_top(int n, int* more_randomness)
{
    for (int c = 0; c < PUZGRID_SIZE; ++c) {
        if (puzgrid_gems[c] != PUZGRID_EMPTY)
            continue;
        int v = std::rand() % n;
        // A new gem that repeats its left neighbour turns to a colour that varies over the run.
        if (c >= 1 && v == puzgrid_gem_at(c - 1)) {
            v = (v + *more_randomness / 3 + 1) % n;
            ++*more_randomness;
        }
        puzgrid_gems[c] = static_cast<std::uint8_t>(v);
        puzgrid_refill_sparks(puzgrid_cell_x(c), static_cast<float>(PUZGRID_GEM_VPOS - PUZGRID_PITCH),
                              1.0, v);
    }
}

// Nothing can fall into a cell under a wall, the exit or a princess start: it is refilled in place.
void puzgrid_refill_under_blocks(int n)
{
    for (int r = 1; r < PUZGRID_SIZE; ++r)
        for (int c = 0; c < PUZGRID_SIZE; ++c) {
            const int i = puzgrid_cell(r, c);
            if (puzgrid_gems[i] != PUZGRID_EMPTY || puzgrid_walls[puzgrid_cell(r - 1, c)] == PUZGRID_OPEN)
                continue;
            const int v = std::rand() % n;
            puzgrid_gems[i] = static_cast<std::uint8_t>(v);
            puzgrid_refill_sparks(puzgrid_cell_x(c), puzgrid_cell_y(r), 0.8, v);
        }
}

}  // namespace

int puzgrid_remove_matched_gems()
{
    if (puzgrid_animation_clock < 0)
        return 0;
    int emptied = 0;
    for (int i = 0; i < PUZGRID_CELLS; ++i) {
        if (puzgrid_remove[i] == 0)
            continue;
        const int g = puzgrid_gem_at(i);
        puzgrid_gems[i] = PUZGRID_EMPTY;
        puzgrid_remove[i] = 0;
        ++emptied;
        puzgrid_burst(i / PUZGRID_SIZE, i % PUZGRID_SIZE, g);
    }
    if (emptied > 0)
        puzgrid_play_match_sound();
    return emptied;
}

int puzgrid_collapse_gems()
{
    if (puzgrid_animation_clock < 0)
        return -1;
    const int n = puzgrid_difficulty;
    const bool moved = puzgrid_fall();
    puzgrid_refill_top(n, &puzgrid_more_randomness);
    puzgrid_refill_under_blocks(n);
    if (!moved)
        return 0;
    puzgrid_animation_clock = -TIME_SLIDE_TICKS;
    return -1;
}

// ---- drawing ----------------------------------------------------------------------------

namespace {

constexpr int PUZGRID_MARGIN = 16;
constexpr int PUZGRID_PICTURE = 512;      // board picture: 16-unit margin round 15 cells of 32
constexpr int PUZGRID_RETICLE_SIZE = 67;  // a little over the 2x2 block it frames
constexpr int PUZGRID_SIGN_W = 128, PUZGRID_SIGN_H = 64;
constexpr float PUZGRID_DARK_CORNER = 0.133f;
constexpr int PUZGRID_PATH_SIZE = 1024;

constexpr int PUZGRID_SOUND_COUNT = 6;
constexpr int PUZGRID_ROTATE_REPORT_LINE = 491;
constexpr int PUZGRID_MATCH1_REPORT_LINE = 499;
constexpr int PUZGRID_MATCH2_REPORT_LINE = 507;
constexpr int PUZGRID_MATCH3_REPORT_LINE = 515;
constexpr int PUZGRID_MATCH4_REPORT_LINE = 523;
constexpr int PUZGRID_MATCH5_REPORT_LINE = 531;
struct PuzgridSound {
    SAMPLE** slot;
    const char* path;
    int report_line;
};
const std::array<PuzgridSound, PUZGRID_SOUND_COUNT> puzgrid_sounds{{
    {&puzgrid_rotate_smp, "./snd/rotate.wav", PUZGRID_ROTATE_REPORT_LINE},
    {&puzgrid_match1_smp, "./snd/match1.wav", PUZGRID_MATCH1_REPORT_LINE},
    {&puzgrid_match2_smp, "./snd/match2.wav", PUZGRID_MATCH2_REPORT_LINE},
    {&puzgrid_match3_smp, "./snd/match3.wav", PUZGRID_MATCH3_REPORT_LINE},
    {&puzgrid_match4_smp, "./snd/match4.wav", PUZGRID_MATCH4_REPORT_LINE},
    {&puzgrid_match5_smp, "./snd/match5.wav", PUZGRID_MATCH5_REPORT_LINE},
}};

// Reported under the name of the load operation that calls it: those lines' texts are fixed.
void puzgrid_load_sound(const PuzgridSound& s)
{
    *s.slot = COMMON_load_sample(s.path, false, PUZGRID_SRC, "puzgrid_load_assets", s.report_line);
}

// The gem, shine and princess frames are drawn edge to edge; clamping keeps the opposite
// edge's texels from bleeding in.
unsigned int puzgrid_load_clamped(const char* fmt, int number)
{
    char path[PUZGRID_PATH_SIZE];
    std::snprintf(path, sizeof path, fmt, number);
    return COMMON_load_clamped_texture(path, GL_CLAMP);
}

void puzgrid_delete_texture(unsigned int* name)
{
    if (*name != 0)
        glDeleteTextures(1, name);
    *name = 0;
}

// Drawing offset of a sliding cell: it starts 30 units away and closes by 2 a tick.
void puzgrid_slide_offset(int code, float* dx, float* dy)
{
    const float c = static_cast<float>(puzgrid_animation_clock);
    *dx = 0;
    *dy = 0;
    if (code == PUZGRID_SLIDE_UP)
        *dy = -2 * c;
    else if (code == PUZGRID_SLIDE_LEFT)
        *dx = -2 * c;
    else if (code == PUZGRID_SLIDE_RIGHT)
        *dx = 2 * c;
    else if (code == PUZGRID_SLIDE_DOWN)
        *dy = 2 * c;
}

void puzgrid_advance_princess_frame()
{
    ++puzgrid_player_anim_clock;
    if (puzgrid_player_anim_clock > 95)
        puzgrid_player_anim_clock = 0;
    puzgrid_player_gfx = puzgrid_princess_idle_gfx[puzgrid_player_anim_clock / 4];
}

// A gem code with all low seven bits set is the princess or an empty cell, not a colour.
bool puzgrid_is_token(std::uint8_t g)
{
    return (g & 0x7F) == 0x7F;
}

// Gems are drawn over the board's back with ordinary alpha blending, where order matters
// only where two pictures overlap. A gem at rest fills its own cell and nothing else, so
// unless a sliding gem reaches into that cell its place in the order changes no pixel: those
// go first, a picture at a time, each picture's gems in one draw (hundreds of small draws
// cost the renderer far more than their pixels). Sliding gems, and resting ones they reach
// into, follow in cell order exactly as before, each over what it covers.

std::array<bool, PUZGRID_CELLS> puzgrid_gem_pinned{};   // drawn in cell order this frame

// Whether cell i shows a gem at all: not a wall, the princess or an empty cell, nor a cell
// whose gem is on its way out; and only colours the pictures cover (the array has six).
bool puzgrid_gem_shown(int i)
{
    const std::uint8_t g = puzgrid_gems[i];
    return puzgrid_walls[i] != PUZGRID_WALL && !puzgrid_is_token(g) && puzgrid_animations[i] <= PUZGRID_SLIDE_DOWN &&
           g < PUZGRID_GEM_PICTURES;
}

void puzgrid_gem_offset(int i, float* dx, float* dy)
{
    puzgrid_slide_offset(puzgrid_animations[i], dx, dy);
}

// The clock counts down to the next shine from far above its frames; within them it shows.
bool puzgrid_shine_showing()
{
    return puzgrid_shine_anim_clock >= 0 && puzgrid_shine_anim_clock < PUZGRID_SHINE_FRAMES;
}

bool puzgrid_gem_shines(int i)
{
    return puzgrid_gems[i] == puzgrid_shine_anim_colour && puzgrid_shine_showing();
}

// The cells along one axis that a picture offset by d units from cell k overlaps.
void puzgrid_overlapped(int k, float d, int* first, int* last)
{
    *first = k + static_cast<int>(std::floor(d / PUZGRID_PITCH));
    *last = k + static_cast<int>(std::ceil(d / PUZGRID_PITCH));
}

// Every cell a sliding gem reaches into, and the sliding gem's own, keeps its place in order.
void puzgrid_pin_gems()
{
    puzgrid_gem_pinned.fill(false);
    for (int i = 0; i < PUZGRID_CELLS; ++i) {
        float dx, dy;
        puzgrid_gem_offset(i, &dx, &dy);
        if (!puzgrid_gem_shown(i) || (dx == 0.0f && dy == 0.0f))
            continue;
        int c0, c1, r0, r1;
        puzgrid_overlapped(i % PUZGRID_SIZE, dx, &c0, &c1);
        puzgrid_overlapped(i / PUZGRID_SIZE, dy, &r0, &r1);
        for (int r = std::max(r0, 0); r <= std::min(r1, PUZGRID_SIZE - 1); ++r)
            for (int c = std::max(c0, 0); c <= std::min(c1, PUZGRID_SIZE - 1); ++c)
                puzgrid_gem_pinned[puzgrid_cell(r, c)] = true;
        puzgrid_gem_pinned[i] = true;
    }
}

float puzgrid_shine_depth(int i)
{
    return puzgrid_animations[i] == PUZGRID_SLIDE_NONE ? 1.0f : 2.0f;
}

float puzgrid_gem_depth(int)
{
    return 2.0f;
}

// One picture's unpinned gems, or the shine over the shining colour's, as one run.
template <typename Wanted>
void puzgrid_draw_resting_run(unsigned int tex, float (*depth)(int), Wanted wanted)
{
    static constexpr float WHITE[4] = {1, 1, 1, 1};
    bool begun = false;
    for (int i = 0; i < PUZGRID_CELLS; ++i) {
        if (puzgrid_gem_pinned[i] || !puzgrid_gem_shown(i) || !wanted(i))
            continue;
        if (!begun) {
            COMMON_begin_sprites(tex);
            begun = true;
        }
        COMMON_add_sprite(puzgrid_cell_x(i % PUZGRID_SIZE), puzgrid_cell_y(i / PUZGRID_SIZE), depth(i),
                          PUZGRID_PITCH, PUZGRID_PITCH, WHITE);
    }
    if (begun)
        COMMON_end_sprites();
}

void puzgrid_draw_gem_in_order(int i)
{
    float dx, dy;
    puzgrid_gem_offset(i, &dx, &dy);
    const float x = puzgrid_cell_x(i % PUZGRID_SIZE) + dx;
    const float y = puzgrid_cell_y(i / PUZGRID_SIZE) + dy;
    COMMON_draw_sprite(puzgrid_gem_gfx[puzgrid_gems[i]], x, y, puzgrid_gem_depth(i), PUZGRID_PITCH, PUZGRID_PITCH);
    if (puzgrid_gem_shines(i))
        COMMON_draw_sprite(puzgrid_shine_gfx[puzgrid_shine_anim_clock], x, y, puzgrid_shine_depth(i), PUZGRID_PITCH,
                           PUZGRID_PITCH);
}

// The current colour is white throughout, as the board drawing sets it.
void puzgrid_draw_gems()
{
    puzgrid_pin_gems();
    for (int g = 0; g < PUZGRID_GEM_PICTURES; ++g)
        puzgrid_draw_resting_run(puzgrid_gem_gfx[g], puzgrid_gem_depth, [g](int i) { return puzgrid_gems[i] == g; });
    if (puzgrid_shine_showing())
        puzgrid_draw_resting_run(puzgrid_shine_gfx[puzgrid_shine_anim_clock], puzgrid_shine_depth, puzgrid_gem_shines);
    for (int i = 0; i < PUZGRID_CELLS; ++i)
        if (puzgrid_gem_pinned[i] && puzgrid_gem_shown(i))
            puzgrid_draw_gem_in_order(i);
}

bool puzgrid_is_wall(int r, int c)
{
    return puzgrid_on_board(r, c) && puzgrid_walls[puzgrid_cell(r, c)] == PUZGRID_WALL;
}

float puzgrid_corner_light(int r1, int c1, int r2, int c2, int r3, int c3)
{
    const bool buried = puzgrid_is_wall(r1, c1) && puzgrid_is_wall(r2, c2) && puzgrid_is_wall(r3, c3);
    return buried ? PUZGRID_DARK_CORNER : 1.0f;
}

void puzgrid_draw_wall(int r, int c)
{
    const float tl = puzgrid_corner_light(r - 1, c - 1, r - 1, c, r, c - 1);
    const float tr = puzgrid_corner_light(r - 1, c, r - 1, c + 1, r, c + 1);
    const float br = puzgrid_corner_light(r, c + 1, r + 1, c, r + 1, c + 1);
    const float bl = puzgrid_corner_light(r, c - 1, r + 1, c - 1, r + 1, c);
    COMMON_draw_lit_sprite(puzgrid_wall_gfx, puzgrid_cell_x(c), puzgrid_cell_y(r), 1, PUZGRID_PITCH,
                           PUZGRID_PITCH, tl, tr, br, bl);
}

void puzgrid_draw_walls_and_exit()
{
    for (int r = 0; r < PUZGRID_SIZE; ++r)
        for (int c = 0; c < PUZGRID_SIZE; ++c) {
            const std::uint8_t m = puzgrid_walls[puzgrid_cell(r, c)];
            if (m == PUZGRID_WALL) {
                puzgrid_draw_wall(r, c);
            } else if (m == PUZGRID_EXIT) {
                glColor3ub(255, 255, 255);
                COMMON_draw_sprite(puzgrid_exit_gfx, puzgrid_cell_x(c), puzgrid_cell_y(r), 1,
                                   PUZGRID_PITCH, PUZGRID_PITCH);
                puzgrid_draw_exit_sign(static_cast<int>(puzgrid_cell_x(c)),
                                       static_cast<int>(puzgrid_cell_y(r)));
            }
        }
}

// Her picture is two cells high: 28 units above the cell's top, 4 below its bottom.
void puzgrid_draw_princess()
{
    for (int i = 0; i < PUZGRID_CELLS; ++i) {
        if (puzgrid_gems[i] != PUZGRID_PRINCESS)
            continue;
        glColor4f(1, 1, 1, 1);
        if (puzgrid_animations[i] > PUZGRID_SLIDE_DOWN)
            continue;
        float dx, dy;
        puzgrid_slide_offset(puzgrid_animations[i], &dx, &dy);
        COMMON_draw_sprite(puzgrid_player_gfx, puzgrid_cell_x(i % PUZGRID_SIZE) + dx,
                           puzgrid_cell_y(i / PUZGRID_SIZE) + dy - 28, 0, PUZGRID_PITCH,
                           2 * PUZGRID_PITCH);
    }
}

}  // namespace

void puzgrid_load_assets()
{
    for (const PuzgridSound& s : puzgrid_sounds)
        puzgrid_load_sound(s);
    puzgrid_wall_gfx = COMMON_load_texture("./gfx/puzzle/wall.tga");
    puzgrid_exit_gfx = COMMON_load_texture("./gfx/puzzle/exit-door.tga");
    puzgrid_exit_sign_gfx = COMMON_load_texture("./gfx/puzzle/exit-sign.tga");
    puzgrid_border_gfx = COMMON_load_texture("./gfx/puzzle/puzzle-border.tga");
    puzgrid_border_hole = COMMON_find_clear_middle(puzgrid_border_gfx);
    puzgrid_borderbg_gfx = COMMON_load_texture("./gfx/puzzle/puzzle-back.tga");
    puzgrid_reticle_gfx = COMMON_load_texture("./gfx/puzzle/reticle/reticle.tga");
    for (int k = 0; k < PUZGRID_GEM_PICTURES; ++k)
        puzgrid_gem_gfx[k] = puzgrid_load_clamped("./gfx/puzzle/%02d.tga", k + 1);
    for (int k = 0; k < PUZGRID_SHINE_FRAMES; ++k)
        puzgrid_shine_gfx[k] = puzgrid_load_clamped("./gfx/puzzle/shine/shine%02d.tga", k + 1);
    for (int k = 0; k < PUZGRID_PRINCESS_FRAMES; ++k)
        puzgrid_princess_idle_gfx[k] = puzgrid_load_clamped("./gfx/hero/idle%02d.tga", k + 1);
}

void puzgrid_unload_assets()
{
    for (unsigned int& name : puzgrid_gem_gfx)
        puzgrid_delete_texture(&name);
    for (unsigned int& name : puzgrid_shine_gfx)
        puzgrid_delete_texture(&name);
    for (unsigned int& name : puzgrid_princess_idle_gfx)
        puzgrid_delete_texture(&name);
    for (const PuzgridSound& s : puzgrid_sounds) {
        if (*s.slot != nullptr)
            destroy_sample(*s.slot);
        *s.slot = nullptr;
    }
    puzgrid_delete_texture(&puzgrid_wall_gfx);
    puzgrid_delete_texture(&puzgrid_exit_gfx);
    puzgrid_delete_texture(&puzgrid_exit_sign_gfx);
    puzgrid_delete_texture(&puzgrid_border_gfx);
    puzgrid_delete_texture(&puzgrid_borderbg_gfx);
    puzgrid_delete_texture(&puzgrid_reticle_gfx);
    puzgrid_player_gfx = 0;
}

void puzgrid_animate()
{
    puzgrid_shine_tick();
    if (puzgrid_animation_clock < 0)
        ++puzgrid_animation_clock;
    if (puzgrid_animation_clock == 0)
        puzgrid_animations.fill(PUZGRID_SLIDE_NONE);
}

void puzgrid_shine_tick()
{
    ++puzgrid_shine_hold;
    if (puzgrid_shine_hold % 2 == 0)
        return;
    --puzgrid_shine_anim_clock;
    if (puzgrid_shine_anim_clock < 0) {
        puzgrid_shine_anim_clock = std::rand() % 100 + 100;
        puzgrid_shine_anim_colour = std::rand() % puzgrid_difficulty;
    }
}

void puzgrid_draw(int x, int y)
{
    glColor4f(1, 1, 1, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    puzgrid_advance_princess_frame();
    PUZGRID_GEM_HPOS = x + PUZGRID_MARGIN;
    PUZGRID_GEM_VPOS = y + PUZGRID_MARGIN;
    PUZGRID_BORDER_HPOS = x;
    PUZGRID_BORDER_VPOS = y;
    COMMON_draw_sprite(puzgrid_borderbg_gfx, static_cast<float>(x), static_cast<float>(y), 3,
                       PUZGRID_PICTURE, PUZGRID_PICTURE);
    puzgrid_draw_gems();
    COMMON_draw_sprite_around(puzgrid_border_gfx, static_cast<float>(PUZGRID_BORDER_HPOS),
                              static_cast<float>(PUZGRID_BORDER_VPOS), 1, PUZGRID_PICTURE, PUZGRID_PICTURE,
                              puzgrid_border_hole);
    glDisable(GL_BLEND);
    puzgrid_draw_walls_and_exit();
    glEnable(GL_BLEND);
    puzgrid_draw_princess();
    glDisable(GL_BLEND);
}

void puzgrid_draw_exit_sign(int x, int y)
{
    ++puzgrid_exit_hue;
    const int h = puzgrid_exit_hue;
    int r = 0, g = 0, b = 0;
    hsv_to_rgb(static_cast<float>((h % 400) * 0.9), 0.25f, 1.0f, &r, &g, &b);
    glEnable(GL_BLEND);
    // A slow pulse (about 2419 frames) between alpha 95 and 159.
    const int alpha = static_cast<int>(127 + 32 * std::sin(h * 0.0025974025));
    glColor4ub(static_cast<GLubyte>(r), static_cast<GLubyte>(g), static_cast<GLubyte>(b),
               static_cast<GLubyte>(alpha));
    const float bob = static_cast<float>(5 * std::sin(h * 0.025));
    // Centred over the exit's cell.
    COMMON_draw_sprite(puzgrid_exit_sign_gfx, static_cast<float>(x + PUZGRID_PITCH / 2 - PUZGRID_SIGN_W / 2),
                       static_cast<float>(y - 62) + bob, 0, PUZGRID_SIGN_W, PUZGRID_SIGN_H);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
}

void puzgrid_draw_reticle()
{
    if (RNDSTRT_done == 0)
        return;
    glEnable(GL_BLEND);
    const bool valid = puzgrid_cursor_is_inside != 0 && puzgrid_reticle_on_board() &&
                       !puzgrid_block_blocked(puzgrid_reticle_block());
    float s, v;
    if (valid) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        puzgrid_reticle_hue += 2;
        s = 0.6f;
        v = 1.0f;
    } else {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        puzgrid_reticle_hue += 1;
        s = 0.2f;
        v = 0.6f;
    }
    int r = 0, g = 0, b = 0;
    hsv_to_rgb(static_cast<float>(puzgrid_reticle_hue % 360), s, v, &r, &g, &b);
    glColor3ub(static_cast<GLubyte>(r), static_cast<GLubyte>(g), static_cast<GLubyte>(b));
    // Centred on the corner the block's four cells share.
    const float half = PUZGRID_RETICLE_SIZE / 2.0f;
    COMMON_draw_sprite(puzgrid_reticle_gfx, puzgrid_cell_x(puzgrid_reticle_x) - half,
                       puzgrid_cell_y(puzgrid_reticle_y) - half, 1, PUZGRID_RETICLE_SIZE,
                       PUZGRID_RETICLE_SIZE);
    glDisable(GL_BLEND);
}
