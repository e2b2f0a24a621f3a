// The board's pictures: gems and their shine, wall, exit door and sign, frame,
// backdrop, reticle and the princess's idle loop.
#include "gen.h"
#include "img_canvas.h"
#include "img_files.h"
#include "img_lettering.h"

#include <algorithm>
#include <cstdio>

namespace img {

// Gem colours 1 to 6; the hearts and sparks of the same number take them too. Their
// brightness climbs from blue to white so the gems also differ in grey.
const Col kGemColours[6] = {
    {0.95f, 0.14f, 0.20f, 1}, {0.20f, 0.88f, 0.36f, 1}, {0.10f, 0.30f, 1.00f, 1},
    {1.00f, 0.84f, 0.16f, 1}, {0.68f, 0.30f, 0.98f, 1}, {0.84f, 0.97f, 1.00f, 1},
};

namespace {

constexpr float kPi = 3.14159265f;

// Six outlines (oval, square, triangle, diamond, crescent, star) so colour is never
// the only clue: the tests hold their masks pairwise apart.
float gem_sd(int kind, float x, float y)
{
    static std::vector<float> tri, dia, star;
    if (tri.empty()) {
        tri = {16, 5.2f, 27.6f, 26.2f, 4.4f, 26.2f};
        dia = {16, 1.5f, 25.2f, 16, 16, 30.5f, 6.8f, 16};
        star_poly(16, 17, 15.2f, 6.9f, 5, -kPi / 2, star);
    }
    switch (kind) {
    case 0: return sd_ellipse(x, y, 16, 16, 13.6f, 10.8f);
    case 1: return sd_box(x, y, 16, 16, 13.2f, 13.2f, 3.2f);
    case 2: return sd_poly(x, y, tri.data(), 3) - 2.2f;
    case 3: return sd_poly(x, y, dia.data(), 4) - 0.6f;
    case 4: return std::max(sd_circle(x, y, 15.0f, 17.0f, 13.6f), -sd_circle(x, y, 23.5f, 8.5f, 10.8f));
    default: return sd_poly(x, y, star.data(), 10) - 0.7f;
    }
}

struct V3 {
    float x, y, z;
};
V3 norm3(V3 v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return V3{v.x / l, v.y / l, v.z / l};
}
float dot3(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

const V3 kLight = norm3(V3{-0.55f, -0.7f, 0.75f});
const V3 kHalf = norm3(V3{kLight.x, kLight.y, kLight.z + 1.0f});

}  // namespace

Col gem_pixel(int kind, float x, float y, const Col* tint)
{
    const float d = gem_sd(kind, x, y);
    const float ds = gem_sd(kind, x - 1.0f, y - 1.6f);
    const Col shadow{0, 0, 0, 0.38f * clamp01(0.5f - ds / 2.2f)};
    if (d > 0.6f) return shadow;

    constexpr float e = 0.3f;
    float gx = gem_sd(kind, x + e, y) - gem_sd(kind, x - e, y);
    float gy = gem_sd(kind, x, y + e) - gem_sd(kind, x, y - e);
    float gl = std::hypot(gx, gy);
    if (gl < 1e-5f) { gx = 0; gy = -1; } else { gx /= gl; gy /= gl; }
    if (kind == 0) {   // the round gem is a brilliant cut: its crown is twelve flat facets
        const float a = std::atan2(gy, gx);
        const float q = std::round(a / (kPi / 6)) * (kPi / 6);
        gx = std::cos(q); gy = std::sin(q);
    }
    const float inside = -d;
    const float bevel = kind == 5 ? 2.6f : 3.6f;
    V3 n{0, 0, 1};
    bool table = false;
    if (kind == 4) {
        // The crescent is a smooth moonstone: one rounded ridge, no facets.
        const float tilt = 1.6f * std::pow(clamp01(1.0f - inside / 5.0f), 1.5f);
        n = norm3(V3{gx * tilt, gy * tilt, 1.0f});
    } else if (inside < bevel) n = norm3(V3{gx * 0.85f, gy * 0.85f, 0.55f});
    else if (inside < bevel * 2.0f) n = norm3(V3{gx * 0.38f, gy * 0.38f, 0.92f});
    else table = true;

    const Col base = tint ? *tint : kGemColours[kind];
    const float diff = std::max(0.0f, dot3(n, kLight));
    const float specular = std::pow(std::max(0.0f, dot3(n, kHalf)), 28.0f);
    float lum = 0.32f + 0.9f * diff;
    if (table) {
        // The flat top glows from within, brighter toward the light.
        const float t = clamp01(((x - 9) + (y - 9)) / 22.0f);
        lum = mixf(1.18f, 0.72f, t);
    }
    Col c = scale(base, lum);
    c = mix(c, Col{1, 1, 1, 1}, clamp01(specular * 0.95f));
    // A small bright glint near the upper left of the table, as on a polished stone.
    const float glint = std::exp(-(std::pow(x - 12.0f, 2.0f) + std::pow(y - 11.5f, 2.0f)) / 3.0f);
    c = mix(c, Col{1, 1, 1, 1}, clamp01(glint * 0.75f));
    // Dark rim so each gem reads against its neighbours.
    c = mix(c, scale(base, 0.22f), smooth(-1.1f, 0.0f, d));
    c.r = clamp01(c.r); c.g = clamp01(c.g); c.b = clamp01(c.b);
    c.a = clamp01(0.5f - d / 0.7f);
    return over(c, shadow);
}

namespace {

void gems(const std::string& out)
{
    char rel[64];
    for (int k = 0; k < 6; ++k) {
        std::snprintf(rel, sizeof rel, "gfx/puzzle/%02d.tga", k + 1);
        save_tga_rgba(out, rel, render(32, 32, 4, [k](float x, float y) { return gem_pixel(k, x, y); }));
    }
}

// A glint crossing the gem: a soft diagonal band and a four-pointed twinkle at its
// brightest. t runs 0..1 over the sweep.
Col shine_pixel(float t, float x, float y)
{
    const float env = std::sin(kPi * (0.1f + 0.8f * t));
    const float s = (x + y) - (19.0f + t * 28.0f);
    const float disc = clamp01((9.5f - std::hypot(x - 15, y - 18)) / 3.5f);
    float band = std::exp(-(s * s) / 12.0f) * disc * 0.7f * env;
    const float tw = std::max(0.0f, std::sin(kPi * (t - 0.25f) / 0.55f));
    const float px = 5.0f + t * 20.0f, py = 7.0f + t * 22.0f;
    const float dx = x - px, dy = y - py;
    const float size = 1.0f + 7.5f * tw;
    const float ray = std::max(0.0f, 1 - std::fabs(dx) / size) * std::exp(-dy * dy / 0.5f) +
                      std::max(0.0f, 1 - std::fabs(dy) / size) * std::exp(-dx * dx / 0.5f);
    const float core = std::exp(-(dx * dx + dy * dy) / (1.0f + 2.0f * tw)) * tw;
    band = std::max(band, clamp01((ray * 0.9f + core) * tw));
    return Col{1.0f, 1.0f, 0.96f, clamp01(band)};
}

void shine(const std::string& out)
{
    char rel[64];
    for (int i = 1; i <= 12; ++i) {
        // The game shows frame 12 first and frame 1 last.
        const float t = (12 - i) / 11.0f;
        std::snprintf(rel, sizeof rel, "gfx/puzzle/shine/shine%02d.tga", i);
        save_tga_rgba(out, rel, render(32, 32, 4, [t](float x, float y) { return shine_pixel(t, x, y); }));
    }
}

// Dressed stone in two courses (one long block over two short ones), so neighbouring
// walls join into a bonded wall; the game darkens the corners inside wall masses.
Col wall_pixel(float x, float y)
{
    const bool upper = y < 16;
    const float bx0 = upper ? 0.0f : (x < 16 ? 0.0f : 16.0f);
    const float bw = upper ? 32.0f : 16.0f, by0 = upper ? 0.0f : 16.0f;
    const float lx = x - bx0, ly = y - by0;
    const float edge = std::min(std::min(lx, ly), std::min(bw - lx, 16 - ly));
    const int id = static_cast<int>(bx0) + (upper ? 0 : 7);
    const float grain = fbm(x * 0.3f, y * 0.3f, 11 + id, 4);
    const float speck = hash2(static_cast<int>(x * 2), static_cast<int>(y * 2), 5);
    Col stone = mix(hex(0x4c5574), hex(0x74809f), grain);
    stone = scale(stone, (0.86f + 0.22f * hash2(id, 1, 9)) * (0.93f + 0.14f * speck));
    // Chamfered edges: lit from the upper left, shaded on the lower right.
    if (edge < 2.6f) {
        const bool lit = (lx < ly * bw / 16) ? (lx < bw - ly * bw / 16) : (ly < 16 - lx * 16 / bw);
        const float k = 1.0f - edge / 2.6f;
        stone = lit ? mix(stone, hex(0xc4cde6), 0.65f * k) : mix(stone, hex(0x181b2b), 0.7f * k);
    }
    stone = mix(stone, hex(0x101118), smooth(0.8f, 0.0f, edge) * 0.9f);
    return with_alpha(stone, 1);
}

// Arched wooden door in a stone surround, warm light under it.
Col door_pixel(float x, float y)
{
    Col c = wall_pixel(x, y);
    c = scale(mix(c, hex(0x7a6a58), 0.35f), 1.0f);
    const float arch = std::min(sd_box(x, y, 16, 21, 10.5f, 10, 0), sd_circle(x, y, 16, 12, 10.5f));
    const float inner = std::min(sd_box(x, y, 16, 22, 8, 9, 0), sd_circle(x, y, 16, 13, 8));
    // Stone voussoirs around the arch.
    if (arch < 0) {
        const float a = std::atan2(y - 12, x - 16);
        const float block = std::fabs(std::sin(a * 4.0f));
        c = mix(hex(0x9c8f7e), hex(0xc9bca6), clamp01((y < 12 ? block : 0.5f) + 0.2f * value_noise(x, y, 7)));
        c = scale(c, 1.0f - 0.3f * clamp01((x - 16) / 10.0f));
    }
    if (inner < 0) {
        const float plank = std::fmod(x - 8, 4.0f);
        Col wood = mix(hex(0x5a3418), hex(0x8a5228), fbm(x * 0.3f, y * 0.05f, 21, 3));
        wood = scale(wood, (plank < 0.6f) ? 0.55f : (1.0f - 0.25f * (plank / 4.0f)));
        // Iron bands and studs.
        if (std::fabs(y - 16.5f) < 1.0f || std::fabs(y - 26.5f) < 1.0f) wood = mix(hex(0x30323a), hex(0x6b6f7d), y < 17 || (y > 26 && y < 26.5f) ? 0.8f : 0.3f);
        const float knob = sd_circle(x, y, 20.5f, 21.5f, 1.3f);
        if (knob < 0) wood = mix(hex(0xffe08a), hex(0xa0701c), clamp01((x - 19.8f + y - 20.8f) / 2.5f));
        // Shadow inside the arch top.
        wood = scale(wood, 0.6f + 0.4f * clamp01((y - 5) / 10.0f));
        c = wood;
        const float light = std::exp(-std::pow(y - 31.0f, 2.0f) / 2.0f) * clamp01(8 - std::fabs(x - 16));
        c = mix(c, hex(0xffd27a), clamp01(light * 0.8f));
    }
    // Threshold step.
    if (y > 30.5f && std::fabs(x - 16) < 11) c = hex(0x3a3530);
    return with_alpha(c, 1);
}

Col sign_pixel(const Mask& text, const Mask& glow, float x, float y)
{
    // A chevron under the word points down at the door.
    const float chevron = std::min(sd_segment(x, y, 52, 46, 64, 56), sd_segment(x, y, 64, 56, 76, 46)) - 2.6f;
    const float cv = clamp01(0.5f - chevron / 0.8f);
    const float cg = clamp01(1.0f - (chevron + 2.6f) / 7.0f);
    const float fill = std::max(text.at(x, y), cv);
    const float halo = std::max(glow.at(x, y), cg * 0.6f);
    Col c{1.0f, 0.97f, 0.88f, fill};
    const float shade = mixf(1.0f, 0.78f, clamp01((y - 10) / 40.0f));
    c = scale(c, shade);
    const Col under{0.95f, 0.9f, 0.75f, clamp01(halo * 0.55f)};
    return over(c, under);
}

void door_and_sign(const std::string& out)
{
    save_tga_rgb(out, "gfx/puzzle/wall.tga", render(32, 32, 4, wall_pixel));
    save_tga_rgb(out, "gfx/puzzle/exit-door.tga", render(32, 32, 4, door_pixel));
    const Mask text = text_mask(128, 64, 3, "EXIT", 30, 64, 24, 110, 0.06f);
    const Mask glow = blur(grow(text, 2.0f), 4.0f);
    save_tga_rgba(out, "gfx/puzzle/exit-sign.tga",
                  render(128, 64, 2, [&](float x, float y) { return sign_pixel(text, glow, x, y); }));
}

// Gilded frame with a plum enamel band and jewelled corners; its window is clear.
Col border_pixel(float x, float y)
{
    if (x >= 16 && x <= 496 && y >= 16 && y <= 496) return Col{};
    const float dl = x, dr = 512 - x, dt = y, db = 512 - y;
    float t = std::min(std::min(dl, dr), std::min(dt, db));
    // Which way the surface tilts: toward the light on the top and left sides.
    float side = 0;   // +1 faces the light
    if (t == dl || t == dt) side = 1; else side = -1;
    float slope = 0;  // derivative of the profile across the band
    Col metal = hex(0xd9a94a);
    if (t < 3.5f) slope = 1.0f - t / 3.5f;                 // outer roll
    else if (t < 5.0f) { slope = -0.6f; metal = hex(0x8a6420); }
    else if (t < 11.0f) {                                 // enamel band
        const float along = (t == dl || t == dr) ? y : x;
        const float wave = 0.5f + 0.5f * std::sin(along * 0.25f);
        metal = mix(hex(0x4a1850), hex(0x7a2c86), wave * 0.6f + 0.2f * fbm(x * 0.2f, y * 0.2f, 4, 3));
        slope = 0;
        const float diamond = std::fabs(std::fmod(along + 1000.0f, 32.0f) - 16.0f) + std::fabs(t - 8.0f) * 2.2f;
        if (diamond < 3.2f) metal = mix(hex(0xffe6a0), hex(0xc88d2a), diamond / 3.2f);
    } else if (t < 13.0f) { slope = 0.5f; }
    else slope = -1.0f + (t - 13.0f) / 3.0f * 0.3f;        // inner step down to the window
    const float light = 0.78f + 0.45f * slope * side;
    Col c = scale(metal, light);
    const float sheen = std::pow(clamp01(1 - std::fabs(t - 1.6f) / 1.4f), 2.0f) * (side > 0 ? 0.6f : 0.15f);
    c = mix(c, hex(0xfff4d0), sheen);
    // Corner jewels.
    const float cx = x < 256 ? 8.0f : 504.0f, cy = y < 256 ? 8.0f : 504.0f;
    const float jd = sd_circle(x, y, cx, cy, 7.2f);
    if (jd < 1.2f) {
        const float u = (x - cx) * 32.0f / 15.0f + 16.0f, v = (y - cy) * 32.0f / 15.0f + 16.0f;
        const Col ring = scale(hex(0xe8b85a), 0.7f + 0.3f * clamp01(-jd));
        c = mix(c, ring, clamp01(0.5f - (jd - 0.8f) / 0.7f));
        const Col gem = gem_pixel(0, u, v);
        if (jd < 0) c = over(Col{gem.r, gem.g, gem.b, gem.a}, c);
    }
    c.r = clamp01(c.r); c.g = clamp01(c.g); c.b = clamp01(c.b);
    return with_alpha(c, 1);
}

// Dark, slightly see-through board with a faint chequer of the 15 x 15 cells.
Col back_pixel(float x, float y)
{
    const float u = (x - 16) / 32.0f, v = (y - 16) / 32.0f;
    const int cu = static_cast<int>(std::floor(u)), cv = static_cast<int>(std::floor(v));
    const bool odd = ((cu + cv) & 1) != 0;
    Col c = odd ? hex(0x1b1430) : hex(0x231a3d);
    // Each cell is a shallow tray: slightly lit top-left inner edge.
    const float fu = u - cu, fv = v - cv;
    const float tray = smooth(0.12f, 0.0f, std::min(fu, fv)) * 0.35f - smooth(0.88f, 1.0f, std::max(fu, fv)) * 0.25f;
    c = scale(c, 1.0f + tray);
    const float r = std::hypot(x - 256, y - 256) / 360.0f;
    c = scale(c, 1.15f - 0.45f * r * r);
    c = mix(c, hex(0x3a2a60), 0.15f * fbm(x * 0.02f, y * 0.02f, 8, 4));
    return with_alpha(c, 0.9f);
}

// Four corner brackets and a fine outline around the 2 x 2 block; the game tints it.
Col reticle_pixel(float x, float y)
{
    constexpr float kS = 128.0f / 67.0f;                 // image pixels per unit
    const float edge_in = 1.5f * kS;                      // where the block starts
    const float m = edge_in + 1.2f;
    const float lo = m, hi = 128 - m;
    const float dx = std::min(x - lo, hi - x), dy = std::min(y - lo, hi - y);
    const float box = sd_box(x, y, 64, 64, 64 - m, 64 - m, 8);
    const float line = std::fabs(box) - 1.1f;
    const float arm = 26.0f;
    const float corner = std::fabs(box) - 3.2f;
    const bool near_corner = (dx < arm && dy < arm);
    float a = clamp01(0.5f - line / 0.8f) * 0.55f;
    if (near_corner) a = std::max(a, clamp01(0.5f - corner / 0.8f));
    const float glow = std::exp(-std::pow(std::fabs(box), 2.0f) / 18.0f) * (near_corner ? 0.55f : 0.25f);
    a = std::max(a, glow);
    // A soft inner veil so the block reads as one piece.
    if (box < 0) a = std::max(a, 0.08f);
    return Col{1, 1, 1, clamp01(a)};
}

// ---- the princess -------------------------------------------------------------

struct Pose {
    float breath;   // -1..1
    float blink;    // 0 open .. 1 shut
    float sway;     // hair and dress sway, pixels
};

Col layer(Col under, Col top, float d, float aa = 0.45f)
{
    top.a *= clamp01(0.5f - d / aa);
    return over(top, under);
}

Col princess_pixel(const Pose& p, float x, float y)
{
    const float lift = -0.6f * p.breath;   // chest and head rise as she breathes in
    Col c{};
    // Ground shadow.
    c = layer(c, Col{0, 0, 0, 0.35f}, sd_ellipse(x, y, 16, 60.5f, 8.5f, 1.8f), 1.5f);
    // Hair behind: long golden locks to below the shoulders.
    const float hy = 25 + lift;
    const float hair_back = std::min(sd_circle(x, y, 16, hy, 9.2f),
                                     sd_box(x + p.sway * (y - 30) / 12.0f, y, 16, hy + 8.5f, 8.8f - (y - hy) * 0.05f, 8.5f, 3.5f));
    const Col hair = mix(hex(0xf8c858), hex(0xb87418), clamp01((x - 10) / 14.0f + (y - 18) / 40.0f));
    c = layer(c, hair, hair_back);
    // Shoes.
    c = layer(c, hex(0xb0306a), std::min(sd_ellipse(x, y, 13, 59.6f, 2.4f, 1.3f), sd_ellipse(x, y, 19, 59.6f, 2.4f, 1.3f)));
    // Bell dress: narrow at the waist, flared to the hem, with a soft fold pattern.
    {
        const float top = 37.5f + lift * 0.5f, hem = 58.2f;
        const float t = clamp01((y - top) / (hem - top));
        const float half = mixf(4.5f, 11.0f + 0.25f * p.breath, std::pow(t, 0.8f));
        const float sway = p.sway * t * t * 0.6f;
        const float wave = 0.7f * std::sin((x - 16) * 0.9f);
        const float d = std::max(std::fabs(x - 16 - sway) - half, std::max(top - y, y - hem - wave * 0.5f));
        const float folds = 0.5f + 0.5f * std::cos((x - 16 - sway) * 1.1f / (0.35f + t));
        const float cyl = std::fabs(x - 14.5f - sway) / (half + 0.5f);
        Col dress = mix(hex(0xff8ac4), hex(0xd0407e), clamp01(cyl * 0.85f + (1 - folds) * 0.25f * t));
        dress = mix(dress, hex(0xffd0e8), clamp01((1 - cyl) * 0.35f * (1 - t)));
        // Lace hem.
        const float lace = hem - 2.2f + wave * 0.5f;
        if (y > lace) dress = mix(hex(0xfff4fa), hex(0xf0b8d8), clamp01(cyl));
        c = layer(c, dress, d);
    }
    // Arms with little hands, resting at her sides.
    const Col skin = hex(0xffdcc4);
    const float sy = 37.5f + lift;
    const float arms = std::min(sd_segment(x, y, 11.8f, sy, 10.4f, 45.5f + lift * 0.5f),
                                sd_segment(x, y, 20.2f, sy, 21.6f, 45.5f + lift * 0.5f)) - 1.45f;
    c = layer(c, mix(skin, hex(0xe8a888), clamp01(std::fabs(x - 16) / 7.0f - 0.5f)), arms);
    // Puffed sleeves.
    const float sleeves = std::min(sd_circle(x, y, 11.6f, sy + 0.8f, 2.3f), sd_circle(x, y, 20.4f, sy + 0.8f, 2.3f));
    c = layer(c, mix(hex(0xffb0d8), hex(0xd85a98), clamp01((y - sy + 1) / 3.5f)), sleeves);
    // Bodice and golden sash.
    c = layer(c, mix(hex(0xf070b0), hex(0xc03878), clamp01(std::fabs(x - 15) / 4.5f)), sd_box(x, y, 16, 40 + lift, 4.3f, 3.6f, 1.5f));
    c = layer(c, mix(hex(0xffe38a), hex(0xc99222), clamp01((y - 42.5f - lift) / 1.8f)), sd_box(x, y, 16, 43.2f + lift * 0.7f, 5.0f, 0.9f, 0.6f));
    // Neck and head.
    c = layer(c, scale(skin, 0.9f), sd_box(x, y, 16, 34.5f + lift, 1.6f, 2.0f, 0.8f));
    const float hd = sd_circle(x, y, 16, hy + 0.8f, 7.4f);
    const Col face = mix(skin, hex(0xf0b49a), clamp01((std::hypot(x - 14.5f, y - hy) - 3.5f) / 5.0f));
    c = layer(c, face, hd);
    // Eyes: large and dark with a catch-light; a blink squashes them to a line.
    const float ey = hy + 2.2f;
    const float open = 1.0f - p.blink;
    if (open > 0.15f) {
        const float eyes = std::min(sd_ellipse(x, y, 13.1f, ey, 1.15f, 1.65f * open), sd_ellipse(x, y, 18.9f, ey, 1.15f, 1.65f * open));
        c = layer(c, hex(0x3a2050), eyes, 0.4f);
        const float catchl = std::min(sd_circle(x, y, 12.7f, ey - 0.6f * open, 0.45f), sd_circle(x, y, 18.5f, ey - 0.6f * open, 0.45f));
        c = layer(c, hex(0xffffff), catchl, 0.35f);
    } else {
        const float lids = std::min(sd_segment(x, y, 12, ey + 0.3f, 14.2f, ey + 0.3f), sd_segment(x, y, 17.8f, ey + 0.3f, 20, ey + 0.3f)) - 0.35f;
        c = layer(c, hex(0x5a3050), lids, 0.4f);
    }
    // Rosy cheeks and a small smile.
    const float cheeks = std::min(sd_circle(x, y, 11.6f, ey + 2.4f, 1.4f), sd_circle(x, y, 20.4f, ey + 2.4f, 1.4f));
    c = layer(c, Col{1.0f, 0.45f, 0.55f, 0.45f}, cheeks, 1.6f);
    const float smile = std::fabs(sd_circle(x, y, 16, ey + 1.6f, 2.0f)) - 0.3f;
    if (y > ey + 2.8f) c = layer(c, hex(0xb04060), smile, 0.4f);
    // Fringe over the forehead.
    const float fringe = std::max(sd_circle(x, y, 16, hy - 0.6f, 8.2f), (y - (hy - 1.2f) - 1.4f * std::fabs(std::sin((x - 16) * 0.75f))));
    c = layer(c, mix(hex(0xfcd26a), hex(0xc88422), clamp01((x - 9) / 14.0f)), fringe);
    // Crown with a ruby.
    const float cyv = hy - 8.4f;
    const float crown_pts[] = {11.5f, cyv + 3.0f, 11.5f, cyv - 1.5f, 13.8f, cyv + 0.8f, 16, cyv - 3.2f,
                               18.2f, cyv + 0.8f, 20.5f, cyv - 1.5f, 20.5f, cyv + 3.0f};
    const float crown = sd_poly(x, y, crown_pts, 7) - 0.3f;
    c = layer(c, hex(0x6a3a10), crown - 0.7f);
    c = layer(c, mix(hex(0xfffbe0), hex(0xe8b030), clamp01((x - 11.5f) / 9.0f)), crown);
    c = layer(c, hex(0xff3050), sd_circle(x, y, 16, cyv + 1.2f, 0.9f), 0.4f);
    return c;
}

void princess(const std::string& out)
{
    char rel[64];
    for (int f = 0; f < 24; ++f) {
        Pose p;
        p.breath = std::sin(2 * kPi * f / 24.0f);
        p.sway = 0.6f * std::sin(2 * kPi * f / 24.0f + 1.2f);
        // One blink per loop: half shut, shut, shut, half open.
        p.blink = (f == 17 || f == 20) ? 0.55f : ((f == 18 || f == 19) ? 1.0f : 0.0f);
        std::snprintf(rel, sizeof rel, "gfx/hero/idle%02d.tga", f + 1);
        const Image im = render(32, 64, 4, [&p](float x, float y) { return princess_pixel(p, x, y); });
        // A dark rim keeps her readable among the gems.
        save_tga_rgba(out, rel, outlined(im, hex(0x2a1030, 0.85f)));
    }
}

}  // namespace

void board_images(const std::string& out)
{
    door_and_sign(out);
    save_tga_rgba(out, "gfx/puzzle/puzzle-border.tga", render(512, 512, 2, border_pixel));
    save_tga_rgba(out, "gfx/puzzle/puzzle-back.tga", render(512, 512, 1, back_pixel));
    save_tga_rgba(out, "gfx/puzzle/reticle/reticle.tga", render(128, 128, 3, reticle_pixel));
    gems(out);
    shine(out);
    princess(out);
}

}  // namespace img
