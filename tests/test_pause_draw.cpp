// What a paused round, the rules page and the menu's hint put on the screen: nothing of the
// board while paused, the card's and the page's text laid out inside the screen without one
// line over another at 4:3 and 16:9, and every line of it standing out from what lies under
// it by the same measure as the round end's instructions, over the brightest galaxy.
// WRAP: COMMON_glprint BKGRND_draw HELP_draw
// WRAP: puzgrid_draw puzgrid_draw_reticle PARTICLE_draw ANCMT_draw RNDSTRT_paint RNDEND_paint
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "announcements.h"
#include "backgrounds.h"
#include "common_gfx.h"
#include "common_text.h"
#include "gameplay.h"
#include "helppage.h"
#include "main.h"
#include "mainmenu.h"
#include "particles.h"
#include "puzgrid.h"
#include "round_end_anim.h"
#include "round_start_anim.h"
#include "testdraw.h"
#include "testgl.h"

namespace {

TestDrawLog draw_log;
std::map<std::string, int> calls;   // the board and its effects, by drawing function
bool only_the_page = false;         // record only what the rules page prints
bool galaxy_behind = false;         // the backdrop is the brightest galaxy, at galaxy_y
int bright_galaxy = 0;
float galaxy_y = 0.0f;

} // namespace

extern "C" decltype(COMMON_glprint) __real_COMMON_glprint, __wrap_COMMON_glprint;
extern "C" void __wrap_COMMON_glprint(unsigned int font, float x, float y, float z, float size,
                                      float spacing, const char* text)
{
    TESTDRAW_glprint(draw_log, __real_COMMON_glprint, font, x, y, z, size, spacing, text);
}
extern "C" decltype(BKGRND_draw) __real_BKGRND_draw, __wrap_BKGRND_draw;
extern "C" void __wrap_BKGRND_draw()
{
    if (!galaxy_behind) {
        __real_BKGRND_draw();
        return;
    }
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const int w = static_cast<int>(common_effective_display_width);
    COMMON_draw_sprite(bkgrnd_gfx[static_cast<std::size_t>(bright_galaxy)], 0.0f, galaxy_y, 4.0f, w, w);
}

extern "C" decltype(HELP_draw) __real_HELP_draw, __wrap_HELP_draw;
extern "C" void __wrap_HELP_draw()
{
    const bool was = draw_log.recording;
    draw_log.recording = was || only_the_page;
    __real_HELP_draw();
    draw_log.recording = was;
}

