// Character animation sets: up to 7 animations of up to 16 frames, from numbered images.
#pragma once
#include <array>
#include <cstdint>
struct ENTGFX_set {
    std::array<std::array<unsigned int, 16>, 7> frames;
    std::array<std::uint8_t, 7> num_frames;
};
extern ENTGFX_set entgfx_princess;
extern ENTGFX_set entgfx_monster;
void ENTGFX_load(const char* folder, ENTGFX_set* set);
void ENTGFX_unload(ENTGFX_set* set);
