// The generated pictures, read back with Allegro's own loader from the run folder:
// the sizes and layouts the drawing code relies on, and the rules that keep the art
// usable (gems told apart without colour, black behind additive pictures, seamless
// wipes, the cursor's hot spot, a regular font sheet).
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "testkit.h"

namespace {

struct Px {
    int r, g, b, a;
};

// A loaded picture as plain pixels; alpha is 255 where the file has none.
struct Pic {
    int w = 0, h = 0, depth = 0;
    std::vector<Px> px;
    const Px& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    double grey(int x, int y) const
    {
        const Px& p = at(x, y);
        return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
    }
};

class AssetImages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(TEST_start_allegro_headless());
        // Keep each file's own depth so alpha channels survive the load.
        set_color_conversion(COLORCONV_NONE);
    }

    static Pic load(const std::string& path)
    {
        Pic p;
        BITMAP* bmp = load_bitmap(path.c_str(), nullptr);
        EXPECT_NE(bmp, nullptr) << path;
        if (!bmp) return p;
        p.w = bmp->w;
        p.h = bmp->h;
        p.depth = bitmap_color_depth(bmp);
        p.px.resize(static_cast<size_t>(p.w) * p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const int c = getpixel(bmp, x, y);
                p.px[static_cast<size_t>(y) * p.w + x] =
                    Px{getr_depth(p.depth, c), getg_depth(p.depth, c), getb_depth(p.depth, c),
                       p.depth == 32 ? geta_depth(32, c) : 255};
            }
        destroy_bitmap(bmp);
        return p;
    }
};

std::string numbered(const char* fmt, int n)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, n);
    return buf;
}

std::vector<std::string> paths_of(const char* fmt, int first, int last)
{
    std::vector<std::string> out;
    for (int n = first; n <= last; ++n) out.push_back(numbered(fmt, n));
    return out;
}

// ---- sizes and formats -------------------------------------------------------------

struct SizeCase {
    std::vector<std::string> paths;
    int w, h;
    int depth;   // 32: the picture needs its alpha channel; 24: drawn opaque or added
};

TEST_F(AssetImages, EveryPictureLoadsAtTheSizeAndDepthTheGameDrawsIt)
{
    const std::vector<SizeCase> cases = {
        {{"./gfx/font/gamefont.tga"}, 512, 256, 32},
        {{"./gfx/puzzle/wall.tga", "./gfx/puzzle/exit-door.tga"}, 32, 32, 24},
        {{"./gfx/puzzle/exit-sign.tga"}, 128, 64, 32},
        {{"./gfx/puzzle/puzzle-border.tga", "./gfx/puzzle/puzzle-back.tga"}, 512, 512, 32},
        {{"./gfx/puzzle/reticle/reticle.tga"}, 128, 128, 32},
        {paths_of("./gfx/puzzle/%02d.tga", 1, 6), 32, 32, 32},
        {paths_of("./gfx/puzzle/shine/shine%02d.tga", 1, 12), 32, 32, 32},
        {paths_of("./gfx/hero/idle%02d.tga", 1, 24), 32, 64, 32},
        {{"./gfx/timer/hourglass.tga", "./gfx/timer/sand-top.tga", "./gfx/timer/sand-bottom.tga"}, 128, 256, 32},
        {{"./gfx/announcement/minus_one.pcx", "./gfx/announcement/minus_four.pcx"}, 128, 64, 24},
        {{"./gfx/announcement/2combo.pcx", "./gfx/announcement/3combo.pcx", "./gfx/announcement/4combo.pcx",
          "./gfx/announcement/5combo.pcx", "./gfx/announcement/2colours.pcx", "./gfx/announcement/2directions.pcx",
          "./gfx/announcement/square.pcx", "./gfx/announcement/fourormore.pcx"},
         180, 90, 24},
        {{"./gfx/round/ready.tga", "./gfx/round/go.tga"}, 384, 192, 32},
        {{"./gfx/round/win.tga"}, 512, 128, 32},
        {{"./gfx/round/loss.tga"}, 256, 128, 32},
        {{"./gfx/mainmenu/logo.tga"}, 360, 180, 32},
        {{"./gfx/mainmenu/highlight.pcx"}, 512, 48, 24},
        {{"./gfx/splash/splash.tga"}, 512, 512, 24},
        {{"./gfx/transition/wipe_in.pcx", "./gfx/transition/wipe_out.pcx"}, 512, 256, 24},
        {{"./gfx/mouse/cursor.tga"}, 32, 32, 32},
        {{"./gfx/mouse/shockring.pcx"}, 256, 256, 24},
        {paths_of("./gfx/particle/heart/%02d.tga", 1, 6), 64, 64, 32},
        {paths_of("./gfx/particle/spark/%02d.tga", 1, 6), 64, 64, 32},
        {{"./gfx/particle/confetti.tga"}, 32, 32, 32},
        {paths_of("./gfx/background/bgscroll%d.tga", 1, 6), 512, 512, 24},
        {{"./gfx/background/star.tga"}, 32, 32, 32},
    };
    for (const SizeCase& c : cases)
        for (const std::string& path : c.paths) {
            const Pic p = load(path);
            EXPECT_EQ(p.w, c.w) << path;
            EXPECT_EQ(p.h, c.h) << path;
            EXPECT_EQ(p.depth, c.depth) << path;
        }
}

