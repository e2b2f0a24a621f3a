// The board: 15x15 cells of map codes, gems, slide codes and removal marks.
// The gameplay screen drives it: it sets the difficulty, loads a level map and deals, places
// the reticle and asks for rotations, runs the match / remove / collapse cycle at rest, asks
// the win test, and ticks and draws the board. The board charges the clock (GMCLK_add), fires
// the time-lost pictures (ANCMT_spawn_time_lost) and spawns particles (PARTICLE_spawn).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct SAMPLE;   // Allegro sample

constexpr int PUZGRID_SIZE = 15;
constexpr int PUZGRID_CELLS = PUZGRID_SIZE * PUZGRID_SIZE;
constexpr int PUZGRID_GEM_PICTURES = 6;      // one per colour of the hardest difficulty
constexpr int PUZGRID_SHINE_FRAMES = 12;
constexpr int PUZGRID_PRINCESS_FRAMES = 24;

// Map codes (puzgrid_walls).
enum { PUZGRID_OPEN = 0, PUZGRID_WALL = 1, PUZGRID_PRINCESS_START = 97, PUZGRID_EXIT = 99 };
// Gem codes (puzgrid_gems) besides the colours 0..difficulty-1.
enum { PUZGRID_PRINCESS = 127, PUZGRID_EMPTY = 255 };
// Slide codes (puzgrid_animations): the way the cell's content is moving. They also name
// the neighbour of puzgrid_swap_gems.
enum {
    PUZGRID_SLIDE_NONE = 0,
    PUZGRID_SLIDE_UP = 1,
    PUZGRID_SLIDE_LEFT = 2,
    PUZGRID_SLIDE_RIGHT = 3,
    PUZGRID_SLIDE_DOWN = 4
};

// Cell (row r, column c) is element r * 15 + c.
extern std::array<std::uint8_t, PUZGRID_CELLS> puzgrid_walls;       // written only by the map load
extern std::array<std::uint8_t, PUZGRID_CELLS> puzgrid_gems;        // walls and the exit hold hidden colours
extern std::array<std::uint8_t, PUZGRID_CELLS> puzgrid_animations;
extern std::array<std::uint8_t, PUZGRID_CELLS> puzgrid_remove;      // marks live from a check to its removal

extern int puzgrid_animation_clock;   // -15..0; negative while the board slides, and then it refuses moves
extern int puzgrid_difficulty;        // colours dealt, 4..6

// ---- the map and the deal ---------------------------------------------------------------

// Read from the map's rows 15 and 16; only ever 0, and nothing plays monsters yet.
extern int puzgrid_max_monsters, puzgrid_turns_between_monsters;
// 4, 5 or 6 colours; anything else is reported and gives 5. Colours already dealt stay.
void puzgrid_set_difficulty_level(int level);
int puzgrid_get_difficulty_level();   // difficulty - 4: the save data's index
// Map codes from "./lvl/NN.pcx". A missing file gives the built-in board silently (exit at
// (1, 1), princess start at (5, 5)); an unreadable map, or one without exactly one princess
// start and one exit, is reported and also gives the built-in board. Colours that are no map
// code are reported once per map (the first such cell) and read as open. Only puzgrid_walls
// and the monster settings change.
void puzgrid_load_map(const char* path);

// What a level map file's bytes hold, read without a display or the board.
struct PuzgridMap {
    std::array<std::uint8_t, PUZGRID_CELLS> walls;   // map codes; cells off the picture are open
    int starts, exits;                    // princess start and exit cells found
    int odd_cell;                         // first cell whose colour is no map code, -1 none
    int odd_r, odd_g, odd_b;              // and its colour
    bool clears_max_monsters, clears_turns_between_monsters;   // rows 15 and 16 not all white
};
// False when the bytes are no picture (see DATAFILE_image_is_whole); `format` is a
// DATAFILE_ image format. Sets Allegro's colour depth and conversion for the decode.
bool puzgrid_read_map(const unsigned char* bytes, std::size_t size, int format, PuzgridMap* map);
// Deals a colour into every cell (no two equal neighbours in a row) and the princess onto
// her start cells.
void puzgrid_randomize_puzzle();
int puzgrid_check_player_at_exit();   // -1 when the princess is orthogonally beside the exit

