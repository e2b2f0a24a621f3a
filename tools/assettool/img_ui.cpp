// Lettered pictures and screen furniture: the font sheet, announcements, the round's
// banners, the menu's logo and highlight, the splash picture, the wipe masks and the
// mouse cursor.
#include "gen.h"
#include "img_canvas.h"
#include "img_files.h"
#include "img_lettering.h"

#include <algorithm>
#include <cstdio>

namespace img {

namespace {

constexpr float kPi = 3.14159265f;

// ---- font sheet ------------------------------------------------------------------

constexpr int kCell = 32;   // 16 x 8 cells of 32 pixels: a 512 x 256 sheet
// Every glyph carries its own dark rim, so a text reads over whatever lies under it (white
// star gems, a galaxy's core) in whatever tint the game prints it: the tint multiplies the
// white strokes and leaves the black rim black.
constexpr float kRim = 2.0f;       // sheet pixels of solid rim beyond the stroke's edge
constexpr float kRimSoft = 0.8f;   // then fading out over this many
// The face's size and baseline leave every glyph with its rim a clear pixel inside its cell
// (descenders and accents included), so nothing bleeds into the neighbouring cells.
constexpr float kGlyphPx = 22.5f, kGlyphMaxW = 22.5f, kBaseline = 22.4f;

// The rim's coverage in one cell: the glyph's coverage spread kRim pixels in every direction,
// with a soft outer edge.
std::vector<float> rim_of(const std::vector<float>& cov)
{
    const int reach = static_cast<int>(std::ceil(kRim + kRimSoft));
    std::vector<float> rim(cov.size(), 0.0f);
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            float a = 0;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= kCell || yy >= kCell) continue;
                    const float d = std::hypot(static_cast<float>(dx), static_cast<float>(dy));
                    const float fade = clamp01((kRim + kRimSoft - d) / kRimSoft);
                    a = std::max(a, cov[static_cast<size_t>(yy) * kCell + xx] * fade);
                }
            rim[static_cast<size_t>(y) * kCell + x] = a;
        }
    return rim;
}

void font_sheet(const std::string& out)
{
    Image sheet;
    sheet.w = 16 * kCell;
    sheet.h = 8 * kCell;
    sheet.px.assign(static_cast<size_t>(sheet.w) * sheet.h, Col{1, 1, 1, 0});
    std::vector<float> cov;
    // Codes 33..126 carry glyphs; the blank and DEL stay empty.
    for (int code = 33; code <= 126; ++code) {
        // The game advances about three quarters of a cell per letter: glyphs are drawn
        // a little wider than the face's own so the fixed spacing reads evenly.
        if (!glyph_cell(code, kCell, kGlyphPx, kGlyphMaxW, kBaseline, 1.22f, cov)) continue;
        const std::vector<float> rim = rim_of(cov);
        const int t = code - 32, cx = (t % 16) * kCell, cy = (t / 16) * kCell;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                const size_t i = static_cast<size_t>(y) * kCell + x;
                sheet.at(cx + x, cy + y) = over(Col{1, 1, 1, clamp01(cov[i] * 1.08f)}, Col{0, 0, 0, rim[i]});
            }
    }
    save_tga_rgba(out, "gfx/font/gamefont.tga", sheet);
}

// ---- lettering -------------------------------------------------------------------

struct Line {
    const char* text;
    float size, cy;
};

struct Letters {
    Mask fill, edge, glow, soft;
};

struct Style {
    Col top, bottom;     // fill gradient
    Col outline;
    Col glow;
    float glow_a;
    float y0, y1;        // span of the gradient
};

Letters make_letters(int w, int h, const std::vector<Line>& lines, float outline_r, float glow_r, float tracking = 0.02f)
{
    constexpr float k = 3;
    Letters l;
    l.fill = make_mask(w, h, k);
    for (const Line& ln : lines) {
        const Mask m = text_mask(w, h, k, ln.text, ln.size, w * 0.5f, ln.cy, w - 2 * (outline_r + glow_r * 0.6f), tracking);
        for (size_t i = 0; i < m.v.size(); ++i) l.fill.v[i] = std::max(l.fill.v[i], m.v[i]);
    }
    l.edge = grow(l.fill, outline_r);
    l.glow = blur(grow(l.fill, outline_r + 1), glow_r);
    l.soft = blur(l.fill, 1.4f);
    return l;
}

