// Every text the game prints stands out from whatever lies under it: the font sheet's own dark
// rim keeps the round end's instructions readable over the brightest things the gameplay
// screen can show behind them, a board of white star gems and the core of a galaxy.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "backgrounds.h"
#include "common_gfx.h"
#include "common_text.h"
#include "puzgrid.h"
#include "testgl.h"

namespace {

constexpr int W = 800, H = 600;
constexpr int STAR_GEM = 5;           // colour 6: the palest gem, a white star
constexpr int BOARD_X = 106, BOARD_Y = 48;
constexpr double MIN_CONTRAST = 3.0;  // the least a line of text may show against its ground
constexpr int SURROUNDING = 2;        // units round a stroke that count as its ground

// The instructions as the round end prints them: glyph 28, spacing -8, centred on the screen.
struct Line {
    const char* text;
    float y;
};
constexpr Line LINES[] = {{"Left Click To Retry", 427.0f}, {"Right Click To Return To The Menu", 455.0f}};
constexpr float GLYPH = 28.0f, SPACING = -8.0f;

float line_x(const char* text)
{
    return (W - (GLYPH + SPACING) * static_cast<float>(std::strlen(text))) / 2.0f;
}

void print_instructions()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (const Line& l : LINES)
        COMMON_glprint(common_gamefont, line_x(l.text), l.y, 3.0f, GLYPH, SPACING, l.text);
    glDisable(GL_BLEND);
}

// Mean relative luminances, and their contrast as the web's accessibility guidelines measure
// text: (lighter + 0.05) / (darker + 0.05).
struct Contrast {
    double strokes = 0, ground = 0;
    int stroke_pixels = 0, ground_pixels = 0;
    double ratio() const
    {
        return (std::max(strokes, ground) + 0.05) / (std::min(strokes, ground) + 0.05);
    }
};

// One glyph's contrast. Strokes: where the instructions printed alone on black are nearly
// white. Their ground: the pixels within SURROUNDING units of a stroke that the text alone
// leaves black (the strokes' anti-aliased edges belong to neither). Both measured in `scene`,
// the instructions printed over the background, inside the glyph's advance box.
Contrast measure_glyph(const std::vector<double>& alone, const std::vector<double>& scene, int x0, int y0, int w,
                       int h)
{
    auto stroke = [&](int x, int y) { return alone[static_cast<size_t>(y) * W + x] > 0.6; };
    Contrast c;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const double l = scene[static_cast<size_t>(y) * W + x];
            if (stroke(x, y)) {
                c.strokes += l;
                ++c.stroke_pixels;
                continue;
            }
            if (alone[static_cast<size_t>(y) * W + x] > 0.01)
                continue;
            bool near = false;
            for (int dy = -SURROUNDING; dy <= SURROUNDING && !near; ++dy)
                for (int dx = -SURROUNDING; dx <= SURROUNDING && !near; ++dx)
                    near = stroke(x + dx, y + dy);
            if (near) {
                c.ground += l;
                ++c.ground_pixels;
            }
        }
    c.strokes /= std::max(1, c.stroke_pixels);
    c.ground /= std::max(1, c.ground_pixels);
    return c;
}

// The weakest glyph of the instructions (blanks aside), and how many glyphs were measured.
struct Weakest {
    Contrast glyph;
    char character = 0;
    int glyphs = 0;
};

Weakest weakest_glyph(const std::vector<double>& alone, const std::vector<double>& scene)
{
    Weakest weakest;
    const int advance = static_cast<int>(GLYPH + SPACING);
    for (const Line& l : LINES)
        for (size_t i = 0; l.text[i] != '\0'; ++i) {
            if (l.text[i] == ' ')
                continue;
            const int x0 = static_cast<int>(line_x(l.text)) + static_cast<int>(i) * advance;
            const Contrast c = measure_glyph(alone, scene, x0, static_cast<int>(l.y), advance, static_cast<int>(GLYPH));
            if (c.stroke_pixels < 10)
                continue;   // too little ink to judge (a full stop)
            ++weakest.glyphs;
            if (weakest.glyphs == 1 || c.ratio() < weakest.glyph.ratio()) {
                weakest.glyph = c;
                weakest.character = l.text[i];
            }
        }
    return weakest;
}

