// Round start countdown.
#include "round_start_anim.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdlib>

#include "common_audio.h"
#include "common_gfx.h"
#include "common_text.h"
#include "particles.h"

int RNDSTRT_done = 0;
unsigned int rndstrt_ready = 0;
unsigned int rndstrt_go = 0;
SAMPLE* rndstrt_ready_chime = nullptr;
SAMPLE* rndstrt_go_chime = nullptr;
int rndstrt_tick_count = 0;
int rndstrt_curr_anim_pos = 0;
std::array<float, 12> rndstrt_vert_tmp{};
std::array<float, 8> rndstrt_uv_tmp{};

namespace {

constexpr const char* RNDSTRT_SRC = "src/round_start_anim";
constexpr int READY_REPORT_LINE = 54;
constexpr int GO_REPORT_LINE = 62;

constexpr int SECOND = 60;
constexpr int GO_AT = 180;          // the go chime and image
constexpr int BURST_POS = 30;       // half a second into the go second
constexpr int HEARTS = 32;

constexpr int IMAGE_W = 384;
constexpr float IMAGE_HALF_W = IMAGE_W / 2.0f;
constexpr float IMAGE_TOP = 204.0f, IMAGE_BOTTOM = 396.0f;
constexpr float TEXT_Y = IMAGE_TOP + 160.0f;
constexpr float DROP_SCALE = 300.0f;   // the image is DROP_SCALE / P above its place
constexpr int SETTLED_POS = 36;     // from here the image rests
constexpr int FADE_FROM = 47;
constexpr int FADE_TICKS = 22;      // more than is left of the second: the image ends half faded
constexpr float FADE_PER_TICK = 1.0f / FADE_TICKS;

// A missing or unreadable chime becomes silence, so the countdown plays on.
const std::array<COMMON_cue, 2> rndstrt_cues{{
    {&rndstrt_ready, "./gfx/round/ready.tga", &rndstrt_ready_chime, "./snd/ready.wav", READY_REPORT_LINE},
    {&rndstrt_go, "./gfx/round/go.tga", &rndstrt_go_chime, "./snd/go.wav", GO_REPORT_LINE},
}};

void rndstrt_heart_burst()
{
    // Across the image's width, centred on the screen.
    const float half_w = common_effective_display_width / 2.0f;
    for (int i = 0; i < HEARTS; ++i) {
        const int rx = std::rand() % IMAGE_W;
        const int rdx = std::rand() % 27 - 13;
        const int rdy = std::rand() % 27 - 13;
        const int life = 191 + std::rand() % 64;
        const int frame = std::rand() % 6;
        PARTICLE_spawn(half_w - IMAGE_HALF_W + static_cast<float>(rx), 300.0f, static_cast<float>(rdx * 0.4),
                       static_cast<float>(rdy * 0.4), PARTICLE_HEART, life, frame);
    }
}

// How far above its resting place the image still is: falls fast, then settles.
float rndstrt_drop(int p)
{
    return DROP_SCALE / static_cast<float>(std::min(p, SETTLED_POS));
}

float rndstrt_alpha(int p)
{
    return (p < FADE_FROM) ? 1.0f : 1.0f - static_cast<float>(p - FADE_FROM) * FADE_PER_TICK;
}

void rndstrt_draw_image(float half_w, float h)
{
    const float l = half_w - IMAGE_HALF_W, r = half_w + IMAGE_HALF_W;
    const float t = IMAGE_TOP - h, b = IMAGE_BOTTOM - h;
    rndstrt_vert_tmp = {l, t, 0, r, t, 0, r, b, 0, l, b, 0};
    glVertexPointer(3, GL_FLOAT, 0, rndstrt_vert_tmp.data());
    glTexCoordPointer(2, GL_FLOAT, 0, rndstrt_uv_tmp.data());
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void rndstrt_draw_words(float half_w, float h)
{
    const int t = rndstrt_tick_count;
    const char* text = (t < SECOND) ? "Three..." : (t < 2 * SECOND) ? "Two..." : "One...";
    const float x = half_w - ((t < SECOND) ? 96.0f : 72.0f);
    COMMON_glprint(common_gamefont, x, TEXT_Y - h, 0.0f, 36.0f, -8.0f, text);
}

} // namespace

void RNDSTRT_load_assets()
{
    COMMON_load_cues(rndstrt_cues.data(), static_cast<int>(rndstrt_cues.size()), RNDSTRT_SRC,
                     "RNDSTRT_load_assets");
    RNDSTRT_reset();
    rndstrt_uv_tmp = COMMON_QUAD_UVS;
}

void RNDSTRT_unload_assets()
{
    COMMON_unload_cues(rndstrt_cues.data(), static_cast<int>(rndstrt_cues.size()));
}

void RNDSTRT_reset()
{
    rndstrt_tick_count = 0;
    rndstrt_curr_anim_pos = 0;
    RNDSTRT_done = 0;
}

void RNDSTRT_tick()
{
    if (RNDSTRT_done != 0)
        return;
    const int t = rndstrt_tick_count;
    if (t == 0 || t == SECOND || t == 2 * SECOND)
        COMMON_play_sample(rndstrt_ready_chime);
    else if (t == GO_AT)
        COMMON_play_sample(rndstrt_go_chime);

    ++rndstrt_tick_count;
    ++rndstrt_curr_anim_pos;
    if (rndstrt_tick_count >= RNDSTRT_LENGTH) {
        RNDSTRT_done = -1;
        return;
    }
    if (rndstrt_tick_count > GO_AT && rndstrt_curr_anim_pos == BURST_POS)
        rndstrt_heart_burst();
    if (rndstrt_tick_count % SECOND == 0)
        rndstrt_curr_anim_pos = 0;
}

void RNDSTRT_paint()
{
    // P is 0 on the frame after a reset or a new second: the image is still wholly above.
    if (RNDSTRT_done != 0 || rndstrt_curr_anim_pos <= 0)
        return;
    const float half_w = common_effective_display_width / 2.0f;
    const float h = rndstrt_drop(rndstrt_curr_anim_pos);
    const bool ready = rndstrt_tick_count < GO_AT;

    COMMON_bind_texture(ready ? rndstrt_ready : rndstrt_go);
    glColor4f(1.0f, 1.0f, 1.0f, rndstrt_alpha(rndstrt_curr_anim_pos));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The image is drawn from its own arrays: textured, and faded by the current colour alone.
    glEnable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    rndstrt_draw_image(half_w, h);
    if (ready)
        rndstrt_draw_words(half_w, h);
}
