// Splash screen: the edition and build lines, then one picture between two wipes.
#include "splash.h"

#include "common.h"
#include "common_gfx.h"
#include "common_report.h"
#include "screenwipe.h"

#include <GL/gl.h>

unsigned int splash_gfx = 0;

namespace {

constexpr const char* SPLASH_SRC = "src/splash";
constexpr int SPLASH_EDITION_REPORT_LINE = 29;
constexpr int SPLASH_BUILD_REPORT_LINE = 30;
constexpr int SPLASH_SAVES_REPORT_LINE = 32;
constexpr int SPLASH_SIZE = 512;
constexpr float SPLASH_Y = 44.0f;   // centred on the 600-unit screen

// Steps of the sequence, as counted by splash_num_ticks.
enum { SPLASH_STEP_START = 0, SPLASH_STEP_WIPING_IN = 1, SPLASH_STEP_WIPING_OUT = 3 };

// Counts steps until the hold is over, then ticks. Kept for the whole process, never reset:
// a second start in one process (the playthrough test makes one) finds the sequence over
// and hands over as soon as a wipe-out has finished, as it always has.
int splash_num_ticks = SPLASH_STEP_START;

} // namespace

void SPLASH_load()
{
    splash_gfx = COMMON_load_texture("./gfx/splash/splash.tga");
}

void SPLASH_init()
{
    COMMON_report(false, SPLASH_SRC, "SPLASH_init", SPLASH_EDITION_REPORT_LINE, "Public Demo #2");
    COMMON_report(false, SPLASH_SRC, "SPLASH_init", SPLASH_BUILD_REPORT_LINE, "Build number #%04d at %s %s",
                  SPLASH_BUILD_NUMBER, __DATE__, __TIME__);
    COMMON_report(false, SPLASH_SRC, "SPLASH_init", SPLASH_SAVES_REPORT_LINE, "Will write savegames to %s\n",
                  common_user_home_path);
}

void SPLASH_unload()
{
    glDeleteTextures(1, &splash_gfx);
}

void SPLASH_tick()
{
    SCRNWIPE_tick();
    if (splash_num_ticks == SPLASH_STEP_START) {
        SCRNWIPE_start_wipe_in();
        splash_num_ticks = SPLASH_STEP_WIPING_IN;
        return;
    }
    if (splash_num_ticks == SPLASH_STEP_WIPING_IN) {
        if (scrnwipe_state != SCRNWIPE_IDLE)
            return;
        // The whole program stands still here: no input, no frames, no music refill. Only a
        // request to quit cuts the hold short.
        COMMON_rest(SPLASH_HOLD_MS);
        SCRNWIPE_start_wipe_out();
        splash_num_ticks = SPLASH_STEP_WIPING_OUT;
        return;
    }
    if (splash_num_ticks >= SPLASH_STEP_WIPING_OUT) {
        if (scrnwipe_state == SCRNWIPE_IDLE && scrnwipe_direction == SCRNWIPE_OUT) {
            common_curr_state_done = -1;
            common_next_state = COMMON_STATE_MAINMENU;
        }
        ++splash_num_ticks;
    }
}

void SPLASH_draw()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
    COMMON_draw_sprite(splash_gfx, (common_effective_display_width - SPLASH_SIZE) * 0.5f, SPLASH_Y,
                       1.0f, SPLASH_SIZE, SPLASH_SIZE);
    SCRNWIPE_draw();
}
