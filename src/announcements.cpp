// Announcements: time-lost, combination and special pictures.
#include "announcements.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>

#include "common_gfx.h"
#include "common_report.h"
#include "datafile.h"
#include "particles.h"

std::array<AncmtTimeLost, ANCMT_TIME_LOST_COUNT> ancmt_time_lost_pool{};
std::array<AncmtCombo, ANCMT_COMBO_COUNT> ancmt_combo_pool{};
std::array<AncmtSpecial, ANCMT_SPECIAL_COUNT> ancmt_special_pool{};

std::array<unsigned int, 4> ancmt_combo_gfx{};
unsigned int ancmt_2cols_gfx = 0, ancmt_2dirs_gfx = 0, ancmt_square_gfx = 0, ancmt_4ormore_gfx = 0;
unsigned int ancmt_minus_time_gfx = 0, ancmt_minus_four_gfx = 0;

namespace {

// The record each pool's next spawn takes. Kept for the whole run like the pools themselves:
// nothing clears a pool, so a new round goes on overwriting its oldest picture.
int ancmt_time_lost_next = 0;
int ancmt_combo_next = 0;
int ancmt_special_next = 0;

constexpr const char* ANCMT_SRC = "src/announcements";
constexpr const char* MINUS_ONE_PATH = "./gfx/announcement/minus_one.pcx";
constexpr const char* MINUS_FOUR_PATH = "./gfx/announcement/minus_four.pcx";
constexpr int MINUS_ONE_REPORT_LINE = 139;
constexpr int MINUS_FOUR_REPORT_LINE = 143;

constexpr int TIME_LOST_LIFE = 30;
constexpr int TIME_LOST_Y = 512;
constexpr int TIME_LOST_W = 128, TIME_LOST_H = 64;
constexpr int BIG_LIFE = 75;   // combination pictures; specials show for their last 75 ticks
constexpr int BIG_Y = 480;
constexpr int BIG_W = 180, BIG_H = 90;
constexpr int MAX_COMBO = 5;
constexpr int SPECIAL_SPARKS = 12;
constexpr int JITTER = 40;     // random sideways spread of a picture's left edge

constexpr float TIME_LOST_FADE = 1.0f / TIME_LOST_LIFE;
constexpr float BIG_FADE = 1.0f / BIG_LIFE;

int ancmt_big_x()
{
    const int m = static_cast<int>(64.0f * common_aspect_ratio);
    const int r = std::rand();
    return static_cast<int>(common_effective_display_width - 180.0f - static_cast<float>(m)
                            - static_cast<float>(r % JITTER));
}

// Sparks burst out of a picture along its 180-unit width at the height it starts from.
void ancmt_sparks(int count, int x)
{
    for (int i = 0; i < count; ++i) {
        const int r1 = std::rand();
        const int r2 = std::rand();
        const int r3 = std::rand();
        const int r4 = std::rand();
        PARTICLE_spawn(static_cast<float>(x) + static_cast<float>(r4 % BIG_W), static_cast<float>(BIG_Y),
                       static_cast<float>(r3 % 32) * 0.25f - 3.5f, static_cast<float>(r2 % 32) * 0.25f - 3.5f,
                       PARTICLE_SPARK, 224, r1 % 6);
    }
}

int ancmt_special_life(int kind)
{
    switch (kind) {
    case ANCMT_TWO_COLOURS: return 90;
    case ANCMT_TWO_DIRECTIONS: return 105;
    default: return 120;
    }
}

unsigned int ancmt_special_gfx(int kind)
{
    switch (kind) {
    case ANCMT_TWO_COLOURS: return ancmt_2cols_gfx;
    case ANCMT_TWO_DIRECTIONS: return ancmt_2dirs_gfx;
    case ANCMT_SQUARE: return ancmt_square_gfx;
    default: return ancmt_4ormore_gfx;
    }
}

// Reported under the name of the load operation that calls it: those lines' texts are fixed.
unsigned int ancmt_load_reported(const char* path, int line)
{
    if (DATAFILE_missing(path))
        COMMON_report(true, ANCMT_SRC, "ANCMT_load_time_lost", line, "missing image: %s", path);
    return COMMON_load_texture(path);
}

void ancmt_additive()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
}

} // namespace

void ANCMT_load()
{
    ANCMT_load_combo();
    ANCMT_load_time_lost();
}

void ANCMT_load_combo()
{
    for (int n = 2; n <= MAX_COMBO; ++n) {
        char path[1024];
        std::snprintf(path, sizeof path, "./gfx/announcement/%1dcombo.pcx", n);
        ancmt_combo_gfx[n - 2] = COMMON_load_texture(path);
    }
    ancmt_2cols_gfx = COMMON_load_texture("./gfx/announcement/2colours.pcx");
    ancmt_2dirs_gfx = COMMON_load_texture("./gfx/announcement/2directions.pcx");
    ancmt_square_gfx = COMMON_load_texture("./gfx/announcement/square.pcx");
    ancmt_4ormore_gfx = COMMON_load_texture("./gfx/announcement/fourormore.pcx");
}

void ANCMT_load_time_lost()
{
    ancmt_minus_time_gfx = ancmt_load_reported(MINUS_ONE_PATH, MINUS_ONE_REPORT_LINE);
    ancmt_minus_four_gfx = ancmt_load_reported(MINUS_FOUR_PATH, MINUS_FOUR_REPORT_LINE);
}

void ANCMT_unload()
{
    ANCMT_unload_time_lost();
    ANCMT_unload_combo();
}

void ANCMT_unload_time_lost()
{
    glDeleteTextures(1, &ancmt_minus_four_gfx);
    glDeleteTextures(1, &ancmt_minus_time_gfx);
}

