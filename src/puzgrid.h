// The board: 15x15 cells of map codes, gems, slide codes and removal marks.
// The gameplay screen drives it; it charges the clock, fires announcements and particles.
#pragma once
#include <array>
#include <cstdint>

constexpr int PUZGRID_SIZE = 15;
constexpr int PUZGRID_CELLS = PUZGRID_SIZE * PUZGRID_SIZE;

// Map codes (puzgrid_walls).
enum { PUZGRID_OPEN = 0, PUZGRID_WALL = 1, PUZGRID_PRINCESS_START = 97, PUZGRID_EXIT = 99 };
// Gem codes (puzgrid_gems) besides the colours 0..difficulty-1.
enum { PUZGRID_PRINCESS = 127, PUZGRID_EMPTY = 255 };
// Slide codes (puzgrid_animations): where the cell's content came from.
enum {
    PUZGRID_SLIDE_NONE = 0,
    PUZGRID_SLIDE_UP = 1,
    PUZGRID_SLIDE_LEFT = 2,
    PUZGRID_SLIDE_RIGHT = 3,
    PUZGRID_SLIDE_DOWN = 4
};

// Cell (row r, column c) is element r * 15 + c.
extern std::array<std::uint8_t, PUZGRID_CELLS> puzgrid_walls;
extern std::array<std::uint8_t, PUZGRID_CELLS> puzgrid_gems;
extern std::array<std::uint8_t, PUZGRID_CELLS> puzgrid_animations;
extern std::array<std::uint8_t, PUZGRID_CELLS> puzgrid_remove;

extern int puzgrid_animation_clock;   // -15..0; negative while the board slides
extern int puzgrid_difficulty;        // colours dealt, 4..6
extern int puzgrid_reticle_x, puzgrid_reticle_y;
extern int puzgrid_cursor_is_inside;
extern int PUZGRID_BORDER_HPOS, PUZGRID_BORDER_VPOS;
extern int PUZGRID_GEM_HPOS, PUZGRID_GEM_VPOS;
extern int puzgrid_combo_length, puzgrid_num_colours_matched, puzgrid_multi_directions_matched,
    puzgrid_square_matched, puzgrid_four_or_more_matched;
extern int puzgrid_shine_anim_colour, puzgrid_shine_anim_clock;
extern int puzgrid_max_monsters, puzgrid_turns_between_monsters;

void puzgrid_set_difficulty_level(int level);
int puzgrid_get_difficulty_level();
void puzgrid_load_map(const char* path);
void puzgrid_randomize_puzzle();
int puzgrid_check_player_at_exit();
void puzgrid_move_reticle(int x, int y);
void puzgrid_reset_reticle();
void puzgrid_rotate_reticled_gems(int direction);
int puzgrid_swap_gems(int x, int y, int direction);
int puzgrid_check_for_matches();
int puzgrid_remove_matched_gems();
int puzgrid_collapse_gems();
void puzgrid_load_assets();
void puzgrid_unload_assets();
void puzgrid_animate();
void puzgrid_shine_tick();
void puzgrid_draw(int x, int y);
void puzgrid_draw_exit_sign(int x, int y);
void puzgrid_draw_reticle();
