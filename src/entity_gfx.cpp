#include "entity_gfx.h"

#include "common_gfx.h"
#include "datafile.h"

#include <GL/gl.h>
#include <cstdio>

const std::array<const char*, ENTGFX_NUM_ANIMS> entgfx_pathnames = {
    "idle", "left", "right", "up", "down", "win", "lose"};

ENTGFX_set entgfx_princess{};
ENTGFX_set entgfx_monster{};

void ENTGFX_load(const char* folder, ENTGFX_set* set)
{
    char path[4096];
    for (int i = 0; i < ENTGFX_NUM_ANIMS; ++i) {
        for (int j = 0; j < ENTGFX_MAX_FRAMES; ++j) {
            const int length =
                std::snprintf(path, sizeof path, "%s/%s/%02d.tga", folder, entgfx_pathnames[i], j);
            // Numbering goes on past a gap: a missing frame is skipped, not the end. A path cut
            // short by the buffer names some other file, so nothing of the set is there either.
            if (length < 0 || length >= static_cast<int>(sizeof path) || DATAFILE_missing(path))
                continue;
            set->frames[i][j] = COMMON_load_texture(path);
            ++set->num_frames[i];
        }
    }
}

void ENTGFX_unload(ENTGFX_set* set)
{
    for (int i = 0; i < ENTGFX_NUM_ANIMS; ++i) {
        for (int j = 0; j < ENTGFX_MAX_FRAMES; ++j)
            glDeleteTextures(1, &set->frames[i][j]);
        set->num_frames[i] = 0;
    }
}