// ---- gems ------------------------------------------------------------------------

TEST_F(AssetImages, GemsDifferInOutlineAndInGreyBrightness)
{
    std::array<Pic, 6> gems;
    for (int k = 0; k < 6; ++k) gems[k] = load(numbered("./gfx/puzzle/%02d.tga", k + 1));
    std::array<double, 6> grey{};
    for (int k = 0; k < 6; ++k) {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (gems[k].at(x, y).a > 128) { sum += gems[k].grey(x, y); ++n; }
        ASSERT_GT(n, 200) << "gem " << k + 1 << " is too small to see";
        grey[k] = sum / n;
    }
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b) {
            int both = 0, either = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const bool ia = gems[a].at(x, y).a > 128, ib = gems[b].at(x, y).a > 128;
                    both += ia && ib;
                    either += ia || ib;
                }
            EXPECT_LT(static_cast<double>(both) / either, 0.7) << "gems " << a + 1 << " and " << b + 1 << " share an outline";
            EXPECT_GT(std::fabs(grey[a] - grey[b]), 8.0) << "gems " << a + 1 << " and " << b + 1 << " look alike in grey (" << grey[a] << ", " << grey[b] << ")";
        }
}

// The hearts and sparks of number k glow in the colour of gem k.
TEST_F(AssetImages, ParticlesTakeTheColourOfTheirGem)
{
    auto mean_colour = [](const Pic& p, bool need_alpha) {
        std::array<double, 3> m{};
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const Px& c = p.at(x, y);
                if (need_alpha && c.a <= 128) continue;
                m[0] += c.r; m[1] += c.g; m[2] += c.b;
            }
        const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        for (double& v : m) v /= len;
        return m;
    };
    std::array<std::array<double, 3>, 6> gem;
    for (int k = 0; k < 6; ++k) gem[k] = mean_colour(load(numbered("./gfx/puzzle/%02d.tga", k + 1)), true);
    for (const char* fmt : {"./gfx/particle/heart/%02d.tga", "./gfx/particle/spark/%02d.tga"})
        for (int k = 0; k < 6; ++k) {
            const std::array<double, 3> c = mean_colour(load(numbered(fmt, k + 1)), false);
            int best = -1;
            double best_dot = -1;
            for (int j = 0; j < 6; ++j) {
                const double d = c[0] * gem[j][0] + c[1] * gem[j][1] + c[2] * gem[j][2];
                if (d > best_dot) { best_dot = d; best = j; }
            }
            EXPECT_EQ(best, k) << numbered(fmt, k + 1);
        }
}

// Frame 12 is shown first and frame 1 last: the glint travels from the upper left to
// the lower right in that order.
TEST_F(AssetImages, ShineGlintSweepsAcrossTheGem)
{
    double prev = -1e9;
    int shown = 0;
    for (int i = 12; i >= 1; --i) {
        const Pic p = load(numbered("./gfx/puzzle/shine/shine%02d.tga", i));
        double sum = 0, along = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                sum += p.at(x, y).a;
                along += p.at(x, y).a * (x + y);
            }
        if (sum < 255.0) continue;   // the glint may be out of sight at the ends
        ++shown;
        const double pos = along / sum;
        EXPECT_GT(pos, prev) << "shine frame " << i;
        prev = pos;
    }
    EXPECT_GE(shown, 8);
}

// ---- additive pictures -----------------------------------------------------------