Col letter_pixel(const Letters& l, const Style& s, float x, float y)
{
    const float f = l.fill.at(x, y);
    const float e = l.edge.at(x, y);
    const float g = l.glow.at(x, y);
    // Bevel light from the blurred letters' slope: lit from the upper left.
    const float gx = l.soft.at(x + 0.7f, y) - l.soft.at(x - 0.7f, y);
    const float gy = l.soft.at(x, y + 0.7f) - l.soft.at(x, y - 0.7f);
    const float lit = clamp01((gx * 0.6f + gy * 0.8f) * 2.2f);
    const float dark = clamp01(-(gx * 0.6f + gy * 0.8f) * 2.2f);
    Col fill = mix(s.top, s.bottom, clamp01((y - s.y0) / (s.y1 - s.y0)));
    fill = mix(fill, Col{1, 1, 1, 1}, lit * 0.75f);
    fill = scale(fill, 1.0f - 0.35f * dark);
    // A glossy band across the upper part of the letters.
    const float gloss = smooth(0.0f, 0.15f, (y - s.y0) / (s.y1 - s.y0)) * (1 - smooth(0.35f, 0.5f, (y - s.y0) / (s.y1 - s.y0)));
    fill = mix(fill, Col{1, 1, 1, 1}, gloss * 0.25f);
    Col c = with_alpha(s.glow, clamp01(g * s.glow_a));
    c = over(with_alpha(s.outline, e * s.outline.a), c);
    c = over(with_alpha(fill, f), c);
    return c;
}

Image lettering(int w, int h, const std::vector<Line>& lines, const Style& st, float outline_r, float glow_r, int ss = 2)
{
    const Letters l = make_letters(w, h, lines, outline_r, glow_r);
    return render(w, h, ss, [&](float x, float y) { return letter_pixel(l, st, x, y); });
}

// Announcements are added to the scene: bright letters and a coloured halo on black.
void announcements(const std::string& out)
{
    const Style minus{hex(0xffe0b0), hex(0xff5a2a), hex(0xfff0d8), hex(0xff3010), 0.9f, 12, 52};
    save_pcx_rgb(out, "gfx/announcement/minus_one.pcx", lettering(128, 64, {{"-0.1s", 34, 32}}, minus, 1.2f, 6));
    const Style minus4{hex(0xffc8c8), hex(0xff1a3a), hex(0xffe0e0), hex(0xff0020), 1.0f, 12, 52};
    save_pcx_rgb(out, "gfx/announcement/minus_four.pcx", lettering(128, 64, {{"-0.4s", 38, 32}}, minus4, 1.4f, 7));

    struct Combo { const char* big; uint32_t top, bottom, glow; };
    const Combo combos[4] = {
        {"x2", 0xd8fbff, 0x38c8ff, 0x0090ff}, {"x3", 0xe2ffd0, 0x48e060, 0x10c020},
        {"x4", 0xfff6c8, 0xffb820, 0xff8000}, {"x5", 0xffd8ff, 0xff40d0, 0xc000ff},
    };
    char rel[64];
    for (int n = 2; n <= 5; ++n) {
        const Combo& cb = combos[n - 2];
        const Style st{hex(cb.top), hex(cb.bottom), hex(0xffffff, 0.85f), hex(cb.glow), 0.85f, 10, 82};
        std::snprintf(rel, sizeof rel, "gfx/announcement/%dcombo.pcx", n);
        save_pcx_rgb(out, rel, lettering(180, 90, {{"COMBO", 24, 27}, {cb.big, 44, 62}}, st, 1.3f, 6));
    }
    struct Special { const char* file; const char* a; const char* b; uint32_t top, bottom, glow; };
    const Special specials[4] = {
        {"2colours", "TWO", "COLOURS!", 0xfff0ff, 0xff70c0, 0xff2090},
        {"2directions", "TWO", "DIRECTIONS!", 0xf0fff0, 0x70ffb0, 0x00d070},
        {"square", "PERFECT", "SQUARE!", 0xfffff0, 0xffd850, 0xff9000},
        {"fourormore", "FOUR", "OR MORE!", 0xf0f8ff, 0x80b0ff, 0x3060ff},
    };
    for (const Special& sp : specials) {
        const Style st{hex(sp.top), hex(sp.bottom), hex(0xffffff, 0.85f), hex(sp.glow), 0.85f, 12, 80};
        std::snprintf(rel, sizeof rel, "gfx/announcement/%s.pcx", sp.file);
        save_pcx_rgb(out, rel, lettering(180, 90, {{sp.a, 22, 26}, {sp.b, 30, 60}}, st, 1.3f, 6));
    }
}

