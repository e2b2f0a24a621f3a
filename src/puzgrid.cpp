// Placeholder until the module is built.
#include "puzgrid.h"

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

void puzgrid_set_difficulty_level(int) {}
int puzgrid_get_difficulty_level() { return 0; }
void puzgrid_load_map(const char*) {}
void puzgrid_randomize_puzzle() {}
int puzgrid_check_player_at_exit() { return 0; }
void puzgrid_move_reticle(int, int) {}
void puzgrid_reset_reticle() {}
void puzgrid_rotate_reticled_gems(int) {}
int puzgrid_swap_gems(int, int, int) { return 0; }
int puzgrid_check_for_matches() { return 0; }
int puzgrid_remove_matched_gems() { return 0; }
int puzgrid_collapse_gems() { return 0; }
void puzgrid_load_assets() {}
void puzgrid_unload_assets() {}
void puzgrid_animate() {}
void puzgrid_shine_tick() {}
void puzgrid_draw(int, int) {}
void puzgrid_draw_exit_sign(int, int) {}
void puzgrid_draw_reticle() {}