TEST_F(AssetImages, AdditivePicturesHaveBlackCorners)
{
    std::vector<std::string> paths = {
        "./gfx/announcement/minus_one.pcx", "./gfx/announcement/minus_four.pcx", "./gfx/announcement/2colours.pcx",
        "./gfx/announcement/2directions.pcx", "./gfx/announcement/square.pcx", "./gfx/announcement/fourormore.pcx",
        "./gfx/particle/confetti.tga", "./gfx/background/star.tga", "./gfx/mouse/shockring.pcx",
        "./gfx/mainmenu/highlight.pcx"};
    for (const char* fmt : {"./gfx/announcement/%dcombo.pcx"})
        for (const std::string& p : paths_of(fmt, 2, 5)) paths.push_back(p);
    for (const char* fmt : {"./gfx/particle/heart/%02d.tga", "./gfx/particle/spark/%02d.tga"})
        for (const std::string& p : paths_of(fmt, 1, 6)) paths.push_back(p);
    for (const std::string& path : paths) {
        const Pic p = load(path);
        ASSERT_GT(p.w, 4) << path;
        double bright = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) bright = std::max(bright, p.grey(x, y));
        EXPECT_GT(bright, 150.0) << path << " has nothing bright to add";
        for (const auto& [cx, cy] : std::array<std::pair<int, int>, 4>{{{0, 0}, {p.w - 2, 0}, {0, p.h - 2}, {p.w - 2, p.h - 2}}})
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const Px& c = p.at(cx + dx, cy + dy);
                    EXPECT_LE(std::max({c.r, c.g, c.b}), 3) << path << " corner at " << cx + dx << "," << cy + dy;
                }
    }
}

// ---- font sheet ------------------------------------------------------------------

TEST_F(AssetImages, FontSheetIsAGridOfCentredGlyphs)
{
    const Pic p = load("./gfx/font/gamefont.tga");
    ASSERT_EQ(p.w % 16, 0);
    ASSERT_EQ(p.h % 8, 0);
    const int cw = p.w / 16, ch = p.h / 8;
    ASSERT_EQ(cw, ch) << "glyphs are drawn as squares";
    // Strokes are white and ringed by an opaque dark rim in the sheet's own alpha, so a text
    // reads over any ground in any tint (the tint multiplies the white and leaves black black).
    auto alpha_at = [&](int x, int y) { return (x < 0 || y < 0 || x >= p.w || y >= p.h) ? 0 : p.at(x, y).a; };
    for (int t = 0; t < 128; ++t) {
        const int code = t + 32, ox = (t % 16) * cw, oy = (t / 16) * ch;
        int ink = 0, x0 = cw, x1 = -1, edge = 0, strokes = 0, bare_strokes = 0, tinted = 0;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                const Px& c = p.at(ox + x, oy + y);
                if (c.a > 0 && (x == 0 || y == 0 || x == cw - 1 || y == ch - 1)) ++edge;
                if (c.a > 0 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 2) ++tinted;
                if (c.a > 96) { ++ink; x0 = std::min(x0, x); x1 = std::max(x1, x); }
                if (c.a < 128 || std::min({c.r, c.g, c.b}) < 200)
                    continue;
                ++strokes;
                // Nothing but stroke or nearly opaque rim within two texels of a stroke.
                int least = 255;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        if (dx * dx + dy * dy <= 4) least = std::min(least, alpha_at(ox + x + dx, oy + y + dy));
                if (least < 160) ++bare_strokes;
            }
        // No glyph may touch its cell's border, or it would bleed into its neighbour.
        EXPECT_EQ(edge, 0) << "code " << code;
        EXPECT_EQ(tinted, 0) << "glyphs are white strokes and black rims, code " << code;
        EXPECT_EQ(bare_strokes, 0) << "strokes not ringed by the rim, code " << code;
        if (code > 32 && code < 127) {
            EXPECT_GT(strokes, 0) << "code " << code << " has no white stroke";
        }
        if (code == 32 || code >= 127) {
            EXPECT_EQ(ink, 0) << "cell of code " << code << " must be empty";
            continue;
        }
        EXPECT_GT(ink, 0) << "code " << code << " has no glyph";
        EXPECT_NEAR((x0 + x1) * 0.5, (cw - 1) * 0.5, 1.5) << "code " << code << " is not centred";
    }
    // Capitals share one baseline and height, so a word sits level.
    auto rows_of = [&](int code) {
        const int t = code - 32, ox = (t % 16) * cw, oy = (t / 16) * ch;
        int top = ch, bottom = -1;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                if (p.at(ox + x, oy + y).a > 128) { top = std::min(top, y); bottom = std::max(bottom, y); }
        return std::make_pair(top, bottom);
    };
    const auto h = rows_of('H');
    for (int code : {'E', 'I', 'L', 'T', 'Z'}) EXPECT_EQ(rows_of(code), h) << static_cast<char>(code);
}

// ---- board pictures --------------------------------------------------------------

TEST_F(AssetImages, FrameIsOpaqueAroundAClearWindow)
{
    const Pic p = load("./gfx/puzzle/puzzle-border.tga");
    int clear_border = 0, solid_window = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const bool window = x >= 16 && x < 496 && y >= 16 && y < 496;
            const int a = p.at(x, y).a;
            if (window && a != 0) ++solid_window;
            if (!window && a != 255) ++clear_border;
        }
    EXPECT_EQ(solid_window, 0);
    EXPECT_EQ(clear_border, 0);
}

