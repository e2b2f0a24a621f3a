// Particles: three pools of 1024 records, searched from a moving start so spawning stays
// cheap however crowded the pools are.
#include "particles.h"

#include "common_gfx.h"
#include "common_report.h"

#include <GL/gl.h>
#include <cstdio>

std::array<PARTICLE_REC, PARTICLE_POOL_SIZE> prtcl_heart_pool{};
std::array<PARTICLE_REC, PARTICLE_POOL_SIZE> prtcl_spark_pool{};
std::array<PARTICLE_REC, PARTICLE_POOL_SIZE> prtcl_confetti_pool{};
std::array<unsigned int, PARTICLE_IMAGES> prtcl_heart_gfx{};
std::array<unsigned int, PARTICLE_IMAGES> prtcl_spark_gfx{};
unsigned int prtcl_confetti_gfx = 0;

namespace {

using PRTCL_POOL = std::array<PARTICLE_REC, PARTICLE_POOL_SIZE>;

// The record at which the next search of each kind's pool begins. Kept for the whole run, even
// by PARTICLE_init, which frees the records only: the search goes on from where it stood.
int prtcl_heart_search = 0;
int prtcl_spark_search = 0;
int prtcl_confetti_search = 0;

constexpr const char* PRTCL_SRC = "src/particles";
constexpr int PRTCL_BAD_KIND_LINE = 248;
constexpr int PRTCL_PROBES = 64;           // records examined per spawn at most
constexpr float PRTCL_DRAG = 0.9675f;      // hearts and sparks, per tick
constexpr int PRTCL_FADE = 2;              // hearts and sparks, life per tick
constexpr float PRTCL_GRAVITY = 0.025f;    // confetti, units per tick per tick
constexpr int PRTCL_CONFETTI_FADE = 4;
constexpr int PRTCL_HEART_SIZE = 36;
constexpr int PRTCL_SPARK_SIZE = 38;
constexpr int PRTCL_CONFETTI_SIZE = 24;
constexpr float PRTCL_DEPTH = 0.5f;

bool prtcl_alive(const PARTICLE_REC& p)
{
    return p.life > 0;
}

int prtcl_next(int index)
{
    return (index + 1) % PARTICLE_POOL_SIZE;
}

// The first free record among PRTCL_PROBES from *search, or -1. A failed search still moves
// *search on past the busy stretch, so the next spawn does not probe it again.
int prtcl_find_free(const PRTCL_POOL& pool, int* search)
{
    int index = *search;
    for (int probe = 0; probe < PRTCL_PROBES; ++probe) {
        if (!prtcl_alive(pool[index]))
            return index;
        index = prtcl_next(index);
    }
    *search = index;
    return -1;
}

void prtcl_tick_drifting(PARTICLE_REC& p)
{
    p.life -= PRTCL_FADE;
    p.dx *= PRTCL_DRAG;
    p.dy *= PRTCL_DRAG;
    p.x += p.dx;
    p.y += p.dy;
}

void prtcl_tick_confetti(PARTICLE_REC& p)
{
    p.life -= PRTCL_CONFETTI_FADE;
    p.dy += PRTCL_GRAVITY;
    p.x += p.dx;
    p.y += p.dy;
}

// Frames come from gem colours; one out of range must not read past the image table.
int prtcl_image(int frame)
{
    return (frame < 0 || frame >= PARTICLE_IMAGES) ? 0 : frame;
}

// The grey a particle is drawn in: its life, as glColor3ub would give it.
void prtcl_grey(const PARTICLE_REC& p, float rgba[4])
{
    rgba[0] = rgba[1] = rgba[2] = static_cast<float>(p.life & 0xFF) / 255.0f;
    rgba[3] = 1.0f;
}

// Every live particle of a pool drawn in `tex`, if any, as one run of sprites.
template <typename UsesTex>
void prtcl_draw_run(const PRTCL_POOL& pool, unsigned int tex, int size, UsesTex uses_tex)
{
    bool begun = false;
    float rgba[4];
    for (const PARTICLE_REC& p : pool) {
        if (!prtcl_alive(p) || !uses_tex(p))
            continue;
        if (!begun) {
            COMMON_begin_sprites(tex);
            begun = true;
        }
        prtcl_grey(p, rgba);
        COMMON_add_sprite(p.x, p.y, PRTCL_DEPTH, size, size, rgba);
    }
    if (begun)
        COMMON_end_sprites();
}

// Hearts or sparks, one picture at a time. Each particle adds a term of its own to what is on
// screen, and a sum clamped at full white is the same in any order, so grouping them by
// picture changes no pixel, while the renderer is spared a draw and a texture change for each.
void prtcl_draw_drifting(const PRTCL_POOL& pool, const std::array<unsigned int, PARTICLE_IMAGES>& gfx, int size)
{
    for (int k = 0; k < PARTICLE_IMAGES; ++k)
        prtcl_draw_run(pool, gfx[k], size,
                       [k](const PARTICLE_REC& p) { return prtcl_image(p.frame) == k; });
}

// Nothing spawns confetti yet; when something does, it shows behind hearts and sparks and
// fades with its life just as they do. Its picture carries its own colours.
void prtcl_draw_confetti()
{
    prtcl_draw_run(prtcl_confetti_pool, prtcl_confetti_gfx, PRTCL_CONFETTI_SIZE,
                   [](const PARTICLE_REC&) { return true; });
}

} // namespace

