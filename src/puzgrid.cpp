// Placeholder until the module is built.
#include "puzgrid.h"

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