// Her picture is drawn 28 units above her cell: the feet must stand near the bottom.
TEST_F(AssetImages, PrincessStandsOnHerCellAndBreathes)
{
    const Pic first = load("./gfx/hero/idle01.tga");
    int frames_that_move = 0;
    for (int f = 1; f <= 24; ++f) {
        const Pic p = load(numbered("./gfx/hero/idle%02d.tga", f));
        int lowest = -1, highest = 64;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 32; ++x)
                if (p.at(x, y).a > 200) { lowest = std::max(lowest, y); highest = std::min(highest, y); }
        EXPECT_GE(lowest, 57) << "frame " << f;
        EXPECT_LE(lowest, 62) << "frame " << f;
        EXPECT_GE(highest, 4) << "frame " << f;
        int changed = 0;
        for (int i = 0; i < 32 * 64; ++i) changed += std::abs(p.px[i].a - first.px[i].a) > 32;
        frames_that_move += changed > 0;
    }
    EXPECT_GE(frames_that_move, 12);
}

// The clock lays both sands over the 128 x 256 box with the neck in its middle.
TEST_F(AssetImages, HourglassSandsMeetAtTheNeck)
{
    const Pic top = load("./gfx/timer/sand-top.tga");
    const Pic bottom = load("./gfx/timer/sand-bottom.tga");
    const Pic glass = load("./gfx/timer/hourglass.tga");
    auto width = [](const Pic& p, int y) {
        int n = 0;
        for (int x = 0; x < p.w; ++x) n += p.at(x, y).a > 128;
        return n;
    };
    EXPECT_GT(width(top, 80), 40);
    EXPECT_GT(width(top, 120), 0);
    EXPECT_LE(width(top, 127), 12) << "the upper sand narrows into the neck";
    EXPECT_LE(width(top, 180), 3) << "only a thin stream below the neck";
    EXPECT_GT(width(bottom, 200), 40);
    for (int y = 0; y < 128; ++y) EXPECT_EQ(width(bottom, y), 0) << "lower sand above the neck, row " << y;
    // The glass is clear enough to show the sand inside each bulb.
    EXPECT_LT(glass.at(64, 80).a, 160);
    EXPECT_LT(glass.at(64, 200).a, 160);
}

// ---- screen furniture ------------------------------------------------------------

// The black strips join the white left edge of the wipe-in and the white right edge of
// the wipe-out; the other edges are clear.
TEST_F(AssetImages, WipeMasksMeetTheBlackStripsWithoutASeam)
{
    const Pic in = load("./gfx/transition/wipe_in.pcx");
    const Pic out = load("./gfx/transition/wipe_out.pcx");
    for (int y = 0; y < in.h; ++y) {
        EXPECT_GE(in.grey(0, y), 254.0) << "wipe-in left edge, row " << y;
        EXPECT_LE(in.grey(in.w - 1, y), 1.0) << "wipe-in right edge, row " << y;
        EXPECT_GE(out.grey(out.w - 1, y), 254.0) << "wipe-out right edge, row " << y;
        EXPECT_LE(out.grey(0, y), 1.0) << "wipe-out left edge, row " << y;
    }
    // The soft border darkens steadily, never back and forth along a row.
    for (int y = 0; y < in.h; y += 7)
        for (int x = 1; x < in.w; ++x) EXPECT_LE(in.grey(x, y), in.grey(x - 1, y) + 1.0) << x << "," << y;
}

// The game puts the hot spot 4 units in from the top-left corner of the cursor.
TEST_F(AssetImages, CursorTipIsItsHotSpot)
{
    const Pic p = load("./gfx/mouse/cursor.tga");
    EXPECT_GT(p.at(4, 4).a, 160);
    EXPECT_GT(p.at(5, 6).a, 200);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (x < 3 || y < 3) {
                EXPECT_LT(p.at(x, y).a, 40) << "ink beyond the tip at " << x << "," << y;
            }
}

TEST_F(AssetImages, ContactSheetIsWritten)
{
    // Tests run in <build>/run; the sheet lies in the build folder above it.
    const char* build = std::getenv("PLUMQUIST_BUILD_DIR");
    const std::string path = std::string(build ? build : "..") + "/assets-contact.png";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    unsigned char sig[8] = {};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fseek(f, 0, SEEK_END);
    EXPECT_GT(std::ftell(f), 100000L);
    std::fclose(f);
    EXPECT_EQ(sig[1], 'P');
    EXPECT_EQ(sig[2], 'N');
    EXPECT_EQ(sig[3], 'G');
}

}  // namespace