void PARTICLE_load()
{
    char path[1024];
    for (int n = 1; n <= PARTICLE_IMAGES; ++n) {
        std::snprintf(path, sizeof path, "./gfx/particle/heart/%02d.tga", n);
        prtcl_heart_gfx[n - 1] = COMMON_load_texture(path);
        std::snprintf(path, sizeof path, "./gfx/particle/spark/%02d.tga", n);
        prtcl_spark_gfx[n - 1] = COMMON_load_texture(path);
    }
    prtcl_confetti_gfx = COMMON_load_texture("./gfx/particle/confetti.tga");
}

void PARTICLE_init()
{
    for (int i = 0; i < PARTICLE_POOL_SIZE; ++i) {
        prtcl_heart_pool[i].life = 0;
        prtcl_spark_pool[i].life = 0;
        prtcl_confetti_pool[i].life = 0;
    }
}

void PARTICLE_unload()
{
    for (int k = 0; k < PARTICLE_IMAGES; ++k) {
        glDeleteTextures(1, &prtcl_heart_gfx[k]);
        glDeleteTextures(1, &prtcl_spark_gfx[k]);
    }
    glDeleteTextures(1, &prtcl_confetti_gfx);
}

void PARTICLE_spawn(float x, float y, float dx, float dy, int kind, int life, int frame)
{
    PRTCL_POOL* pool = nullptr;
    int* search = nullptr;
    switch (kind) {
    case PARTICLE_HEART: pool = &prtcl_heart_pool; search = &prtcl_heart_search; break;
    case PARTICLE_SPARK: pool = &prtcl_spark_pool; search = &prtcl_spark_search; break;
    case PARTICLE_CONFETTI: pool = &prtcl_confetti_pool; search = &prtcl_confetti_search; break;
    default:
        COMMON_report(false, PRTCL_SRC, "PARTICLE_spawn", PRTCL_BAD_KIND_LINE,
                      "\033[31mcalled with invalid value %d :o( \033[0m", kind);
        return;
    }

    const int index = prtcl_find_free(*pool, search);
    if (index < 0)
        return;
    PARTICLE_REC& p = (*pool)[index];
    p.x = x;
    p.y = y;
    p.dx = dx;
    p.dy = dy;
    p.life = life;
    if (kind != PARTICLE_CONFETTI)
        p.frame = frame;
    *search = prtcl_next(index);
}

void PARTICLE_tick()
{
    for (int i = 0; i < PARTICLE_POOL_SIZE; ++i) {
        if (prtcl_alive(prtcl_confetti_pool[i]))
            prtcl_tick_confetti(prtcl_confetti_pool[i]);
        if (prtcl_alive(prtcl_heart_pool[i]))
            prtcl_tick_drifting(prtcl_heart_pool[i]);
        if (prtcl_alive(prtcl_spark_pool[i]))
            prtcl_tick_drifting(prtcl_spark_pool[i]);
    }
}

void PARTICLE_draw()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    prtcl_draw_confetti();
    prtcl_draw_drifting(prtcl_heart_pool, prtcl_heart_gfx, PRTCL_HEART_SIZE);
    prtcl_draw_drifting(prtcl_spark_pool, prtcl_spark_gfx, PRTCL_SPARK_SIZE);
}