// The instructions over a background drawn by `draw_background`.
Weakest contrast_over(void (*draw_background)())
{
    TESTGL_begin_frame();
    print_instructions();
    const std::vector<double> alone = TESTGL_frame_luminance();
    TESTGL_begin_frame();
    draw_background();
    print_instructions();
    return weakest_glyph(alone, TESTGL_frame_luminance());
}

void draw_star_board()
{
    puzgrid_walls.fill(PUZGRID_OPEN);
    puzgrid_gems.fill(STAR_GEM);
    puzgrid_animations.fill(PUZGRID_SLIDE_NONE);
    puzgrid_animation_clock = 0;
    puzgrid_shine_anim_clock = 100;   // no shine sweeping over the gems
    puzgrid_draw(BOARD_X, BOARD_Y);
}

// The galaxy and its height on screen that put the most light under the instructions: the
// backdrop draws every picture as wide as the screen, at every height as it drifts down.
int bright_galaxy = 0;
float bright_galaxy_y = 0.0f;

void find_brightest_galaxy()
{
    double best = -1.0;
    for (int g = 0; g < BKGRND_GALAXIES; ++g) {
        GLint tw = 0, th = 0;
        COMMON_bind_texture(bkgrnd_gfx[g]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
        std::vector<unsigned char> rgb(static_cast<size_t>(tw) * th * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        // Light of each texel row across the middle of the picture, where the text runs.
        std::vector<double> row(static_cast<size_t>(th), 0.0);
        for (int y = 0; y < th; ++y)
            for (int x = tw / 4; x < 3 * tw / 4; ++x) {
                const unsigned char* p = &rgb[(static_cast<size_t>(y) * tw + x) * 3];
                row[static_cast<size_t>(y)] += p[0] + p[1] + p[2];
            }
        // The band of rows the two lines cover, slid over the picture.
        const float lines_h = LINES[1].y + GLYPH - LINES[0].y;
        const int band = std::max(1, static_cast<int>(lines_h * static_cast<float>(th) / W));
        for (int top = 0; top + band <= th; ++top) {
            double sum = 0;
            for (int y = top; y < top + band; ++y)
                sum += row[static_cast<size_t>(y)];
            if (sum > best) {
                best = sum;
                bright_galaxy = g;
                bright_galaxy_y = LINES[0].y - static_cast<float>(top) * W / static_cast<float>(th);
            }
        }
    }
}

void draw_bright_galaxy()
{
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    COMMON_draw_sprite(bkgrnd_gfx[bright_galaxy], 0.0f, bright_galaxy_y, 4.0f, W, W);
}

class TextContrast : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TESTGL_setup();
        puzgrid_load_assets();
        BKGRND_load();
        find_brightest_galaxy();
    }
    static void TearDownTestSuite()
    {
        BKGRND_unload();
        puzgrid_unload_assets();
    }
};

} // namespace

TEST_F(TextContrast, InstructionsStandOutOverWhiteStarGems)
{
    ASSERT_NE(common_gamefont, 0u) << "the font sheet is missing";
    const Weakest w = contrast_over(draw_star_board);
    ASSERT_GE(w.glyphs, 40) << "the instructions were not drawn";
    std::printf("over white star gems, weakest glyph '%c': strokes %.3f, ground %.3f, contrast %.2f:1\n",
                w.character, w.glyph.strokes, w.glyph.ground, w.glyph.ratio());
    EXPECT_GE(w.glyph.ratio(), MIN_CONTRAST) << "glyph '" << w.character << "'";
}

TEST_F(TextContrast, InstructionsStandOutOverTheBrightestGalaxy)
{
    ASSERT_NE(common_gamefont, 0u) << "the font sheet is missing";
    const Weakest w = contrast_over(draw_bright_galaxy);
    ASSERT_GE(w.glyphs, 40) << "the instructions were not drawn";
    std::printf("over galaxy %d at y %.0f, weakest glyph '%c': strokes %.3f, ground %.3f, contrast %.2f:1\n",
                bright_galaxy + 1, bright_galaxy_y, w.character, w.glyph.strokes, w.glyph.ground, w.glyph.ratio());
    EXPECT_GE(w.glyph.ratio(), MIN_CONTRAST) << "glyph '" << w.character << "'";
}