#define COUNTED(sym, params, args)                                                                                     \
    extern "C" decltype(sym) __real_##sym, __wrap_##sym;                                                               \
    extern "C" void __wrap_##sym params                                                                                \
    {                                                                                                                  \
        ++calls[#sym];                                                                                                 \
        __real_##sym args;                                                                                             \
    }
COUNTED(puzgrid_draw, (int x, int y), (x, y))
COUNTED(puzgrid_draw_reticle, (), ())
COUNTED(PARTICLE_draw, (), ())
COUNTED(ANCMT_draw, (), ())
COUNTED(RNDSTRT_paint, (), ())
COUNTED(RNDEND_paint, (), ())
#undef COUNTED

namespace {

constexpr int W = 800, H = 600;
constexpr double MIN_CONTRAST = 3.0;  // as the round end's instructions must show
constexpr int SURROUNDING = 2;        // units round a stroke that count as its ground
constexpr int RESTING_X = 106;        // the board's left edge at rest at 4:3

struct Box {
    float x0, y0, x1, y1;
};

Box box_of(const TestPrint& p)
{
    const float advance = p.size + p.spacing;
    return {p.x, p.y, p.x + advance * static_cast<float>(p.text.size()), p.y + p.size};
}

// The prints recorded while `draw` ran, those of them inside `area` only.
std::vector<TestPrint> prints_of(void (*draw)(), const Box& area)
{
    draw_log.prints.clear();
    draw_log.recording = !only_the_page;
    draw();
    draw_log.recording = false;
    std::vector<TestPrint> inside;
    for (const TestPrint& p : draw_log.prints) {
        const Box b = box_of(p);
        if (b.x0 >= area.x0 && b.y0 >= area.y0 && b.x1 <= area.x1 && b.y1 <= area.y1)
            inside.push_back(p);
    }
    return inside;
}

bool has_text(const std::vector<TestPrint>& prints, const std::string& text)
{
    return std::any_of(prints.begin(), prints.end(), [&](const TestPrint& p) { return p.text == text; });
}

// One glyph's contrast as the web's accessibility guidelines measure text: strokes are where
// the text printed alone in white on black is nearly white; their ground the pixels within
// SURROUNDING units of a stroke that the text alone leaves black. Both read in the scene.
double glyph_contrast(const std::vector<double>& alone, const std::vector<double>& scene, int x0, int y0, int w,
                      int h, int* stroke_pixels)
{
    auto at = [](const std::vector<double>& f, int x, int y) {
        return x < 0 || y < 0 || x >= W || y >= H ? 0.0 : f[static_cast<size_t>(y) * W + x];
    };
    auto stroke = [&](int x, int y) { return at(alone, x, y) > 0.6; };
    double strokes = 0, ground = 0;
    int n_strokes = 0, n_ground = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            if (stroke(x, y)) {
                strokes += at(scene, x, y);
                ++n_strokes;
                continue;
            }
            if (at(alone, x, y) > 0.01)
                continue;
            bool near = false;
            for (int dy = -SURROUNDING; dy <= SURROUNDING && !near; ++dy)
                for (int dx = -SURROUNDING; dx <= SURROUNDING && !near; ++dx)
                    near = stroke(x + dx, y + dy);
            if (near) {
                ground += at(scene, x, y);
                ++n_ground;
            }
        }
    *stroke_pixels = n_strokes;
    strokes /= std::max(1, n_strokes);
    ground /= std::max(1, n_ground);
    return (std::max(strokes, ground) + 0.05) / (std::min(strokes, ground) + 0.05);
}

struct Weakest {
    double ratio = 1e9;
    std::string where;
    int glyphs = 0;
};

// The weakest glyph of every print of `draw` inside `area`, over each height of the galaxy.
Weakest weakest_glyph(void (*draw)(), const Box& area)
{
    Weakest weakest;
    for (const float y : {-400.0f, -200.0f, 0.0f}) {   // the galaxy's core high, middle and low
        galaxy_y = y;
        galaxy_behind = true;
        TESTGL_begin_frame();
        const std::vector<TestPrint> prints = prints_of(draw, area);
        galaxy_behind = false;
        const std::vector<double> scene = TESTGL_frame_luminance();
        TESTGL_begin_frame();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        for (const TestPrint& p : prints)
            COMMON_glprint(common_gamefont, p.x, p.y, p.z, p.size, p.spacing, p.text.c_str());
        const std::vector<double> alone = TESTGL_frame_luminance();
        for (const TestPrint& p : prints) {
            const int advance = static_cast<int>(p.size + p.spacing);
            for (size_t i = 0; i < p.text.size(); ++i) {
                if (p.text[i] == ' ')
                    continue;
                int strokes = 0;
                const double r = glyph_contrast(alone, scene, static_cast<int>(p.x) + static_cast<int>(i) * advance,
                                                static_cast<int>(p.y), advance, static_cast<int>(p.size), &strokes);
                if (strokes < 10)
                    continue;   // too little ink to judge (a full stop, a comma)
                ++weakest.glyphs;
                if (r < weakest.ratio) {
                    weakest.ratio = r;
                    weakest.where = "'" + std::string(1, p.text[i]) + "' of \"" + p.text + "\", galaxy at " +
                                    std::to_string(static_cast<int>(y));
                }
            }
        }
    }
    return weakest;
}

// The galaxy with the most light in it.
void find_brightest_galaxy()
{
    double best = -1.0;
    for (int g = 0; g < BKGRND_GALAXIES; ++g) {
        GLint tw = 0, th = 0;
        COMMON_bind_texture(bkgrnd_gfx[static_cast<std::size_t>(g)]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
        std::vector<unsigned char> rgb(static_cast<size_t>(tw) * th * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        double sum = 0;
        for (const unsigned char c : rgb)
            sum += c;
        if (sum > best) {
            best = sum;
            bright_galaxy = g;
        }
    }
}

// The prints laid out: none outside the screen, none over another.
void expect_laid_out(const std::vector<TestPrint>& prints, float screen_w)
{
    for (size_t i = 0; i < prints.size(); ++i) {
        const Box a = box_of(prints[i]);
        EXPECT_TRUE(a.x0 >= 0.0f && a.y0 >= 0.0f && a.x1 <= screen_w && a.y1 <= H)
            << "\"" << prints[i].text << "\" leaves the screen";
        for (size_t j = i + 1; j < prints.size(); ++j) {
            const Box b = box_of(prints[j]);
            const bool apart = a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
            EXPECT_TRUE(apart) << "\"" << prints[i].text << "\" and \"" << prints[j].text << "\" overlap";
        }
    }
}

void open_page()
{
    help_shown = -1;
}

class PauseDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TESTGL_setup();
        MAIN_load_effects();
        // Both screens share the page's pictures here, as they never do in play: the gameplay
        // screen's load is the one that stays.
        MAINMENU_load();
        GAMEPLAY_load();
        find_brightest_galaxy();
    }
    static void TearDownTestSuite()
    {
        GAMEPLAY_unload();
        MAINMENU_unload();
        MAIN_unload_effects();
    }
    void SetUp() override
    {
        common_aspect_ratio = 4.0f / 3.0f;
        common_effective_display_width = W;
        gameplay_phase = GAMEPLAY_PHASE_PLAYING;
        gameplay_puzzle_slide_val = RESTING_X;
        gameplay_paused = 0;
        help_shown = 0;
        mmenu_internal_state = MMENU_STATE_TITLE;
        calls.clear();
    }
    void TearDown() override
    {
        common_aspect_ratio = 4.0f / 3.0f;
        common_effective_display_width = W;
        gameplay_paused = 0;
        help_shown = 0;
    }
};

constexpr Box WHOLE_SCREEN = {0, 0, 4000, H};
constexpr Box CARD = {RESTING_X, 48, RESTING_X + 512, 48 + 512};
constexpr Box MENU_FOOT = {0, 540, 4000, H};

} // namespace