void ANCMT_unload_combo()
{
    for (unsigned int& tex : ancmt_combo_gfx)
        glDeleteTextures(1, &tex);
    glDeleteTextures(1, &ancmt_2cols_gfx);
    glDeleteTextures(1, &ancmt_2dirs_gfx);
    glDeleteTextures(1, &ancmt_square_gfx);
    glDeleteTextures(1, &ancmt_4ormore_gfx);
}

void ANCMT_spawn(int kind, int value)
{
    switch (kind) {
    case ANCMT_MINUS_ONE: ANCMT_spawn_time_lost(0); break;
    case ANCMT_MINUS_FOUR: ANCMT_spawn_time_lost(-1); break;
    case ANCMT_COMBO: ANCMT_spawn_combo(value); break;
    case ANCMT_TWO_COLOURS:
    case ANCMT_TWO_DIRECTIONS:
    case ANCMT_SQUARE:
    case ANCMT_FOUR_OR_MORE: ANCMT_spawn_special(kind); break;
    default: break;
    }
}

void ANCMT_spawn_time_lost(int four)
{
    AncmtTimeLost& rec = ancmt_time_lost_pool[ancmt_time_lost_next];
    const int r = std::rand();
    rec.x = static_cast<int>(common_effective_display_width - 144.0f - static_cast<float>(r % JITTER));
    rec.y = TIME_LOST_Y;
    rec.life = TIME_LOST_LIFE;
    rec.minus_four = four;
    ancmt_time_lost_next = (ancmt_time_lost_next + 1) % ANCMT_TIME_LOST_COUNT;
}

void ANCMT_spawn_combo(int length)
{
    // A first removal (length 1) is not a combination.
    if (length < 2)
        return;
    const int c = (length > MAX_COMBO) ? MAX_COMBO : length;
    AncmtCombo& rec = ancmt_combo_pool[ancmt_combo_next];
    rec.x = ancmt_big_x();
    rec.y = BIG_Y;
    rec.life = BIG_LIFE;
    rec.count = c;
    ancmt_sparks(8 * c + 16, rec.x);
    ancmt_combo_next = (ancmt_combo_next + 1 < ANCMT_COMBO_COUNT) ? ancmt_combo_next + 1 : 0;
}

void ANCMT_spawn_special(int kind)
{
    // Only the four special kinds have a picture and a delay.
    if (kind < ANCMT_TWO_COLOURS || kind > ANCMT_FOUR_OR_MORE)
        return;
    AncmtSpecial& rec = ancmt_special_pool[ancmt_special_next];
    rec.x = ancmt_big_x();
    rec.y = BIG_Y;
    rec.kind = kind;
    rec.life = ancmt_special_life(kind);
    ancmt_special_next = (ancmt_special_next + 1) % ANCMT_SPECIAL_COUNT;
}

void ANCMT_tick()
{
    ANCMT_tick_time_lost();
    ANCMT_tick_combo();
}

void ANCMT_tick_time_lost()
{
    for (AncmtTimeLost& rec : ancmt_time_lost_pool) {
        if (rec.life > 0) {
            --rec.y;
            --rec.life;
        }
    }
}

void ANCMT_tick_combo()
{
    for (AncmtCombo& rec : ancmt_combo_pool) {
        if (rec.life > 0) {
            --rec.y;
            --rec.life;
        }
    }
    // A special holds still while hidden and for its first two shown frames.
    for (AncmtSpecial& rec : ancmt_special_pool) {
        if (rec.life > 0) {
            if (rec.life <= BIG_LIFE - 1)
                --rec.y;
            --rec.life;
        }
    }
}

void ANCMT_draw()
{
    ANCMT_draw_time_lost();
    ANCMT_draw_combo();
}

void ANCMT_draw_time_lost()
{
    ancmt_additive();
    for (const AncmtTimeLost& rec : ancmt_time_lost_pool) {
        if (rec.life <= 0)
            continue;
        const float grey = static_cast<float>(rec.life) * TIME_LOST_FADE;
        glColor3f(grey, grey, grey);
        COMMON_draw_sprite(rec.minus_four ? ancmt_minus_four_gfx : ancmt_minus_time_gfx,
                           static_cast<float>(rec.x), static_cast<float>(rec.y), -1.0f, TIME_LOST_W, TIME_LOST_H);
    }
}

void ANCMT_draw_combo()
{
    ancmt_additive();
    for (const AncmtCombo& rec : ancmt_combo_pool) {
        if (rec.life <= 0)
            continue;
        const float grey = static_cast<float>(rec.life) * BIG_FADE;
        glColor3f(grey, grey, grey);
        COMMON_draw_sprite(ancmt_combo_gfx[rec.count - 2], static_cast<float>(rec.x), static_cast<float>(rec.y),
                           -1.0f, BIG_W, BIG_H);
    }
    for (const AncmtSpecial& rec : ancmt_special_pool) {
        if (rec.life <= 0 || rec.life > BIG_LIFE)
            continue;
        // The main loop draws exactly once per tick, so this fires once per picture. It stays
        // in the draw: fired from the tick, the sparks would join this frame's particles
        // before they are drawn (they are drawn first) and draw their random numbers before
        // the rest of the tick's (the board's refills, the countdown's hearts), so every
        // frame from there on would differ.
        if (rec.life == BIG_LIFE)
            ancmt_sparks(SPECIAL_SPARKS, rec.x);
        const float grey = static_cast<float>(rec.life) * BIG_FADE;
        glColor3f(grey, grey, grey);
        COMMON_draw_sprite(ancmt_special_gfx(rec.kind), static_cast<float>(rec.x), static_cast<float>(rec.y),
                           -1.0f, BIG_W, BIG_H);
    }
}
