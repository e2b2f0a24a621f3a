// The board: 15x15 cells of map codes, gems, slide codes and removal marks.
// The gameplay screen drives it; it charges the clock, fires announcements and particles.
#pragma once
#include <array>
#include <cstdint>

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