// A ribbon plate behind a banner's lettering, so it reads over a busy board: a dark
// translucent band with rounded ends and a gilded rim.
Col plate_pixel(float w, float h, const Col& top, const Col& bottom, float x, float y)
{
    const float d = sd_box(x, y, w * 0.5f, h * 0.5f, w * 0.5f - 3, h * 0.36f, h * 0.2f);
    if (d > 3) return Col{};
    const float t = clamp01((y - h * 0.14f) / (h * 0.72f));
    Col c = with_alpha(mix(top, bottom, t), 0.78f * clamp01(0.5f - d / 0.8f));
    // A sheen along the top of the band.
    c = mix(c, with_alpha(Col{1, 1, 1, 1}, c.a), 0.18f * (1 - smooth(0.0f, 0.35f, t)));
    const float rim = std::fabs(d + 2.0f) - 1.1f;
    const Col gold = mix(hex(0xfff0b0), hex(0xb07818), t);
    return over(with_alpha(gold, clamp01(0.5f - rim / 0.7f)), c);
}

Image banner(int w, int h, const std::vector<Line>& lines, const Style& st, float outline_r, float glow_r,
             const Col& plate_top, const Col& plate_bottom)
{
    const Letters l = make_letters(w, h, lines, outline_r, glow_r);
    return render(w, h, 2, [&](float x, float y) {
        return over(letter_pixel(l, st, x, y), plate_pixel(static_cast<float>(w), static_cast<float>(h), plate_top, plate_bottom, x, y));
    });
}

// Round banners are alpha blended over the board: dark outline, soft shadowy glow.
void round_banners(const std::string& out)
{
    const Style ready{hex(0xfff6c0), hex(0xf0a020), hex(0x3a1040), hex(0x000000), 0.6f, 40, 120};
    save_tga_rgba(out, "gfx/round/ready.tga", lettering(384, 192, {{"READY?", 84, 80}}, ready, 4.0f, 8));
    const Style go{hex(0xeaffd0), hex(0x30c040), hex(0x10301a), hex(0x000000), 0.6f, 30, 160};
    save_tga_rgba(out, "gfx/round/go.tga", lettering(384, 192, {{"GO!", 130, 96}}, go, 5.0f, 9));
    const Style win{hex(0xfffbe0), hex(0xffb020), hex(0x402008), hex(0x000000), 0.5f, 34, 94};
    save_tga_rgba(out, "gfx/round/win.tga",
                  banner(512, 128, {{"LEVEL CLEAR!", 58, 64}}, win, 3.5f, 6, hex(0x5a2a78), hex(0x240c38)));
    const Style loss{hex(0xf0f0ff), hex(0x8890f0), hex(0x100820), hex(0x000000), 0.5f, 36, 92};
    save_tga_rgba(out, "gfx/round/loss.tga",
                  banner(256, 128, {{"TIME UP!", 44, 64}}, loss, 3.0f, 6, hex(0x2a3068), hex(0x0c1030)));
}

// ---- menu ------------------------------------------------------------------------