// ---- reticle and rotation ---------------------------------------------------------------

extern int puzgrid_reticle_x, puzgrid_reticle_y;   // lower-right cell of the 2x2 block, 1..14 once placed
extern int puzgrid_cursor_is_inside;  // -1 while the pointer is over the inner cells
// The reticle: a logical point (the pointer plus 16) places the 2x2 block; off the board it
// stops at the edge and the inside flag clears.
void puzgrid_move_reticle(int x, int y);
void puzgrid_reset_reticle();         // to (7, 7), inside flag untouched
// 0 counter-clockwise, anything else clockwise. Silently refused while sliding, with the
// pointer outside, or when the block touches a wall or the exit. Costs the princess's extra 3.
void puzgrid_rotate_reticled_gems(int direction);
// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
// Exchanges cell (row y, column x) with its neighbour (a slide code: up, left, right, down), at
// once and without a slide. -1 done (or an unknown direction, which does nothing); 0 refused:
// sliding, off the board, a wall or exit cell, or a neighbour that is not plain open.
extern "C" int puzgrid_swap_gems(int x, int y, int direction);

// ---- matching ---------------------------------------------------------------------------

// Results of the last match check; the combination length restarts with every rotation.
extern int puzgrid_combo_length, puzgrid_num_colours_matched, puzgrid_multi_directions_matched,
    puzgrid_square_matched, puzgrid_four_or_more_matched;
// The cycle at rest runs check, remove, collapse; each step does nothing while the board
// slides.
int puzgrid_check_for_matches();      // marks lines of 3 and 2x2 blocks; number of matches

// ---- removal and collapse ---------------------------------------------------------------

int puzgrid_remove_matched_gems();    // empties the marked cells with particles and a chime
int puzgrid_collapse_gems();          // one fall-one-row step with refills; -1 more to come, 0 full

// ---- drawing ----------------------------------------------------------------------------

// Written by puzgrid_draw every frame: the board corner and the corner of cell (0, 0).
extern int PUZGRID_BORDER_HPOS, PUZGRID_BORDER_VPOS;
extern int PUZGRID_GEM_HPOS, PUZGRID_GEM_VPOS;
extern int puzgrid_shine_anim_colour, puzgrid_shine_anim_clock;   // 0..11: the shine frame shown
// Assets, from puzgrid_load_assets to puzgrid_unload_assets (0 / null otherwise).
extern SAMPLE* puzgrid_rotate_smp;
extern SAMPLE* puzgrid_match1_smp;
extern SAMPLE* puzgrid_match2_smp;
extern SAMPLE* puzgrid_match3_smp;
extern SAMPLE* puzgrid_match4_smp;
extern SAMPLE* puzgrid_match5_smp;
extern unsigned int puzgrid_wall_gfx, puzgrid_exit_gfx, puzgrid_exit_sign_gfx;
extern unsigned int puzgrid_border_gfx, puzgrid_borderbg_gfx, puzgrid_reticle_gfx;
extern std::array<unsigned int, PUZGRID_GEM_PICTURES> puzgrid_gem_gfx;            // colour k: file k+1
extern std::array<unsigned int, PUZGRID_SHINE_FRAMES> puzgrid_shine_gfx;
extern std::array<unsigned int, PUZGRID_PRINCESS_FRAMES> puzgrid_princess_idle_gfx;
extern unsigned int puzgrid_player_gfx;   // the princess's current idle frame

void puzgrid_load_assets();           // missing sounds are reported and play as silence
void puzgrid_unload_assets();
void puzgrid_animate();               // once per tick in every phase: shine, slide clock
void puzgrid_shine_tick();            // called only by puzgrid_animate
// The board with its top-left corner at (x, y). Sets its own blending and colour; leaves
// blending off.
extern "C" void puzgrid_draw(int x, int y);
void puzgrid_draw_exit_sign(int x, int y);   // called only by puzgrid_draw
// Nothing, and no state touched, until the round start countdown is done. Then it sets its
// own blending (added for a block that turns, alpha for one that would be refused) and
// colour, and leaves blending off.
extern "C" void puzgrid_draw_reticle();
