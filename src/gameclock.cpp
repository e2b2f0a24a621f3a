// Round clock and hourglass.
#include "gameclock.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common_gfx.h"
#include "common_text.h"
#include "time_economy.h"

int GMCLK_should_count_down = 0;
int gmclk_time_remaining = 0;
int gmclk_time_elapsed = 0;
int gmclk_ticks = 0;
std::array<GmclkPopup, GMCLK_POPUP_COUNT> gmclk_announcement_pool{};
unsigned int gmclk_hourglass_gfx = 0;
unsigned int gmclk_sandtop_gfx = 0;
unsigned int gmclk_sandbot_gfx = 0;

namespace {

// The popup line the next reward text takes. Kept across rounds (GMCLK_reset only empties the
// lines): a round's first reward shows on the line after the last round's, as it always has.
int gmclk_next_popup = 0;

constexpr float UNIT_SECONDS = 1.0f / TIME_UNITS_PER_SECOND;

// The hourglass box, in logical units from the right edge and the top; the neck is its middle.
constexpr float BOX_RIGHT_MARGIN = 160.0f;
constexpr float BOX_W = 128.0f;
constexpr float BOX_TOP = 32.0f;
constexpr float BOX_H = 256.0f;
constexpr float NECK_Y = 160.0f;
constexpr float HALF_H = 128.0f;
constexpr float FILL_PER_UNIT = 1.0f / TIME_CEILING_UNITS;
// Even an empty clock keeps a sliver of sand on both sides of the neck.
constexpr float SAND_SPAN = 227.0f / 256;
constexpr float SAND_FLOOR = 1.0f - SAND_SPAN;

constexpr int STRONG_RED_AT = 50;   // 5.0 seconds and less
constexpr int PALE_RED_AT = 100;    // 10.0 seconds and less

constexpr int POPUP_SLIDE = 7;      // units per tick while it slides in
constexpr int POPUP_REST = 200;     // resting distance from the right edge
constexpr int POPUP_FADE_FROM = 64; // life below which the text fades

// Part of a sand picture below its cut line, laid over the hourglass box as a sprite would
// lay the whole picture; drawn by hand because the sprite call always uses the whole image.
void gmclk_draw_sand(unsigned int tex, float left, float cut)
{
    // Sampled as the whole picture laid over the box would be: the part shown lies on its texels.
    COMMON_choose_sampling(tex, left, BOX_TOP, BOX_W, BOX_H);
    // Cut back, as a sprite is, to where the picture can change the screen (all of the box
    // unless its clear margin may be left out).
    const COMMON_BOX p = COMMON_shown_part(tex, left, BOX_TOP, BOX_W, BOX_H);
    const float x1 = left + BOX_W * p.u0, x2 = left + BOX_W * p.u1;
    // Below the cut line and the margin, and no lower than the picture's last shown row: a
    // quad of no height where nothing of it is left.
    const float bottom = BOX_TOP + BOX_H * p.v1;
    const float top = std::min(std::max(cut, BOX_TOP + BOX_H * p.v0), bottom);
    const float t = (top - BOX_TOP) / BOX_H;
    const float verts[] = {x1, top, 0, x2, top, 0, x1, bottom, 0, x2, bottom, 0};
    const float uvs[] = {p.u0, t, p.u1, t, p.u0, p.v1, p.u1, p.v1};
    COMMON_bind_texture(tex);
    glEnable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

float gmclk_sand_level(int units)
{
    const float fill = std::clamp(static_cast<float>(units) * FILL_PER_UNIT, 0.0f, 1.0f);
    return fill * SAND_SPAN + SAND_FLOOR;
}

void gmclk_draw_time_text(float w)
{
    const int t = gmclk_time_remaining;
    char buf[15];
    std::snprintf(buf, sizeof buf, "%02.1f sec.", static_cast<double>(static_cast<float>(t) * UNIT_SECONDS));
    const GLubyte gb = (t <= STRONG_RED_AT) ? 64 : (t <= PALE_RED_AT) ? 160 : 255;
    glColor4ub(255, gb, gb, 192);
    COMMON_glprint(common_gamefont, w - 184.0f, 290.0f, -1.0f, 24.0f, -6.0f, buf);
}

void gmclk_draw_popups(float w)
{
    for (int i = 0; i < GMCLK_POPUP_COUNT; ++i) {
        const GmclkPopup& p = gmclk_announcement_pool[i];
        if (p.life <= 0)
            continue;
        const GLubyte alpha = (p.life >= POPUP_FADE_FROM) ? 255 : static_cast<GLubyte>(4 * p.life);
        glColor4ub(255, 255, 255, alpha);
        const int slid = std::min(POPUP_SLIDE * (GMCLK_POPUP_LIFE - p.life), POPUP_REST);
        COMMON_glprint(common_gamefont, w - static_cast<float>(slid), 344.0f + 28.0f * static_cast<float>(i),
                       -1.0f, 28.0f, -8.0f, p.text);
    }
}

} // namespace

void GMCLK_load()
{
    gmclk_hourglass_gfx = COMMON_load_texture("./gfx/timer/hourglass.tga");
    gmclk_sandtop_gfx = COMMON_load_texture("./gfx/timer/sand-top.tga");
    gmclk_sandbot_gfx = COMMON_load_texture("./gfx/timer/sand-bottom.tga");
}

void GMCLK_unload()
{
    glDeleteTextures(1, &gmclk_hourglass_gfx);
    glDeleteTextures(1, &gmclk_sandtop_gfx);
    glDeleteTextures(1, &gmclk_sandbot_gfx);
}

void GMCLK_reset(int start_units)
{
    gmclk_time_elapsed = 0;
    gmclk_ticks = 0;
    GMCLK_should_count_down = -1;
    gmclk_time_remaining = start_units;
    for (GmclkPopup& p : gmclk_announcement_pool)
        p.life = 0;
}

void GMCLK_tick()
{
    ++gmclk_ticks;
    if (gmclk_ticks >= TIME_TICKS_PER_UNIT && GMCLK_should_count_down != 0) {
        ++gmclk_time_elapsed;
        gmclk_ticks = 0;
        --gmclk_time_remaining;
    }
    // A cost may have pushed the time below 0 since the last tick, counting or not.
    if (gmclk_time_remaining < 0)
        gmclk_time_remaining = 0;
    for (GmclkPopup& p : gmclk_announcement_pool)
        if (p.life > 0)
            --p.life;
}

void GMCLK_add(int units)
{
    gmclk_time_remaining = std::min(gmclk_time_remaining + units, TIME_CEILING_UNITS);
    if (units <= 0)
        return;
    // Nine bytes on purpose: "+20.0 sec" is cut to "+20.0 se" so it fits its line.
    char buf[9];
    std::snprintf(buf, sizeof buf, "+%1.1f sec", static_cast<double>(static_cast<float>(units) * UNIT_SECONDS));
    GMCLK_spawn_announcement(buf);
}

int GMCLK_get_time_remaining()
{
    return gmclk_time_remaining;
}

int GMCLK_get_total_time_elapsed()
{
    return gmclk_time_elapsed;
}

void GMCLK_draw()
{
    const float w = common_effective_display_width;
    glColor3ub(255, 255, 255);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const float left = w - BOX_RIGHT_MARGIN;
    const float e = gmclk_sand_level(gmclk_time_remaining);
    gmclk_draw_sand(gmclk_sandtop_gfx, left, NECK_Y - HALF_H * e);
    gmclk_draw_sand(gmclk_sandbot_gfx, left, NECK_Y + HALF_H * e);
    COMMON_draw_sprite(gmclk_hourglass_gfx, left, BOX_TOP, 0.0f, static_cast<int>(BOX_W), static_cast<int>(BOX_H));

    gmclk_draw_time_text(w);
    gmclk_draw_popups(w);
}

void GMCLK_spawn_announcement(const char* text)
{
    GmclkPopup& p = gmclk_announcement_pool[gmclk_next_popup];
    std::strncpy(p.text, text, 9);
    p.text[9] = '\0';   // a caller's text longer than 9 still ends inside the record
    p.life = GMCLK_POPUP_LIFE;
    gmclk_next_popup = (gmclk_next_popup + 1) % GMCLK_POPUP_COUNT;
}
