// Announcements: short pictures in the lower right of the gameplay screen for the time a
// rotation costs, for combinations and for special matches (which burst into sparks).
// Callers fire and forget; the gameplay screen ticks the module in every phase and draws it
// once per frame. The pools are never cleared: a picture ends only when its life runs out.
#pragma once

#include <array>

// The first argument of ANCMT_spawn; any other number shows nothing.
enum {
    ANCMT_MINUS_ONE = 1,
    ANCMT_MINUS_FOUR = 2,
    ANCMT_COMBO = 3,
    ANCMT_TWO_COLOURS = 4,
    ANCMT_TWO_DIRECTIONS = 5,
    ANCMT_SQUARE = 6,
    ANCMT_FOUR_OR_MORE = 7
};

// One record shape for all three pools; only the fourth field differs in meaning.
struct AncmtTimeLost {
    int x, y;         // top-left corner, logical units
    int life;         // ticks left; alive while above 0
    int minus_four;   // 0 the minus-one picture, otherwise the minus-four picture
};
struct AncmtCombo {
    int x, y, life;
    int count;        // combination length 2 to 5
};
struct AncmtSpecial {
    int x, y, life;   // hidden while life is above 75, which staggers several specials
    int kind;         // ANCMT_TWO_COLOURS to ANCMT_FOUR_OR_MORE
};

constexpr int ANCMT_TIME_LOST_COUNT = 64;
constexpr int ANCMT_COMBO_COUNT = 32;
constexpr int ANCMT_SPECIAL_COUNT = 8;

extern std::array<AncmtTimeLost, ANCMT_TIME_LOST_COUNT> ancmt_time_lost_pool;
extern std::array<AncmtCombo, ANCMT_COMBO_COUNT> ancmt_combo_pool;
extern std::array<AncmtSpecial, ANCMT_SPECIAL_COUNT> ancmt_special_pool;

extern std::array<unsigned int, 4> ancmt_combo_gfx;   // entry n - 2 for length n
extern unsigned int ancmt_2cols_gfx, ancmt_2dirs_gfx, ancmt_square_gfx, ancmt_4ormore_gfx;
extern unsigned int ancmt_minus_time_gfx, ancmt_minus_four_gfx;

void ANCMT_load();     // combination and special pictures, then the time-lost pictures
void ANCMT_unload();
void ANCMT_load_combo();
void ANCMT_load_time_lost();   // reports a missing picture itself before loading a placeholder
void ANCMT_unload_time_lost();
void ANCMT_unload_combo();

void ANCMT_spawn(int kind, int value);   // 1..7; value is the combination length for kind 3
// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
extern "C" void ANCMT_spawn_time_lost(int four);    // 0 minus one, otherwise minus four (the board calls it)
void ANCMT_spawn_combo(int length);      // below 2 nothing; above 5 shown as 5; with sparks
void ANCMT_spawn_special(int kind);      // 4..7; other kinds do nothing
void ANCMT_tick();
void ANCMT_tick_time_lost();
void ANCMT_tick_combo();     // the combination and the special pools
// Sets additive blending and the colour itself, and leaves that blending on. Also fires a
// special's sparks on its first shown frame; after PARTICLE_draw they show from the next frame.
extern "C" void ANCMT_draw();
void ANCMT_draw_time_lost();
void ANCMT_draw_combo();
