// Screen wipe: the mask slides from the right edge to beyond the left edge, with a solid
// black strip joined to it so the screen is fully covered where it should be.
#include "screenwipe.h"

#include "common_gfx.h"
#include "common_report.h"
#include "datafile.h"

#include <GL/gl.h>

unsigned int scrnwipe_in_gfx = 0;
unsigned int scrnwipe_out_gfx = 0;
int scrnwipe_hpos = 0;
int scrnwipe_state = SCRNWIPE_IDLE;
int scrnwipe_direction = SCRNWIPE_NONE;

namespace {

constexpr const char* SCRNWIPE_SRC = "src/screenwipe";
constexpr int SCRNWIPE_MISSING_REPORT_LINE = 25;
constexpr int SCRNWIPE_SPEED = 15;      // logical units per tick
constexpr int SCRNWIPE_HEIGHT = 600;
constexpr float SCRNWIPE_DEPTH = -1.0f;

// Reported under the name of the load operation that calls it: that line's text is fixed.
unsigned int scrnwipe_load_mask(const char* path)
{
    if (DATAFILE_missing(path))
        COMMON_report(true, SCRNWIPE_SRC, "SCRNWIPE_load", SCRNWIPE_MISSING_REPORT_LINE, "missing asset: %s",
                      path);
    // Clamped, or the stretched mask would bleed the opposite edge into its borders.
    return COMMON_load_clamped_texture(path, GL_CLAMP_TO_EDGE);
}

void scrnwipe_start(int direction)
{
    if (scrnwipe_state != SCRNWIPE_IDLE)
        return;
    scrnwipe_state = SCRNWIPE_RUNNING;
    scrnwipe_direction = direction;
    scrnwipe_hpos = static_cast<int>(common_effective_display_width);
}

// Solid black whatever the texture: blending off and a black colour under the modulating
// texture mode.
void scrnwipe_black_strip(float x, int w)
{
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    COMMON_draw_sprite(scrnwipe_in_gfx, x, 0.0f, SCRNWIPE_DEPTH, w, SCRNWIPE_HEIGHT);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
}

void scrnwipe_draw_in(int wi)
{
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    COMMON_draw_sprite(scrnwipe_in_gfx, static_cast<float>(scrnwipe_hpos), 0.0f, SCRNWIPE_DEPTH,
                       wi, SCRNWIPE_HEIGHT);
    if (scrnwipe_hpos > 0)
        scrnwipe_black_strip(0.0f, scrnwipe_hpos);
}

void scrnwipe_draw_out(float w, int wi)
{
    // Opaque white, not whatever the screen's last effect left current: a dimmed mask would
    // let the screen show through and then snap to black when the strip arrives.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    COMMON_draw_sprite(scrnwipe_out_gfx, static_cast<float>(scrnwipe_hpos), 0.0f, SCRNWIPE_DEPTH,
                       wi, SCRNWIPE_HEIGHT);
    // One unit inside the mask's right edge, so no seam shows between mask and strip.
    if (scrnwipe_hpos < 0)
        scrnwipe_black_strip(static_cast<float>(scrnwipe_hpos) + w - 1.0f,
                             static_cast<int>(w + static_cast<float>(SCRNWIPE_SPEED)));
}

} // namespace

void SCRNWIPE_load()
{
    scrnwipe_in_gfx = scrnwipe_load_mask("./gfx/transition/wipe_in.pcx");
    scrnwipe_out_gfx = scrnwipe_load_mask("./gfx/transition/wipe_out.pcx");
}

void SCRNWIPE_unload()
{
    glDeleteTextures(1, &scrnwipe_in_gfx);
    glDeleteTextures(1, &scrnwipe_out_gfx);
}

void SCRNWIPE_start_wipe_in()
{
    scrnwipe_start(SCRNWIPE_IN);
}

void SCRNWIPE_start_wipe_out()
{
    scrnwipe_start(SCRNWIPE_OUT);
}

void SCRNWIPE_tick()
{
    if (scrnwipe_state == SCRNWIPE_IDLE)
        return;
    scrnwipe_hpos -= SCRNWIPE_SPEED;
    // Against the untruncated width: at 16:9 the mask must pass -1066.67, not -1066.
    if (static_cast<float>(scrnwipe_hpos) <= -common_effective_display_width)
        scrnwipe_state = SCRNWIPE_IDLE;
}

void SCRNWIPE_draw()
{
    const float w = common_effective_display_width;
    const int wi = static_cast<int>(w);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    if (scrnwipe_direction == SCRNWIPE_IN)
        scrnwipe_draw_in(wi);
    else if (scrnwipe_direction == SCRNWIPE_OUT)
        scrnwipe_draw_out(w, wi);
}