void menu(const std::string& out)
{
    const Letters l = make_letters(360, 180, {{"Plumquist", 78, 74}}, 3.5f, 8, 0.0f);
    const Style st{hex(0xf4d0ff), hex(0x9030c0), hex(0xffd870), hex(0x000000), 0.55f, 40, 108};
    Image logo = render(360, 180, 2, [&](float x, float y) {
        Col c = letter_pixel(l, st, x, y);
        // A row of the six gems under the title.
        const float gx = x - 180 + 2.5f * 34.0f, gy = y - 140;
        const int k = static_cast<int>(std::floor((gx + 17) / 34.0f));
        if (k >= 0 && k < 6 && std::fabs(gy) < 16) {
            const float u = gx - k * 34.0f + 16, v = gy + 16;
            c = over(gem_pixel(k, u, v), c);
        }
        // Two gold flourishes either side of the gems.
        const float fl = std::min(sd_segment(x, y, 40, 140, 72, 140), sd_segment(x, y, 288, 140, 320, 140)) - 1.2f;
        c = over(Col{1.0f, 0.85f, 0.45f, 0.9f * clamp01(0.5f - fl / 0.8f) * smooth(36, 60, std::min(x, 360 - x))}, c);
        return c;
    });
    save_tga_rgba(out, "gfx/mainmenu/logo.tga", logo);

    // The highlight bar is added to the screen: a soft glowing band on black.
    save_pcx_rgb(out, "gfx/mainmenu/highlight.pcx", render(512, 48, 2, [](float x, float y) {
        const float dy = (y - 24) / 24.0f;
        const float ends = smooth(0.0f, 0.16f, x / 512.0f) * smooth(0.0f, 0.16f, 1 - x / 512.0f);
        const float body = std::exp(-dy * dy * 3.0f) * 0.5f + std::exp(-dy * dy * 40.0f) * 0.35f;
        // Fine rails above and below the text, fading toward the ends.
        const float rails = std::exp(-std::pow((std::fabs(dy) - 0.82f) / 0.05f, 2.0f)) * 0.8f;
        const float ripple = 0.92f + 0.08f * std::sin(x * 0.05f);
        const float v = clamp01((body + rails * smooth(0.05f, 0.3f, std::min(x, 512 - x) / 512.0f)) * ends * ripple);
        return Col{v, v, v * 0.98f, 1};
    }));
}

// ---- splash ----------------------------------------------------------------------

Col splash_pixel(const Letters& title, const Letters& sub, float x, float y)
{
    // Night sky fading to black at the picture's edges, so it sits on the black screen.
    const float r = std::hypot(x - 256, y - 236) / 256.0f;
    Col c = mix(hex(0x2a1448), hex(0x000000), smooth(0.1f, 1.0f, r));
    const float neb = fbm(x * 0.012f, y * 0.012f, 77, 5);
    c = mix(c, hex(0x6a2a88), clamp01((neb - 0.45f) * 1.6f) * (1 - smooth(0.3f, 0.95f, r)) * 0.6f);
    // Sparse stars.
    const int cx = static_cast<int>(x / 16), cy = static_cast<int>(y / 16);
    const float sx = cx * 16 + 16 * hash2(cx, cy, 1), sy = cy * 16 + 16 * hash2(cx, cy, 2);
    const float sb = hash2(cx, cy, 3);
    if (sb > 0.7f) {
        const float d = std::hypot(x - sx, y - sy);
        c = add(c, Col{1, 1, 1, clamp01((sb - 0.7f) * 3.3f * std::exp(-d * d / 0.8f)) * (1 - smooth(0.6f, 1.0f, r))});
    }
    // The great plum gem, with a halo behind it.
    const float gr = std::hypot(x - 256, y - 200);
    c = add(c, Col{0.8f, 0.45f, 1.0f, clamp01(0.55f * std::exp(-gr * gr / 9000.0f))});
    const float u = (x - 256) / 6.0f + 16, v = (y - 200) / 6.0f + 16;
    static const Col plum = hex(0xa040e0);
    if (u > -2 && u < 34 && v > -2 && v < 34) c = over(gem_pixel(0, u, v, &plum), c);
    const Style st{hex(0xfff2c8), hex(0xe0a030), hex(0x2a0c30), hex(0x000000), 0.6f, 360, 408};
    c = over(letter_pixel(title, st, x, y), c);
    const Style st2{hex(0xd8c8f0), hex(0xa890d0), hex(0x000000, 0.0f), hex(0x000000), 0.0f, 440, 460};
    c = over(letter_pixel(sub, st2, x, y), c);
    return c;
}

