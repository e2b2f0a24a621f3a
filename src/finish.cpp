// The end of a difficulty: title, the ten levels cleared, the princess, confetti.
#include "finish.h"

#include "common_gfx.h"
#include "common_text.h"
#include "particles.h"
#include "puzgrid.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Runs the closing show from one tick counter. FINISH_start zeroes it, FINISH_tick advances it and
// spawns sparks and confetti as particles, and FINISH_draw works out gem sizes, the princess's
// frame and the prompt from it. The tick and the draw share the helpers for a gem's time, place
// and colour, so sparks burst where and when their gem appears. FINISH_start must come before each
// showing, as nothing else clears FINISH_done.
int finish_difficulty = 4;
int finish_clock = 0;
int FINISH_done = 0;

namespace {

// A negative spacing pulls characters together: the title advances 48 - 16 = 32 units per
// character.
constexpr float TITLE_Y = 70.0f, TITLE_SIZE = 48.0f, TITLE_SPACING = -16.0f;
constexpr float PRINCESS_Y = 150.0f;
constexpr int PRINCESS_SIZE = 160;
constexpr int PRINCESS_TICKS_PER_FRAME = 4;
constexpr float GEM_Y = 350.0f, GEM_GAP = 12.0f;
constexpr int GEM_SIZE = 48;
constexpr int GEM_POP_TICKS = 12;        // a gem grows to its size over these
constexpr float NUMBER_Y = 404.0f, NUMBER_SIZE = 18.0f, NUMBER_SPACING = -4.0f;
constexpr float CLEARED_Y = 450.0f, CLEARED_SIZE = 28.0f, CLEARED_SPACING = -9.0f;
constexpr float PROMPT_Y = 530.0f, PROMPT_SIZE = 22.0f, PROMPT_SPACING = -7.0f;
constexpr float PROMPT_PULSE = 0.05f;   // radians per tick
constexpr int CONFETTI_EVERY = 6, CONFETTI_LIFE = 255;
constexpr int SPARKS_PER_GEM = 24, SPARK_LIFE = 200;

float finish_text_width(const char* text, float size, float spacing)
{
    int n = 0;
    while (text[n] != '\0')
        ++n;
    // The last character has no spacing after it, so one is taken back: 14 title characters give
    // 14 * 32 + 16 = 464.
    return static_cast<float>(n) * (size + spacing) - spacing;
}

void finish_centred(const char* text, float y, float size, float spacing)
{
    const float x = (common_effective_display_width - finish_text_width(text, size, spacing)) / 2.0f;
    COMMON_glprint(common_gamefont, x, y, 1.0f, size, spacing, text);
}

float finish_gem_x(int level)
{
    // Ten gems and nine gaps: 480 + 108 = 588 units, so on a display 800 wide the row starts at
    // 106.
    const float row = FINISH_LEVELS * GEM_SIZE + (FINISH_LEVELS - 1) * GEM_GAP;
    return (common_effective_display_width - row) / 2.0f + static_cast<float>(level) * (GEM_SIZE + GEM_GAP);
}

// The colours cycle through those of the difficulty, so each row looks like its boards.
int finish_gem_colour(int level)
{
    // A difficulty outside the range falls back to 4, which also keeps the remainder below from
    // dividing by 0.
    const int colours = finish_difficulty >= 4 && finish_difficulty <= PUZGRID_GEM_PICTURES ? finish_difficulty : 4;
    return level % colours;
}

int finish_gem_shown_at(int level)
{
    // Level 0 appears at tick 8 and level 9 at tick 80. The + 1 matters: the clock is raised
    // before it is compared, so a gem due at 0 would never spark.
    return (level + 1) * FINISH_GEM_EVERY;
}

void finish_pop_sparks(int level)
{
    const float cx = finish_gem_x(level) + GEM_SIZE / 2.0f, cy = GEM_Y + GEM_SIZE / 2.0f;
    for (int i = 0; i < SPARKS_PER_GEM; ++i) {
        // 32 steps of a quarter give -4.0 to 3.75 on each axis.
        const float dx = static_cast<float>(std::rand() % 32) * 0.25f - 4.0f;
        const float dy = static_cast<float>(std::rand() % 32) * 0.25f - 4.0f;
        PARTICLE_spawn(cx, cy, dx, dy, PARTICLE_SPARK, SPARK_LIFE, finish_gem_colour(level));
    }
}

void finish_confetti()
{
    // The remainder needs a display at least one unit wide.
    const float x = static_cast<float>(std::rand() % static_cast<int>(common_effective_display_width));
    const float dx = static_cast<float>(std::rand() % 16) * 0.125f - 1.0f;
    PARTICLE_spawn(x, -16.0f, dx, 1.0f, PARTICLE_CONFETTI, CONFETTI_LIFE, 0);
}

void finish_draw_gems()
{
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (int level = 0; level < FINISH_LEVELS; ++level) {
        const int age = finish_clock - finish_gem_shown_at(level);
        if (age < 0)
            continue;
        // Adding 1 to the age makes the gem visible at once: side 4 at age 0, the full 48 at age
        // 11. The inset keeps it centred while it grows.
        const int side = age >= GEM_POP_TICKS ? GEM_SIZE : GEM_SIZE * (age + 1) / GEM_POP_TICKS;
        const float inset = static_cast<float>(GEM_SIZE - side) / 2.0f;
        COMMON_draw_sprite(puzgrid_gem_gfx[static_cast<std::size_t>(finish_gem_colour(level))],
                           finish_gem_x(level) + inset, GEM_Y + inset, 1.0f, side, side);
        char number[4];
        std::snprintf(number, sizeof number, "%d", level + 1);
        const float w = finish_text_width(number, NUMBER_SIZE, NUMBER_SPACING);
        COMMON_glprint(common_gamefont, finish_gem_x(level) + (GEM_SIZE - w) / 2.0f, NUMBER_Y, 1.0f, NUMBER_SIZE,
                       NUMBER_SPACING, number);
    }
}

} // namespace

