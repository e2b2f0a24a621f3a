// Character animation sets: up to 7 animations of up to 16 frames, read from a folder of
// numbered images ("<folder>/<animation>/<nn>.tga"). Offered to later features: no screen
// loads, draws or releases the two sets yet.
#pragma once
#include <array>
#include <cstdint>

constexpr int ENTGFX_NUM_ANIMS = 7;
constexpr int ENTGFX_MAX_FRAMES = 16;

// Animation indices; their folder names are in entgfx_pathnames.
enum {
    ENTGFX_IDLE = 0,
    ENTGFX_LEFT = 1,
    ENTGFX_RIGHT = 2,
    ENTGFX_UP = 3,
    ENTGFX_DOWN = 4,
    ENTGFX_WIN = 5,
    ENTGFX_LOSE = 6
};

struct ENTGFX_set {
    std::array<std::array<unsigned int, ENTGFX_MAX_FRAMES>, ENTGFX_NUM_ANIMS> frames;   // frame j of anim i: [i][j]
    std::array<std::uint8_t, ENTGFX_NUM_ANIMS> num_frames;   // frame files found, 0..16
};

// "idle", "left", "right", "up", "down", "win", "lose".
extern const std::array<const char*, ENTGFX_NUM_ANIMS> entgfx_pathnames;

extern ENTGFX_set entgfx_princess;
extern ENTGFX_set entgfx_monster;

// Loads every "<folder>/<animation>/00.tga".."15.tga" that exists (folder without a trailing
// separator). Frame j always lands in entry j, so a gap leaves its entry as it was and the
// count is of files found. Counts are added to, not reset: load a set that is fresh or unloaded.
void ENTGFX_load(const char* folder, ENTGFX_set* set);
// Deletes all 16 texture entries of every animation (loaded or not) and zeroes the counts.
void ENTGFX_unload(ENTGFX_set* set);
