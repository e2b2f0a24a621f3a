// Glowing particles, the star, the six galaxy backdrops and the hourglass.
#include "gen.h"
#include "img_canvas.h"
#include "img_files.h"

#include <algorithm>
#include <cstdio>

namespace img {

namespace {

// Paints each picture with a function that takes a point and returns a colour with alpha; render
// samples it over the picture and a saver files the result. Solid shapes come from signed
// distances, negative inside, which clamp01(0.5 - d / width) turns into soft-edged coverage.
// Layers are stacked back to front, so the order of steps inside a pixel function matters. The
// backdrops share one star field and the timer pictures one glass outline, so a change to either
// reaches all of its users.
constexpr float kPi = 3.14159265f;

// ---- particles -------------------------------------------------------------------

// Particles are added to the scene, so everything outside the glow is black.
Col heart_pixel(const Col& tint, float x, float y)
{
    const float d = sd_heart(x, y, 32, 33, 46);
    // Coverage is 1 at 0.6 pixels inside the outline, 0.5 on it and 0 at 0.6 outside.
    const float body = clamp01(0.5f - d / 1.2f);
    // The halo exists only outside the outline, starting at 0.4 and falling to about 0.15 at 2.6
    // pixels, so it doesn't tint the body.
    const float halo = std::exp(-std::max(d, 0.0f) / 2.6f) * 0.4f * (d > 0 ? 1.0f : 0.0f);
    const float depth = clamp01(-d / 12.0f);
    Col c = mix(scale(tint, 0.55f), mix(tint, Col{1, 1, 1, 1}, 0.45f), depth);
    const float hl = std::exp(-(std::pow(x - 22, 2.0f) + std::pow(y - 24, 2.0f)) / 18.0f);
    c = mix(c, Col{1, 1, 1, 1}, hl * 0.85f);
    Col glow = with_alpha(tint, clamp01(halo));
    return over(with_alpha(c, body), glow);
}

Col spark_pixel(const Col& tint, float x, float y)
{
    const float dx = x - 32, dy = y - 32;
    const float r = std::hypot(dx, dy);
    // Four long rays and four short ones around a hot core.
    const float a = std::atan2(dy, dx);
    // cos(2a) peaks along the axes and sin(2a) along the diagonals; the high powers narrow those
    // peaks into rays. On the x axis at r = 11 the long ray gives 0.37 and the halo 0.13, so v is
    // about 0.50.
    const float rays = std::pow(std::fabs(std::cos(2 * a)), 24.0f) * std::exp(-r / 11.0f) +
                       0.5f * std::pow(std::fabs(std::sin(2 * a)), 30.0f) * std::exp(-r / 6.0f);
    const float core = std::exp(-r * r / 22.0f);
    const float halo = std::exp(-r / 9.0f) * 0.45f;
    const float v = clamp01(rays + core + halo);
    const Col c = mix(tint, Col{1, 1, 1, 1}, clamp01(core * 1.2f + rays * 0.4f));
    // Fades to nothing at r = 32, the picture's half width, so no glow is cut off at its edges.
    return with_alpha(c, v * (1 - smooth(28, 32, r)));
}

Col confetti_pixel(float x, float y)
{
    // Three paper flakes, each turned a different way and catching the light on one face.
    struct Flake { float cx, cy, angle, w, h; uint32_t colour; };
    static const Flake flakes[3] = {
        {11, 12, 0.5f, 5.5f, 3.2f, 0xff5aa8}, {21.5f, 13.5f, -0.9f, 5.0f, 2.8f, 0xffd040}, {15.5f, 22, 1.9f, 5.5f, 3.0f, 0x50d8ff},
    };
    Col c{};
    for (const Flake& f : flakes) {
        const float ca = std::cos(f.angle), sa = std::sin(f.angle);
        // Turns the point into the flake's own axes, so one upright box test serves every angle.
        const float u = (x - f.cx) * ca + (y - f.cy) * sa, v = -(x - f.cx) * sa + (y - f.cy) * ca;
        const float d = sd_box(u, v, 0, 0, f.w, f.h, 0.6f);
        // Light rises from 0.75 at the flake's middle to 1 at its -u edge; the other half stays at
        // 0.75.
        const float lit = 0.75f + 0.25f * clamp01(-u / f.w);
        c = over(with_alpha(scale(hex(f.colour), lit), clamp01(0.5f - d / 0.7f)), c);
    }
    return c;
}

void particles(const std::string& out)
{
    char rel[64];
    for (int k = 0; k < 6; ++k) {
        const Col tint = kGemColours[k];
        std::snprintf(rel, sizeof rel, "gfx/particle/heart/%02d.tga", k + 1);
        save_tga_glow(out, rel, render(64, 64, 3, [&](float x, float y) { return heart_pixel(tint, x, y); }));
        std::snprintf(rel, sizeof rel, "gfx/particle/spark/%02d.tga", k + 1);
        save_tga_glow(out, rel, render(64, 64, 3, [&](float x, float y) { return spark_pixel(tint, x, y); }));
    }
    save_tga_glow(out, "gfx/particle/confetti.tga", render(32, 32, 4, confetti_pixel));
}

// ---- backdrops -------------------------------------------------------------------

constexpr int kBack = 512;

// Shared by all six pictures and periodic in y, so any picture joins any other (and
// itself) seamlessly where the scroll stacks them.
Col deep_space(float x, float y)
{
    // The last argument is the noise's period in y: y / 128 runs from 0 to 4 over the picture, and
    // 512 / 128 = 4 makes it repeat exactly there.
    const float n = fbm(x / 128.0f, y / 128.0f, 500, 5, 0, kBack / 128);
    Col c = mix(hex(0x020210), hex(0x0c0a26), n);
    // Fine stars placed per 8-pixel cell, wrapped vertically.
    const int cx = static_cast<int>(std::floor(x / 8)), cy = static_cast<int>(std::floor(y / 8));
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            // Looks at neighbouring cells too, since a star near a border shines across it. The
            // double modulo keeps the row in range: row -1 becomes 63 and row 64 becomes 0.
            const int gx = cx + i, gy = ((cy + j) % (kBack / 8) + kBack / 8) % (kBack / 8);
            const float b = hash2(gx, gy, 901);
            if (b < 0.78f) continue;
            const float sx = gx * 8 + 8 * hash2(gx, gy, 902);
            float sy = gy * 8 + 8 * hash2(gx, gy, 903);
            float ddy = y - sy;
            // Takes the shorter way round vertically: for y = 2 and a star at 508, -506 becomes 6,
            // so the star's glow continues across the seam.
            if (ddy > kBack / 2) ddy -= kBack;
            if (ddy < -kBack / 2) ddy += kBack;
            const float d2 = (x - sx) * (x - sx) + ddy * ddy;
            // Brightness starts at 0 at the threshold, so faint stars blend in: b = 0.9 gives
            // 0.54.
            const float bright = (b - 0.78f) * 4.5f;
            const Col tint = hsv(200 + 60 * hash2(gx, gy, 904), 0.25f, 1);
            c = add(c, with_alpha(tint, clamp01(bright * std::exp(-d2 / 0.45f))));
        }
    return c;
}

// Filled by position in backdrops, so the field order must match that table. Centre and size are
// in pixels, angle is in radians, and a tilt below 1 flattens the disc. The noise layers use seed
// + 1 to seed + 7, so seeds need to stay at least that far apart to remain distinct.
struct Galaxy {
    int seed;
    Col core, arm, dust, neb1, neb2;
    float arms;       // 0 for a nebula-only picture
    float tilt, angle, cx, cy, size;
};

// Is 0 at the top and bottom edges and 1 from about y = 143 to 369. Everything that differs
// between galaxies is weighted by it, which leaves just the shared star field at the seams.
float window_y(float y) { return smooth(0.0f, 0.28f, y / kBack) * smooth(0.0f, 0.28f, 1.0f - y / kBack); }

Col galaxy_pixel(const Galaxy& g, float x, float y)
{
    Col c = deep_space(x, y);
    const float w = window_y(y);
    if (w <= 0) return c;
    // Coloured nebula clouds, domain-warped for a wispy look.
    const float wx = fbm(x / 90.0f, y / 90.0f, g.seed + 1, 4) * 2.0f, wy = fbm(x / 90.0f, y / 90.0f, g.seed + 2, 4) * 2.0f;
    const float n = fbm(x / 140.0f + wx, y / 140.0f + wy, g.seed + 3, 6);
    // Noise below 0.42 leaves clear sky; 0.62 gives 0.44, later capped to 0.55 of full strength.
    const float neb = clamp01((n - 0.42f) * 2.2f);
    const Col ncol = mix(g.neb1, g.neb2, clamp01(fbm(x / 200.0f, y / 200.0f, g.seed + 4, 3) * 1.6f - 0.3f));
    c = add(c, with_alpha(ncol, neb * 0.55f * w));
    if (g.arms > 0) {
        const float ca = std::cos(g.angle), sa = std::sin(g.angle);
        const float dx = x - g.cx, dy = y - g.cy;
        // Measures in disc radii: with size 170 and tilt 0.4, one unit is 170 pixels along the
        // disc but 68 across it.
        const float u = (dx * ca + dy * sa) / g.size, v = (-dx * sa + dy * ca) / (g.size * g.tilt);
        // The small offset keeps log(r) finite at the exact centre.
        const float r = std::hypot(u, v) + 1e-4f;
        const float th = std::atan2(v, u);
        // A logarithmic spiral: each doubling of r turns the arm by about 95 degrees. The number
        // of arms must be whole, or the jump of atan2 from pi to -pi would show as a cut.
        const float spiral = 0.5f + 0.5f * std::cos(g.arms * (th - 2.4f * std::log(r)));
        const float clump = fbm(u * 6 + 10, v * 6 + 10, g.seed + 5, 4);
        const float armv = std::pow(spiral, 2.5f) * std::exp(-r * 2.4f) * (0.6f + 0.8f * clump) * smooth(0.02f, 0.12f, r);
        const float dust = std::pow(0.5f + 0.5f * std::cos(g.arms * (th - 2.4f * std::log(r)) + 0.9f), 6.0f) * std::exp(-r * 3.0f) * smooth(0.05f, 0.2f, r);
        const float core = std::exp(-r * r * 60.0f) + 0.4f * std::exp(-r * 7.0f);
        c = add(c, with_alpha(g.arm, clamp01(armv * 1.5f) * w));
        // Dust darkens the arms already drawn, and the core is added afterwards so that it shines
        // undimmed through the lanes.
        c = mix(c, scale(c, 0.4f), clamp01(dust * 0.8f) * w);
        c = add(c, with_alpha(g.core, clamp01(core) * w));
        // Bright knots of young stars along the arms.
        const float knot = value_noise(u * 40 + 3, v * 40 + 3, g.seed + 6);
        // Multiplying by armv confines the knots to the arms: noise of 0.9 where armv is 0.4 gives
        // 0.6, and between the arms almost nothing.
        c = add(c, with_alpha(mix(g.arm, Col{1, 1, 1, 1}, 0.5f), clamp01((knot - 0.8f) * 5 * armv * 3) * w));
    }
    // Dark clouds go on last and cover stars, arms and core alike, dimming them by at most 27
    // percent.
    c = mix(c, scale(c, 0.55f), clamp01((fbm(x / 60.0f, y / 60.0f, g.seed + 7, 4) - 0.55f) * 2.5f) * w * 0.6f);
    return c;
}

void backdrops(const std::string& out)
{
    // Rows with 0 arms skip the disc, so their angle, centre and size have no effect.
    const Galaxy set[6] = {
        {100, hex(0xfff0d0), hex(0x7aa0ff), hex(0x000000), hex(0x5030a0), hex(0x2050c0), 2, 0.55f, 0.5f, 256, 256, 150},
        {200, hex(0xfff8e0), hex(0x60e0d0), hex(0x000000), hex(0x106060), hex(0x30a080), 0, 1, 0, 256, 256, 1},
        {300, hex(0xffe0b0), hex(0xff9060), hex(0x000000), hex(0xa02030), hex(0xe07020), 2, 0.8f, -0.4f, 230, 270, 120},
        {400, hex(0xffffff), hex(0x9ab8ff), hex(0x000000), hex(0x203080), hex(0x5040c0), 3, 0.4f, 0.9f, 280, 240, 170},
        {500, hex(0xffe8ff), hex(0xff80d0), hex(0x000000), hex(0x902070), hex(0x4020a0), 0, 1, 0, 256, 256, 1},
        {600, hex(0xfff4c0), hex(0xffd070), hex(0x000000), hex(0x705010), hex(0x304080), 2, 0.65f, 2.0f, 256, 256, 140},
    };
    char rel[64];
    for (int i = 0; i < 6; ++i) {
        std::snprintf(rel, sizeof rel, "gfx/background/bgscroll%d.tga", i + 1);
        const Galaxy& g = set[i];
        save_tga_rgb(out, rel, render(kBack, kBack, 1, [&g](float x, float y) { return galaxy_pixel(g, x, y); }));
    }
    // The falling star: a hot core with four thin rays, on black.
    save_tga_glow(out, "gfx/background/star.tga", render(32, 32, 4, [](float x, float y) {
        const float dx = x - 16, dy = y - 16, r = std::hypot(dx, dy);
        const float rays = std::exp(-dy * dy / 0.6f) * std::exp(-std::fabs(dx) / 4.5f) + std::exp(-dx * dx / 0.6f) * std::exp(-std::fabs(dy) / 4.5f);
        // The fade reaches 0 at r = 16, the edge of the 32-pixel picture, so the long rays end
        // softly.
        const float v = clamp01(std::exp(-r * r / 5.0f) + 0.55f * rays + 0.25f * std::exp(-r / 3.0f)) * (1 - smooth(13, 16, r));
        return Col{0.9f + 0.1f * v, 0.94f, 1.0f, v};
    }));
}

// ---- hourglass -------------------------------------------------------------------

// The glass's inside, shared by the frame and both sand pictures: two bulbs meeting
// at a narrow neck in the middle of the 128 x 256 picture (y = 128).
float glass_sd(float x, float y)
{
    const float top = sd_ellipse(x, y, 64, 76, 41, 52);
    const float bottom = sd_ellipse(x, y, 64, 180, 41, 52);
    const float neck = sd_box(x, y, 64, 128, 2.6f, 22, 0);
    const float k = 3.5f;   // smooth union, so the bulbs flow into the neck
    auto smin = [k](float a, float b) {
        // The blend acts only where the two distances differ by less than k. Where they are equal,
        // h is 0.5 and the result drops by 0.875, which fills the crease.
        const float h = clamp01(0.5f + 0.5f * (b - a) / k);
        return mixf(b, a, h) - k * h * (1 - h);
    };
    // The ellipses reach y = 24 and 232; this cuts them flat at 26 and 230, behind the end caps'
    // side of the frame.
    return std::max(smin(smin(top, bottom), neck), std::max(26.0f - y, y - 230.0f));
}

Col sand_colour(float x, float y)
{
    const float grain = hash2(static_cast<int>(x * 2), static_cast<int>(y * 2), 41);
    Col c = mix(hex(0xf2c66a), hex(0xc88a32), fbm(x * 0.15f, y * 0.15f, 42, 3));
    c = scale(c, 0.88f + 0.2f * grain);
    // Rounded like the glass: darker toward its sides.
    const float side = std::fabs(x - 64) / 42.0f;
    // Brightness goes from 1.05 on the axis to about 0.62 at the glass wall, 41 pixels out.
    return scale(c, 1.05f - 0.45f * side * side);
}

Col sand_top_pixel(float x, float y)
{
    const float d = glass_sd(x, y);
    // Adding 1.5 insets the sand from the wall, leaving a gap for the glass rim.
    if (y < 128) return with_alpha(sand_colour(x, y), clamp01(0.5f - (d + 1.5f) / 0.8f));
    // The thin stream running through the neck to the heap below.
    const float stream = std::fabs(x - 64) - 0.9f;
    // The stream is about 1.8 pixels wide and fades out by y = 228, just above the glass's floor
    // at 230.
    const float a = clamp01(0.5f - stream / 0.7f) * (1 - smooth(222, 228, y));
    return with_alpha(sand_colour(x, y), a * 0.95f);
}

Col sand_bottom_pixel(float x, float y)
{
    // The upper half stays clear because the other sand picture fills it; the two split at the
    // neck.
    if (y < 128) return Col{};
    const float d = glass_sd(x, y);
    return with_alpha(sand_colour(x, y), clamp01(0.5f - (d + 1.5f) / 0.8f));
}

Col wood(float x, float y, float lit)
{
    // Noise changes far faster in y than in x, which draws the grain as streaks running across.
    Col c = mix(hex(0x6a3618), hex(0xa0602a), fbm(x * 0.04f, y * 0.5f, 61, 3));
    return scale(c, lit);
}

Col hourglass_pixel(float x, float y)
{
    Col c{};
    const float d = glass_sd(x, y);
    // Glass: a faint tint inside, bright rims, and a curved reflection along the left
    // wall of each bulb (a fainter one on the right).
    if (d < 2.5f) {
        // The rim is brightest 0.6 pixels outside the wall, where alpha is 0.61, and is gone 1.6
        // pixels to either side.
        const float rim = clamp01(1 - std::fabs(d - 0.6f) / 1.6f);
        float a = 0.06f + 0.55f * rim;
        if (d < 0) {
            // Fades the reflection out near the neck and the end caps: it is 0 within 5.6 pixels
            // of y = 128 and at y = 28, and full by y = 38.
            const float along = clamp01(std::fabs(y - 128) / 14.0f - 0.4f) * clamp01((std::min(y, 256 - y) - 28) / 10.0f);
            const float streak = std::exp(-std::pow((d + 5.0f) / 1.6f, 2.0f)) * (x < 64 ? 0.5f : 0.18f);
            a = std::max(a, streak * along);
        }
        c = Col{0.88f, 0.95f, 1.0f, clamp01(a)};
    }
    // Turned wooden posts.
    for (float px : {13.0f, 115.0f}) {
        // The eighth power makes four narrow rings, at y = 47, 101, 155 and 209, and being even it
        // treats both signs of the sine alike.
        const float bulge = 4.2f + 1.2f * std::cos((y - 128) / 25.0f) * 0.5f + 0.8f * std::pow(std::sin((y - 20) / 216.0f * kPi * 4), 8.0f);
        const float pd = std::fabs(x - px) - bulge;
        // The posts stop abruptly at y = 18 and 238, where the end caps drawn later cover the
        // cuts.
        if (pd < 0.8f && y > 18 && y < 238) {
            const float lit = 1.15f - 0.55f * clamp01((x - px + bulge) / (2 * bulge));
            c = over(with_alpha(wood(x, y, lit), clamp01(0.5f - pd / 0.8f)), c);
        }
    }
    // End caps: rounded slabs with a gold trim.
    for (float cy : {12.0f, 244.0f}) {
        const float cd = sd_box(x, y, 64, cy, 60, 10, 4);
        if (cd < 0.8f) {
            const float t = (y - (cy - 10)) / 20.0f;
            Col w = wood(x, y, 1.2f - 0.6f * t);
            if (std::fabs(y - cy) < 1.6f) w = mix(hex(0xfff0a0), hex(0xb88020), clamp01(x / 128.0f));
            c = over(with_alpha(w, clamp01(0.5f - cd / 0.8f)), c);
        }
    }
    return c;
}

// All three pictures keep the same 128 x 256 frame, so the sand lines up with the glass when they
// are drawn at one position.
void hourglass(const std::string& out)
{
    save_tga_rgba(out, "gfx/timer/hourglass.tga", render(128, 256, 3, hourglass_pixel));
    save_tga_rgba(out, "gfx/timer/sand-top.tga", render(128, 256, 3, sand_top_pixel));
    save_tga_rgba(out, "gfx/timer/sand-bottom.tga", render(128, 256, 3, sand_bottom_pixel));
}

}  // namespace

// The groups don't depend on each other, but their order here is the order in which the contact
// sheet shows them.
void scene_images(const std::string& out)
{
    particles(out);
    backdrops(out);
    hourglass(out);
}

}  // namespace img