TEST_F(PauseDraw, PausedRoundShowsTheCardAndNothingOfTheBoard)
{
    TESTGL_begin_frame();
    GAMEPLAY_draw();
    EXPECT_EQ(calls["puzgrid_draw"], 1) << "the round in play draws its board";

    const char* board_and_effects[] = {"puzgrid_draw", "puzgrid_draw_reticle", "PARTICLE_draw",
                                       "ANCMT_draw",   "RNDSTRT_paint",        "RNDEND_paint"};
    gameplay_paused = -1;
    calls.clear();
    TESTGL_begin_frame();
    const std::vector<TestPrint> card = prints_of(GAMEPLAY_draw, CARD);
    for (const char* f : board_and_effects)
        EXPECT_EQ(calls[f], 0) << f << " drawn while paused";
    EXPECT_TRUE(has_text(card, "Paused"));
    EXPECT_GE(card.size(), 3u) << "the card says how to resume";
    expect_laid_out(card, W);

    // The page takes the card's place.
    open_page();
    TESTGL_begin_frame();
    const std::vector<TestPrint> all = prints_of(GAMEPLAY_draw, WHOLE_SCREEN);
    EXPECT_FALSE(has_text(all, "Paused"));
    EXPECT_TRUE(has_text(all, "How To Play"));
    for (const char* f : board_and_effects)
        EXPECT_EQ(calls[f], 0) << f << " drawn under the page";
}

TEST_F(PauseDraw, PageAndHintAreLaidOutAtEveryWidth)
{
    for (const float aspect : {4.0f / 3.0f, 16.0f / 9.0f}) {
        SCOPED_TRACE(aspect);
        common_aspect_ratio = aspect;
        common_effective_display_width = 600.0f * aspect;
        const float w = common_effective_display_width;

        open_page();
        TESTGL_begin_frame();
        const std::vector<TestPrint> page = prints_of(HELP_draw, WHOLE_SCREEN);
        ASSERT_GE(page.size(), 20u) << "the page was not drawn";
        expect_laid_out(page, w);
        // The page is centred: as much room on its left as on its right.
        float left = w, right = 0.0f;
        for (const TestPrint& p : page) {
            left = std::min(left, box_of(p).x0);
            right = std::max(right, box_of(p).x1);
        }
        EXPECT_NEAR(left, w - right, 60.0f);

        // The menu shows the page instead of its own items, and the hint only without it.
        for (const int state : {MMENU_STATE_TITLE, MMENU_STATE_ITEMS}) {
            mmenu_internal_state = state;
            TESTGL_begin_frame();
            const std::vector<TestPrint> under_page = prints_of(MAINMENU_draw, WHOLE_SCREEN);
            EXPECT_TRUE(has_text(under_page, "How To Play"));
            EXPECT_FALSE(has_text(under_page, "Play")) << "the item list shows through the page";
            EXPECT_FALSE(has_text(under_page, "F1: How To Play"));
        }
        help_shown = 0;
        for (const int state : {MMENU_STATE_TITLE, MMENU_STATE_ITEMS}) {
            mmenu_internal_state = state;
            TESTGL_begin_frame();
            const std::vector<TestPrint> menu = prints_of(MAINMENU_draw, WHOLE_SCREEN);
            EXPECT_TRUE(has_text(menu, "F1: How To Play"));
            EXPECT_FALSE(has_text(menu, "How To Play"));
            expect_laid_out(menu, w);
        }
    }
}

TEST_F(PauseDraw, TextStandsOutOverTheBrightestGalaxy)
{
    ASSERT_NE(common_gamefont, 0u) << "the font sheet is missing";
    struct Case {
        const char* name;
        void (*prepare)();
        void (*draw)();
        Box area;
        bool page;
        int least_glyphs;
    } cases[] = {
        {"the card", [] { gameplay_paused = -1; }, GAMEPLAY_draw, CARD, false, 40},
        {"the page in a round", [] { gameplay_paused = -1; open_page(); }, GAMEPLAY_draw, WHOLE_SCREEN, true, 500},
        {"the page over the menu", open_page, MAINMENU_draw, WHOLE_SCREEN, true, 500},
        {"the menu's hint", [] {}, MAINMENU_draw, MENU_FOOT, false, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        k.prepare();
        only_the_page = k.page;
        const Weakest w = weakest_glyph(k.draw, k.area);
        only_the_page = false;
        ASSERT_GE(w.glyphs, k.least_glyphs) << "the text was not drawn";
        std::printf("%s: weakest glyph %s, contrast %.2f:1\n", k.name, w.where.c_str(), w.ratio);
        EXPECT_GE(w.ratio, MIN_CONTRAST) << w.where;
    }
}