void splash(const std::string& out)
{
    const Letters title = make_letters(512, 512, {{"PLUMQUIST", 62, 384}}, 3.0f, 6);
    const Letters sub = make_letters(512, 512, {{"a puzzle of gems and time", 20, 448}}, 0.5f, 2);
    Image im = render(512, 512, 2, [&](float x, float y) { return splash_pixel(title, sub, x, y); });
    save_tga_rgb(out, "gfx/splash/splash.tga", im);
}

// ---- wipes -----------------------------------------------------------------------

// The wipe-in mask is white (screen black) along its left edge and clear on the right;
// the soft border between them waves a little so the sweep looks like a curtain.
float wipe_value(float u, float v)
{
    const float edge = 0.24f + 0.035f * std::sin(v * 9.0f) + 0.02f * std::sin(v * 23.0f + 1.0f);
    return 1.0f - smooth(edge - 0.13f, edge + 0.13f, u);
}

void wipes(const std::string& out)
{
    save_pcx_rgb(out, "gfx/transition/wipe_in.pcx", render(512, 256, 2, [](float x, float y) {
        const float v = wipe_value(x / 512.0f, y / 256.0f);
        return Col{v, v, v, 1};
    }));
    save_pcx_rgb(out, "gfx/transition/wipe_out.pcx", render(512, 256, 2, [](float x, float y) {
        const float v = wipe_value(1.0f - x / 512.0f, y / 256.0f);
        return Col{v, v, v, 1};
    }));
}

// ---- mouse -----------------------------------------------------------------------

// Arrow pointer whose tip, the hot spot, is at (4, 4).
Col cursor_pixel(float x, float y)
{
    static const float arrow[] = {4, 4, 4, 25.5f, 9.6f, 20.6f, 13.6f, 29.0f, 17.4f, 27.3f, 13.5f, 19.0f, 20.6f, 19.0f};
    const float d = sd_poly(x, y, arrow, 7);
    const float ds = sd_poly(x - 1.6f, y - 2.0f, arrow, 7);
    Col c{0, 0, 0, 0.4f * clamp01(0.5f - ds / 2.0f)};
    const Col outline = hex(0x2a0838);
    c = over(with_alpha(outline, clamp01(0.5f - (d - 1.1f) / 0.6f)), c);
    Col fill = mix(hex(0xffffff), hex(0xd8b8ff), clamp01((x + y - 8) / 30.0f));
    fill = mix(fill, hex(0xffffff), clamp01(0.8f - (-d) / 1.6f) * 0.6f);
    c = over(with_alpha(fill, clamp01(0.5f - (d + 0.2f) / 0.6f)), c);
    return c;
}

void mouse(const std::string& out)
{
    save_tga_rgba(out, "gfx/mouse/cursor.tga", render(32, 32, 4, cursor_pixel));
    // Shock ring, added to the screen: a bright rim with a haze inside it.
    save_pcx_rgb(out, "gfx/mouse/shockring.pcx", render(256, 256, 2, [](float x, float y) {
        const float r = std::hypot(x - 128, y - 128) / 128.0f;
        const float rim = std::exp(-std::pow((r - 0.86f) / 0.035f, 2.0f));
        const float haze = std::exp(-std::pow((r - 0.8f) / 0.12f, 2.0f)) * 0.35f * (r < 0.86f ? 1.0f : 0.4f);
        const float v = clamp01(rim + haze) * (1 - smooth(0.96f, 1.0f, r));
        return Col{v * 0.85f, v * 0.95f, v, 1};
    }));
}

}  // namespace

void ui_images(const std::string& out)
{
    font_sheet(out);
    announcements(out);
    round_banners(out);
    menu(out);
    splash(out);
    wipes(out);
    mouse(out);
}

}  // namespace img
