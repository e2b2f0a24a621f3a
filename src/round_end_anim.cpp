// Round end banner.
#include "round_end_anim.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common_audio.h"
#include "common_gfx.h"
#include "common_text.h"
#include "gameclock.h"
#include "particles.h"

// Runs the banner as a small sequence held in the globals below, which the tick advances and the
// paint mostly just reads. RNDEND_start arms it, RNDEND_tick moves rndend_tick_count through the
// slide, fires the arrival burst and chime, and then turns a click into RNDEND_done. RNDEND_paint
// derives the banner's position from that same count and draws nothing while the sequence is idle
// or done. Assets must be loaded before a start, and the counters reset between rounds.
int RNDEND_done = 0;
int rndend_type = 0;
int rndend_state = 0;
int rndend_tick_count = 0;
int fade_anim_timer = 0;
unsigned int rndend_win_gfx = 0, rndend_loss_gfx = 0;
SAMPLE* rndend_win_chime = nullptr;
SAMPLE* rndend_loss_chime = nullptr;
std::array<float, 12> rndend_vert_tmp{};
std::array<float, 8> rndend_uv_tmp{};

namespace {

constexpr const char* RNDEND_SRC = "src/round_end_anim";
constexpr int WIN_REPORT_LINE = 68;
constexpr int LOSS_REPORT_LINE = 76;

constexpr int SLIDE_TICKS = 40;
// Neither below nor equal to SLIDE_TICKS, so later ticks fall through to the click test and the
// arrival burst and chime cannot repeat.
constexpr int ARRIVED = SLIDE_TICKS + 1;   // T is held here after the arrival burst
constexpr float SLIDE_STEP = 1.0f / SLIDE_TICKS;   // of the way, per tick
constexpr int WIN_W = 512, LOSS_W = 256;
constexpr float BANNER_TOP = 236.0f, BANNER_BOTTOM = 364.0f;
constexpr float BURST_Y = 300.0f;
constexpr float TEXT_Z = 3.0f, TEXT_SIZE = 28.0f, TEXT_SPACING = -8.0f;
constexpr float CHAR_W = TEXT_SIZE + TEXT_SPACING;   // the unit of the centring
constexpr float PULSE_RATE = 0.024271844f;           // a period of about 259 frames

const std::array<COMMON_cue, 2> rndend_cues{{
    {&rndend_win_gfx, "./gfx/round/win.tga", &rndend_win_chime, "./snd/win.wav", WIN_REPORT_LINE},
    {&rndend_loss_gfx, "./gfx/round/loss.tga", &rndend_loss_chime, "./snd/loss.wav", LOSS_REPORT_LINE},
}};

bool rndend_won()
{
    return rndend_type == RNDEND_WON;
}

// A whole number from -13 to 13 times the scale: 0.4 gives speeds from -5.2 to 5.2, zero included.
float rndend_velocity(double scale)
{
    return static_cast<float>((std::rand() % 27 - 13) * scale);
}

// Particles spread over the banner's own width, centred on the screen, at its middle height.
float rndend_burst_x(int width)
{
    // On an 800-unit wide screen a width of 512 gives 144 to 655.
    return common_effective_display_width / 2.0f - static_cast<float>(width / 2)
           + static_cast<float>(std::rand() % width);
}

void rndend_spark(int width, double sx, double sy, int frame)
{
    // Each random draw gets its own statement because C++ leaves the evaluation order of call
    // arguments open; this keeps the sequence taken from std::rand fixed.
    const float x = rndend_burst_x(width);
    const float dx = rndend_velocity(sx);
    const float dy = rndend_velocity(sy);
    const int life = 223 + std::rand() % 32;
    PARTICLE_spawn(x, BURST_Y, dx, dy, PARTICLE_SPARK, life, frame);
}

void rndend_heart()
{
    const float x = rndend_burst_x(WIN_W);
    const float dx = rndend_velocity(0.4);
    const float dy = rndend_velocity(0.4);
    const int life = 191 + std::rand() % 64;
    const int frame = std::rand() % 6;
    PARTICLE_spawn(x, BURST_Y, dx, dy, PARTICLE_HEART, life, frame);
}

void rndend_arrival_burst()
{
    if (rndend_won()) {
        for (int i = 0; i < 200; ++i) {
            rndend_heart();
            rndend_spark(WIN_W, 0.5714285714285714, 0.5714285714285714, 5);
        }
    } else {
        for (int i = 0; i < 100; ++i)
            rndend_spark(LOSS_W, 0.5128205128205129, 0.4444444444444444, 0);
    }
}

void rndend_click_burst()
{
    const int width = rndend_won() ? WIN_W : LOSS_W;
    for (int i = 0; i < 80; ++i)
        rndend_spark(width, 0.4, 0.36363636363636365, 5);
}

void rndend_draw_banner(float w)
{
    const int s = rndend_won() ? WIN_W : LOSS_W;
    const float fs = static_cast<float>(s);
    // Linear in T. With w = 800 and a 512 banner, T = 0 gives cx = -256, so the right edge sits at
    // 0, just off screen; T = 20 gives 72 and T = 40 gives 400.
    const float cx = (w - (fs + w) * static_cast<float>(SLIDE_TICKS - rndend_tick_count) * SLIDE_STEP) / 2.0f;
    const float l = cx - fs / 2.0f, r = cx + fs / 2.0f;
    // Corners run TL, TR, BR, BL to match rndend_uv_tmp; changing one order alone would twist the
    // picture.
    rndend_vert_tmp = {l, BANNER_TOP, 0, r, BANNER_TOP, 0, r, BANNER_BOTTOM, 0, l, BANNER_BOTTOM, 0};
    const unsigned int banner = rndend_won() ? rndend_win_gfx : rndend_loss_gfx;
    COMMON_choose_levels(banner, fs, BANNER_BOTTOM - BANNER_TOP);
    COMMON_bind_texture(banner);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Drawn from its own arrays: textured, with the current colour, whatever came before.
    glEnable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, rndend_vert_tmp.data());
    glTexCoordPointer(2, GL_FLOAT, 0, rndend_uv_tmp.data());
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void rndend_print(float w, float y, const char* text)
{
    // Every character counts as 20 units: "Left Click To Retry" has 19, so 380 units, and starts
    // at x = 210 on an 800-unit screen.
    const float x = (w - CHAR_W * static_cast<float>(std::strlen(text))) / 2.0f;
    COMMON_glprint(common_gamefont, x, y, TEXT_Z, TEXT_SIZE, TEXT_SPACING, text);
}

void rndend_draw_texts(float w)
{
    if (rndend_won()) {
        char buf[4096];
        // The clock counts tenths of a second, so 425 prints as 42.5.
        const float secs = static_cast<float>(GMCLK_get_total_time_elapsed()) * 0.1f;
        std::snprintf(buf, sizeof buf, "Clear Time: %03.1f sec.", static_cast<double>(secs));
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        rndend_print(w, 392.0f, buf);
    }
    // Maps the sine's -1 to 1 onto an alpha of 0 to 1. The prompts start at half strength and
    // first peak after about 65 frames.
    const float alpha = (std::sin(static_cast<float>(fade_anim_timer) * PULSE_RATE) + 1.0f) / 2.0f;
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    rndend_print(w, 427.0f, rndend_won() ? "Left Click To Continue" : "Left Click To Retry");
    rndend_print(w, 455.0f, "Right Click To Return To The Menu");
    // Advanced by painting, not by ticks, so the pulse follows the frame rate.
    ++fade_anim_timer;
}

} // namespace

