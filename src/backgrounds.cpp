// Star field and galaxy backdrop.
#include "backgrounds.h"

#include "common_gfx.h"
#include "common_report.h"
#include "datafile.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>

std::array<unsigned int, BKGRND_GALAXIES> bkgrnd_gfx{};
unsigned int bkgrnd_star_gfx = 0;
// All three picture indices start at 0, so the first galaxy follows itself until BKGRND_set_next
// picks another.
float bkgrnd_galaxy_scroll_amt = 0.0f;
int bkgrnd_curr_image = 0;
int bkgrnd_prev_image = 0;
int bkgrnd_next_image = 0;
std::array<BKGRND_STAR, BKGRND_STAR_COUNT> bkgrnd_stars{};

namespace {

constexpr const char* BKGRND_SRC = "src/backgrounds";
constexpr int BKGRND_MISSING_REPORT_LINE = 47;
constexpr float BKGRND_GALAXY_SPEED = 0.25f;   // units per tick
constexpr int BKGRND_LAYERS = 3;
constexpr int BKGRND_START_WIDTH = 800;        // the load-time spread, whatever the width
constexpr int BKGRND_HEIGHT = 600;
constexpr float BKGRND_REBIRTH_Y = -23.0f;     // just above the top, for the biggest star
constexpr float BKGRND_GALAXY_DEPTH = 4.0f;
constexpr float BKGRND_STAR_DEPTH = 3.0f;

// Layers 1, 2 and 3 give squares of 20, 17 and 14 units.
int bkgrnd_star_size(int depth)
{
    return 23 - 3 * depth;
}

// Layers 1 to 3 give 223, 191 and 159; a depth of 8 or more would go below zero and wrap round to
// bright.
unsigned char bkgrnd_star_grey(int depth)
{
    return static_cast<unsigned char>(255 - 32 * depth);
}

} // namespace

void BKGRND_load()
{
    char path[1023];
    for (int n = 1; n <= BKGRND_GALAXIES; ++n) {
        std::snprintf(path, sizeof path, "./gfx/background/bgscroll%d.tga", n);
        if (DATAFILE_missing(path))
            COMMON_report(false, BKGRND_SRC, "BKGRND_load", BKGRND_MISSING_REPORT_LINE, "missing asset: %s",
                          path);
        bkgrnd_gfx[n - 1] = COMMON_load_texture(path);
    }
    bkgrnd_star_gfx = COMMON_load_texture("./gfx/background/star.tga");
    BKGRND_reset_stars();
}

void BKGRND_unload()
{
    // Deleting leaves the old names in the variables, so nothing may draw the backdrop again
    // before another BKGRND_load.
    for (unsigned int& tex : bkgrnd_gfx)
        glDeleteTextures(1, &tex);
    glDeleteTextures(1, &bkgrnd_star_gfx);
}

void BKGRND_set_next(int which)
{
    // Kept a valid index even for a negative argument.
    bkgrnd_next_image = ((which % BKGRND_GALAXIES) + BKGRND_GALAXIES) % BKGRND_GALAXIES;
}

void BKGRND_reset_stars()
{
    for (BKGRND_STAR& star : bkgrnd_stars) {
        star.x = std::rand() % BKGRND_START_WIDTH;
        star.y = static_cast<float>(std::rand() % BKGRND_HEIGHT);
        // The + 1 keeps depth at 1 to 3; BKGRND_tick_stars divides by it.
        star.depth = std::rand() % BKGRND_LAYERS + 1;
    }
}

void BKGRND_tick_stars()
{
    const int wi = static_cast<int>(common_effective_display_width);
    for (BKGRND_STAR& star : bkgrnd_stars) {
        // Layers fall 1, 1/2 and 1/3 unit per tick.
        star.y = static_cast<float>(star.y + 1.0 / star.depth);
        if (star.y >= static_cast<float>(BKGRND_HEIGHT)) {
            star.y = BKGRND_REBIRTH_Y;
            // Place and layer are drawn anew, so the reborn star may change size, brightness and
            // speed. The whole-number width must be at least 1 for this remainder.
            star.x = std::rand() % wi;
            star.depth = std::rand() % BKGRND_LAYERS + 1;
        }
    }
}

void BKGRND_tick()
{
    // Strictly above the width: the value W itself is shown for one tick, so the entering
    // picture reaches exactly where the leaving one started before the roles swap.
    bkgrnd_galaxy_scroll_amt += BKGRND_GALAXY_SPEED;
    if (bkgrnd_galaxy_scroll_amt > common_effective_display_width) {
        bkgrnd_galaxy_scroll_amt = 0.0f;
        // The leaving slot must take the current picture before that is overwritten. The next
        // index stays set, so without a new choice the same galaxy enters again.
        bkgrnd_prev_image = bkgrnd_curr_image;
        bkgrnd_curr_image = bkgrnd_next_image;
    }
    BKGRND_tick_stars();
}

void BKGRND_draw_galaxy()
{
    const float w = common_effective_display_width;
    const int wi = static_cast<int>(w);
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The two squares meet at the scroll amount: at width 800 and scroll 200 the entering one
    // spans -600 to 200 and the leaving one 200 to 1000, covering the 600-unit height.
    COMMON_draw_sprite(bkgrnd_gfx[bkgrnd_curr_image], 0.0f, bkgrnd_galaxy_scroll_amt - w,
                       BKGRND_GALAXY_DEPTH, wi, wi);
    COMMON_draw_sprite(bkgrnd_gfx[bkgrnd_prev_image], 0.0f, bkgrnd_galaxy_scroll_amt,
                       BKGRND_GALAXY_DEPTH, wi, wi);
}

void BKGRND_draw_stars()
{
    glEnable(GL_BLEND);
    // Each source colour is multiplied by itself and added, so black parts of the star picture
    // leave the galaxy unchanged.
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    // One picture for every star: one draw, in the same order.
    COMMON_begin_sprites(bkgrnd_star_gfx);
    for (const BKGRND_STAR& star : bkgrnd_stars) {
        const float grey = static_cast<float>(bkgrnd_star_grey(star.depth)) / 255.0f;
        const float rgba[4] = {grey, grey, grey, 1.0f};
        const int size = bkgrnd_star_size(star.depth);
        COMMON_add_sprite(static_cast<float>(star.x), star.y, BKGRND_STAR_DEPTH, size, size, rgba);
    }
    COMMON_end_sprites();
    glDisable(GL_BLEND);
}

void BKGRND_draw()
{
    // The stars add to what is already drawn, so the opaque galaxy has to come first.
    BKGRND_draw_galaxy();
    BKGRND_draw_stars();
}
