// Mouse cursor effects: trail, shock rings and the cursor itself.
#include "mouse_effects.h"

#include "common_gfx.h"
#include "common_report.h"
#include "datafile.h"

#include <GL/gl.h>
#include <cmath>

std::array<MEFX_POINT, MEFX_TRAIL_POINTS> mefx_trail_points{};
int mefx_curr_point = 0;
std::array<MEFX_SHOCKRING, MEFX_SHOCKRINGS> mefx_shockring_pool{};
int mefx_curr_shockring = 0;
int mefx_cursor_size = MEFX_CURSOR_FULL;
unsigned int mefx_cursor_gfx = 0;
unsigned int mefx_shocrking_gfx = 0;

namespace {

// Where the ring picture shows above each grey, found once for each picture the rings are drawn
// with (named by mefx_ring_bounds_of): a grown ring is drawn only where its picture, weighted
// by the ring's intensity, can still add something.
constexpr unsigned int MEFX_NO_PICTURE = ~0u;
COMMON_LIT_BOUNDS mefx_ring_bounds{};
unsigned int mefx_ring_bounds_of = MEFX_NO_PICTURE;

// Hue of the trail's head in degrees, moved on every frame drawn. Kept across screens (even by
// MEFX_reset): the rainbow runs on unbroken from the menu into a round and back.
int mefx_trail_hue = 0;

constexpr const char* MEFX_SRC = "src/mouse_effects";
constexpr int MEFX_CURSOR_REPORT_LINE = 56;
constexpr int MEFX_RING_REPORT_LINE = 62;
constexpr float MEFX_RING_START_INTENSITY = 1.0125f;
constexpr float MEFX_RING_START_RADIUS = 0.1f;
constexpr float MEFX_RING_GROWTH = 1.15f;      // units per tick
constexpr float MEFX_RING_FADE = 0.9775f;      // intensity factor per tick
constexpr int MEFX_HUE_STEP = 3;               // degrees per frame
constexpr float MEFX_HOT_SPOT = 4.0f;          // pointer tip, in from the image's top-left
// A texel of the ring weighted by the ring's intensity to at most this many 8-bit steps adds
// nothing, by the faintest ring's rule (MEFX_RING_FAINTEST): 10 rounds to 10 or 11 at most,
// whose square is under half a step. One step short of the rule's 11, for the renderer's own
// rounding of the weighting.
constexpr float MEFX_RING_SILENT_STEPS = 10.0f;

// Reported under the name of the load operation that calls it: those lines' texts are fixed.
unsigned int mefx_load_image(const char* path, int report_line)
{
    if (DATAFILE_missing(path))
        COMMON_report(true, MEFX_SRC, "MEFX_load", report_line, "Missing asset: %s", path);
    return COMMON_load_clamped_texture(path, GL_CLAMP);
}

bool mefx_ring_active(const MEFX_SHOCKRING& ring)
{
    return ring.intensity > MEFX_RING_DEAD;
}

bool mefx_ring_visible(const MEFX_SHOCKRING& ring)
{
    return ring.intensity > MEFX_RING_FAINTEST;
}

// Once the ring picture is loaded, and again should the rings be drawn with another.
void mefx_find_ring_bounds()
{
    COMMON_find_lit_bounds(mefx_shocrking_gfx, &mefx_ring_bounds);
    mefx_ring_bounds_of = mefx_shocrking_gfx;
}

// The brightest grey of the ring picture that this ring's intensity leaves adding nothing.
int mefx_silent_grey(float intensity)
{
    const float grey = std::floor(MEFX_RING_SILENT_STEPS / intensity);
    return grey >= static_cast<float>(COMMON_GREYS - 1) ? COMMON_GREYS - 1 : static_cast<int>(grey);
}

void mefx_draw_quad(float x1, float y1, float x2, float y2, float z)
{
    const float verts[] = {x1, y1, z, x2, y1, z, x2, y2, z, x1, y2, z};
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, COMMON_QUAD_UVS.data());
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

// Oldest point first: black and saturated at the tail, bright and pale at the pointer.
void mefx_draw_trail(int trail_hue)
{
    float verts[MEFX_TRAIL_POINTS * 3];
    float cols[MEFX_TRAIL_POINTS * 4];
    for (int k = 0; k < MEFX_TRAIL_POINTS; ++k) {
        const MEFX_POINT& p = mefx_trail_points[(mefx_curr_point + k) % MEFX_TRAIL_POINTS];
        verts[k * 3 + 0] = p.x;
        verts[k * 3 + 1] = p.y;
        verts[k * 3 + 2] = 0.0f;
        const float along = static_cast<float>(k) / static_cast<float>(MEFX_TRAIL_POINTS);
        int r = 0, g = 0, b = 0;
        hsv_to_rgb(static_cast<float>((k + trail_hue) % 360), 1.0f - 0.8f * along, along, &r, &g, &b);
        cols[k * 4 + 0] = static_cast<float>(r) / 255.0f;
        cols[k * 4 + 1] = static_cast<float>(g) / 255.0f;
        cols[k * 4 + 2] = static_cast<float>(b) / 255.0f;
        cols[k * 4 + 3] = 1.0f;
    }
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glColorPointer(4, GL_FLOAT, 0, cols);
    COMMON_shade(COMMON_CORNER_COLOURS);   // the colours run along the line
    glDrawArrays(GL_LINE_STRIP, 0, MEFX_TRAIL_POINTS);
}

// The rings in a few draws, whatever their number: drawn one by one, each ring's colour and
// level choice made the software renderer store its whole fragment state again. They are
// grouped by the one picture level their size samples (see COMMON_one_level), a draw for each:
// a ring sampled from a single level spares the renderer its per-pixel choice of mipmap, which
// on the ring picture, clamped to its border and so sampled with the renderer's floating-point
// filter, is dear. The grown rings, sampled from the full-size picture alone, are drawn each in
// a few scissor strips around the part of its square where the picture, that faint, can still
// add something: a fading ring's picture shows in an ever narrower band, and its largest frames
// are its faintest. The rings only add onto the screen, and saturating sums come out the same
// in any order, so neither the grouping nor the parts left out change a pixel.
void mefx_draw_rings()
{
    if (mefx_ring_bounds_of != mefx_shocrking_gfx)
        mefx_find_ring_bounds();
    constexpr int NOT_DRAWN = COMMON_EVERY_LEVEL - 1;
    int level_of[MEFX_SHOCKRINGS];
    for (int i = 0; i < MEFX_SHOCKRINGS; ++i) {
        const MEFX_SHOCKRING& ring = mefx_shockring_pool[i];
        const float size = 2.0f * ring.radius;
        level_of[i] = mefx_ring_visible(ring) ? COMMON_one_level(mefx_shocrking_gfx, size, size) : NOT_DRAWN;
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (int first = 0; first < MEFX_SHOCKRINGS; ++first) {
        const int level = level_of[first];
        if (level == NOT_DRAWN)
            continue;
        COMMON_begin_sprites(mefx_shocrking_gfx);
        for (int i = first; i < MEFX_SHOCKRINGS; ++i) {
            if (level_of[i] != level)
                continue;
            level_of[i] = NOT_DRAWN;
            const MEFX_SHOCKRING& ring = mefx_shockring_pool[i];
            const float grey[4] = {ring.intensity, ring.intensity, ring.intensity, 1.0f};
            const float x1 = ring.x - ring.radius, y1 = ring.y - ring.radius;
            const float x2 = ring.x + ring.radius, y2 = ring.y + ring.radius;
            if (level != 0) {
                COMMON_add_quad(x1, y1, x2, y2, 0.0f, grey);
                continue;
            }
            // Sampled from the full-size picture alone, whose lit and dark parts are known:
            // what lies outside the one or inside the other would add nothing.
            const int silent = mefx_silent_grey(ring.intensity);
            COMMON_add_quad_between(x1, y1, x2, y2, 0.0f, grey, mefx_ring_bounds.lit[silent],
                                    mefx_ring_bounds.dark[silent]);
        }
        COMMON_end_sprites();
    }
}

void mefx_draw_cursor()
{
    const int newest = (mefx_curr_point == 0) ? MEFX_TRAIL_POINTS - 1 : mefx_curr_point - 1;
    const float x = mefx_trail_points[newest].x - MEFX_HOT_SPOT;
    const float y = mefx_trail_points[newest].y - MEFX_HOT_SPOT;
    const float size = static_cast<float>(mefx_cursor_size);
    COMMON_choose_levels(mefx_cursor_gfx, size, size);
    COMMON_bind_texture(mefx_cursor_gfx);
    // Set here, not left over from the rings: with none showing, none were drawn.
    glEnable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    mefx_draw_quad(x, y, x + size, y + size, -1.0f);
}

} // namespace

void MEFX_load()
{
    mefx_cursor_gfx = mefx_load_image("./gfx/mouse/cursor.tga", MEFX_CURSOR_REPORT_LINE);
    mefx_shocrking_gfx = mefx_load_image("./gfx/mouse/shockring.pcx", MEFX_RING_REPORT_LINE);
    mefx_find_ring_bounds();
}

void MEFX_unload()
{
    glDeleteTextures(1, &mefx_cursor_gfx);
    glDeleteTextures(1, &mefx_shocrking_gfx);
}

void MEFX_reset(float x, float y)
{
    for (MEFX_POINT& p : mefx_trail_points)
        p = MEFX_POINT{x, y};
    for (MEFX_SHOCKRING& ring : mefx_shockring_pool)
        ring.intensity = 0.0f;
}

void MEFX_spawn_shockring(float x, float y)
{
    mefx_cursor_size = MEFX_CURSOR_SQUEEZED;
    mefx_shockring_pool[mefx_curr_shockring] =
        MEFX_SHOCKRING{x, y, MEFX_RING_START_INTENSITY, MEFX_RING_START_RADIUS};
    mefx_curr_shockring = (mefx_curr_shockring + 1) % MEFX_SHOCKRINGS;
}

void MEFX_tick(float x, float y)
{
    if (mefx_cursor_size < MEFX_CURSOR_FULL)
        ++mefx_cursor_size;
    for (MEFX_SHOCKRING& ring : mefx_shockring_pool) {
        if (!mefx_ring_active(ring))
            continue;
        ring.radius += MEFX_RING_GROWTH;
        ring.intensity *= MEFX_RING_FADE;
    }
    mefx_trail_points[mefx_curr_point] = MEFX_POINT{x, y};
    mefx_curr_point = (mefx_curr_point + 1) % MEFX_TRAIL_POINTS;
}

void MEFX_draw()
{
    // Kept below 360 so it never overflows; the hue it gives is the same.
    mefx_trail_hue = (mefx_trail_hue + MEFX_HUE_STEP) % 360;

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);

    mefx_draw_trail(mefx_trail_hue);
    mefx_draw_rings();
    mefx_draw_cursor();

    glDisable(GL_BLEND);
}