void RNDEND_load_assets()
{
    COMMON_load_cues(rndend_cues.data(), static_cast<int>(rndend_cues.size()), RNDEND_SRC,
                     "RNDEND_load_assets");
    RNDEND_reset();
    rndend_uv_tmp = COMMON_QUAD_UVS;
}

void RNDEND_unload_assets()
{
    COMMON_unload_cues(rndend_cues.data(), static_cast<int>(rndend_cues.size()));
}

void RNDEND_start(int type)
{
    // If T were still 41 from an earlier round, the next tick would skip the slide and burst and
    // accept a click at once; a leftover RNDEND_done would keep the banner hidden.
    rndend_state = 1;
    rndend_type = type;
}

void RNDEND_reset()
{
    // rndend_type keeps its old value, which has no effect while idle since tick and paint both
    // return on state 0.
    rndend_tick_count = 0;
    rndend_state = 0;
    RNDEND_done = 0;
    fade_anim_timer = 0;
}

void RNDEND_tick(bool fresh_click)
{
    if (rndend_state == 0)
        return;
    // Forty ticks slide, the forty-first is the arrival, and the forty-second is the first that
    // can take a click. Presses during the slide are dropped, not remembered.
    if (rndend_tick_count < SLIDE_TICKS) {
        ++rndend_tick_count;
        return;
    }
    if (rndend_tick_count == SLIDE_TICKS) {
        // No click counts on the arrival tick: the player has not seen the prompts yet.
        rndend_state = 2;
        rndend_arrival_burst();
        COMMON_play_sample(rndend_won() ? rndend_win_chime : rndend_loss_chime);
        rndend_tick_count = ARRIVED;
        return;
    }
    if (fresh_click) {
        RNDEND_done = -1;
        rndend_click_burst();
    }
}

void RNDEND_paint()
{
    if (rndend_state == 0 || RNDEND_done != 0)
        return;
    const float w = common_effective_display_width;
    rndend_draw_banner(w);
    // Returning here also holds fade_anim_timer at 0 through the slide, so the pulse begins with
    // the first frame that shows the prompts.
    if (rndend_tick_count < SLIDE_TICKS)
        return;
    rndend_draw_texts(w);
}