const char* FINISH_title(int difficulty, char* buf, int size)
{
    switch (difficulty) {
    case 4: std::snprintf(buf, static_cast<std::size_t>(size), "Easy complete!"); break;
    case 5: std::snprintf(buf, static_cast<std::size_t>(size), "Medium complete!"); break;
    case 6: std::snprintf(buf, static_cast<std::size_t>(size), "Hard complete!"); break;
    default: std::snprintf(buf, static_cast<std::size_t>(size), "%d colours complete!", difficulty); break;
    }
    return buf;
}

void FINISH_start(int difficulty)
{
    finish_difficulty = difficulty;
    finish_clock = 0;
    FINISH_done = 0;
}

void FINISH_tick(bool fresh_press)
{
    ++finish_clock;
    // Equality, not >=, so each gem bursts once.
    for (int level = 0; level < FINISH_LEVELS; ++level)
        if (finish_clock == finish_gem_shown_at(level))
            finish_pop_sparks(level);
    if (finish_clock % CONFETTI_EVERY == 0)
        finish_confetti();
    if (fresh_press && finish_clock > FINISH_PRESS_AFTER)
        FINISH_done = -1;
}

void FINISH_draw()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    char title[64];
    finish_centred(FINISH_title(finish_difficulty, title, sizeof title), TITLE_Y, TITLE_SIZE, TITLE_SPACING);

    // Each picture holds for 4 ticks; clock 9 gives picture 2, if there are that many.
    const int frame = (finish_clock / PRINCESS_TICKS_PER_FRAME) % PUZGRID_PRINCESS_FRAMES;
    COMMON_draw_sprite(puzgrid_princess_idle_gfx[static_cast<std::size_t>(frame)],
                       (common_effective_display_width - PRINCESS_SIZE) / 2.0f, PRINCESS_Y, 1.0f, PRINCESS_SIZE,
                       PRINCESS_SIZE);
    finish_draw_gems();
    if (finish_clock >= finish_gem_shown_at(FINISH_LEVELS - 1)) {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        finish_centred("All ten levels cleared", CLEARED_Y, CLEARED_SIZE, CLEARED_SPACING);
    }
    // Same test as in FINISH_tick, so the prompt first shows at tick 91, when a press starts to
    // count.
    if (finish_clock > FINISH_PRESS_AFTER) {
        // The sine is moved into 0..1, so alpha swings between 0.35 and 1.0, about 126 ticks per
        // cycle.
        const float pulse = (std::sin(static_cast<float>(finish_clock) * PROMPT_PULSE) + 1.0f) / 2.0f;
        glColor4f(1.0f, 1.0f, 1.0f, 0.35f + 0.65f * pulse);
        finish_centred("Click for the menu", PROMPT_Y, PROMPT_SIZE, PROMPT_SPACING);
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}
