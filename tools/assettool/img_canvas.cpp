#include "img_canvas.h"

#include <allegro.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace img {

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Filed {
    std::string name;
    Image im;       // as the game sees it (black under pictures without alpha)
};
std::vector<Filed>& filed()
{
    static std::vector<Filed> list;
    return list;
}

FT_Face font_face()
{
    static FT_Library lib = nullptr;
    static FT_Face face = nullptr;
    if (!face) {
        if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kFontPath, 0, &face) != 0) {
            std::fprintf(stderr, "assettool: cannot open font %s\n", kFontPath);
            std::exit(1);
        }
    }
    return face;
}

int to_byte(float v) { return static_cast<int>(std::lround(clamp01(v) * 255.0f)); }

void make_dirs_for(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
}

// Transparent texels keep the colour of their visible neighbours, so bilinear filtering
// and mip-maps do not pull dark fringes into soft edges.
Image bleed_colours(const Image& src)
{
    Image im = src;
    std::vector<char> known(im.px.size());
    for (size_t i = 0; i < im.px.size(); ++i) known[i] = im.px[i].a > 0.002f;
    for (int pass = 0; pass < 6; ++pass) {
        std::vector<char> next = known;
        for (int y = 0; y < im.h; ++y)
            for (int x = 0; x < im.w; ++x) {
                const size_t i = static_cast<size_t>(y) * im.w + x;
                if (known[i]) continue;
                float r = 0, g = 0, b = 0;
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= im.w || yy >= im.h) continue;
                        const size_t j = static_cast<size_t>(yy) * im.w + xx;
                        if (!known[j]) continue;
                        r += im.px[j].r; g += im.px[j].g; b += im.px[j].b;
                        ++n;
                    }
                if (n) {
                    im.px[i].r = r / n; im.px[i].g = g / n; im.px[i].b = b / n;
                    next[i] = 1;
                }
            }
        known.swap(next);
    }
    for (size_t i = 0; i < im.px.size(); ++i)
        if (!known[i]) im.px[i].r = im.px[i].g = im.px[i].b = 0;
    return im;
}

Image flatten_on_black(const Image& src)
{
    Image im = src;
    for (Col& c : im.px) c = Col{c.r * c.a, c.g * c.a, c.b * c.a, 1.0f};
    return im;
}

void check_saved(int rc, const std::string& path)
{
    if (rc != 0) {
        std::fprintf(stderr, "assettool: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void save_rgb_bitmap(const std::string& out, const std::string& rel, const Image& im, bool pcx)
{
    const std::string path = out + "/" + rel;
    make_dirs_for(path);
    const Image flat = flatten_on_black(im);
    BITMAP* bmp = create_bitmap_ex(24, im.w, im.h);
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x) {
            const Col& c = flat.at(x, y);
            putpixel(bmp, x, y, makecol24(to_byte(c.r), to_byte(c.g), to_byte(c.b)));
        }
    check_saved(pcx ? save_pcx(path.c_str(), bmp, nullptr) : save_tga(path.c_str(), bmp, nullptr), path);
    destroy_bitmap(bmp);
    filed().push_back({rel, flat});
}

// Box blur of one line of samples with a running sum; `stride` walks rows or columns.
void box_line(const float* in, float* out, int n, int stride, int r)
{
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += in[std::clamp(i, 0, n - 1) * stride];
    const double inv = 1.0 / (2 * r + 1);
    for (int i = 0; i < n; ++i) {
        out[i * stride] = static_cast<float>(sum * inv);
        sum += in[std::clamp(i + r + 1, 0, n - 1) * stride] - in[std::clamp(i - r, 0, n - 1) * stride];
    }
}

}  // namespace

Col mix(const Col& a, const Col& b, float t)
{
    return Col{mixf(a.r, b.r, t), mixf(a.g, b.g, t), mixf(a.b, b.b, t), mixf(a.a, b.a, t)};
}
Col scale(const Col& c, float k) { return Col{c.r * k, c.g * k, c.b * k, c.a}; }
Col with_alpha(const Col& c, float a) { return Col{c.r, c.g, c.b, a}; }

Col over(const Col& top, const Col& bottom)
{
    const float a = top.a + bottom.a * (1 - top.a);
    if (a <= 1e-6f) return Col{};
    const float kb = bottom.a * (1 - top.a);
    return Col{(top.r * top.a + bottom.r * kb) / a, (top.g * top.a + bottom.g * kb) / a,
               (top.b * top.a + bottom.b * kb) / a, a};
}

Col add(const Col& c, const Col& glow)
{
    // Light adds to the premultiplied colour; coverage grows with the light's strength.
    const float pr = c.r * c.a + glow.r * glow.a, pg = c.g * c.a + glow.g * glow.a,
                pb = c.b * c.a + glow.b * glow.a;
    const float a = clamp01(std::max(c.a, std::max(pr, std::max(pg, pb))));
    if (a <= 1e-6f) return Col{};
    return Col{std::min(pr / a, 1.0f), std::min(pg / a, 1.0f), std::min(pb / a, 1.0f), a};
}

Image render(int w, int h, int ss, const Shader& f)
{
    Image im;
    im.w = w;
    im.h = h;
    im.px.resize(static_cast<size_t>(w) * h);
    const float step = 1.0f / ss;
    const float n = static_cast<float>(ss * ss);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i) {
                    const Col c = f(x + (i + 0.5f) * step, y + (j + 0.5f) * step);
                    const float ca = clamp01(c.a);
                    r += c.r * ca; g += c.g * ca; b += c.b * ca; a += ca;
                }
            Col& o = im.at(x, y);
            o.a = a / n;
            if (a > 0) { o.r = r / a; o.g = g / a; o.b = b / a; }
        }
    return im;
}

Image outlined(const Image& im, const Col& rim)
{
    Image out = im;
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x) {
            float a = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= im.w || yy >= im.h) continue;
                    const float w = (dx && dy) ? 0.6f : 1.0f;
                    a = std::max(a, im.at(xx, yy).a * w);
                }
            out.at(x, y) = over(im.at(x, y), with_alpha(rim, a * rim.a));
        }
    return out;
}

float Mask::at(float x, float y) const
{
    const float sx = x * k - 0.5f, sy = y * k - 0.5f;
    const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
    const float fx = sx - x0, fy = sy - y0;
    auto get = [&](int xx, int yy) {
        if (xx < 0 || yy < 0 || xx >= w || yy >= h) return 0.0f;
        return v[static_cast<size_t>(yy) * w + xx];
    };
    const float top = mixf(get(x0, y0), get(x0 + 1, y0), fx);
    const float bot = mixf(get(x0, y0 + 1), get(x0 + 1, y0 + 1), fx);
    return mixf(top, bot, fy);
}

Mask make_mask(int w, int h, float k)
{
    Mask m;
    m.k = k;
    m.w = static_cast<int>(std::ceil(w * k));
    m.h = static_cast<int>(std::ceil(h * k));
    m.v.assign(static_cast<size_t>(m.w) * m.h, 0.0f);
    return m;
}

Mask blur(const Mask& m, float radius)
{
    Mask out = m;
    const int r = std::max(1, static_cast<int>(std::lround(radius * m.k / 1.7f)));
    std::vector<float> tmp(out.v.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < m.h; ++y)
            box_line(&out.v[static_cast<size_t>(y) * m.w], &tmp[static_cast<size_t>(y) * m.w], m.w, 1, r);
        for (int x = 0; x < m.w; ++x) box_line(&tmp[x], &out.v[x], m.h, m.w, r);
    }
    return out;
}

Mask grow(const Mask& m, float radius)
{
    Mask g = blur(m, radius);
    for (size_t i = 0; i < g.v.size(); ++i) g.v[i] = std::max(m.v[i], clamp01(g.v[i] * 2.5f));
    return g;
}

namespace {

struct Laid {
    FT_Bitmap bmp;
    std::vector<unsigned char> pixels;
    int left, top, pen;
};

// Lays out `text` at `pixels` ems; returns the glyphs and the ink box.
std::vector<Laid> lay_out(const std::string& text, int pixels, float tracking, int& x0, int& x1, int& y0, int& y1,
                          float widen = 1.0f)
{
    FT_Face face = font_face();
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    FT_Matrix m{static_cast<FT_Fixed>(widen * 65536.0f), 0, 0, 0x10000};
    FT_Set_Transform(face, &m, nullptr);
    std::vector<Laid> out;
    int pen = 0;
    FT_UInt prev = 0;
    x0 = y0 = 1 << 30;
    x1 = y1 = -(1 << 30);
    for (unsigned char ch : text) {
        const FT_UInt gi = FT_Get_Char_Index(face, ch);
        if (prev && gi && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &kern);
            pen += kern.x >> 6;
        }
        if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        Laid l;
        l.bmp = g->bitmap;
        l.pixels.assign(g->bitmap.buffer, g->bitmap.buffer + static_cast<size_t>(g->bitmap.pitch) * g->bitmap.rows);
        l.left = g->bitmap_left;
        l.top = g->bitmap_top;
        l.pen = pen;
        if (g->bitmap.width > 0) {
            x0 = std::min(x0, pen + l.left);
            x1 = std::max(x1, pen + l.left + static_cast<int>(g->bitmap.width));
            y0 = std::min(y0, -l.top);
            y1 = std::max(y1, -l.top + static_cast<int>(g->bitmap.rows));
        }
        out.push_back(std::move(l));
        pen += static_cast<int>(g->advance.x >> 6) + static_cast<int>(std::lround(tracking * pixels));
        prev = gi;
    }
    return out;
}

void stamp(std::vector<float>& dst, int dw, int dh, const Laid& l, int ox, int oy)
{
    for (unsigned row = 0; row < l.bmp.rows; ++row)
        for (unsigned col = 0; col < l.bmp.width; ++col) {
            const int x = ox + l.pen + l.left + static_cast<int>(col);
            const int y = oy - l.top + static_cast<int>(row);
            if (x < 0 || y < 0 || x >= dw || y >= dh) continue;
            const float v = l.pixels[row * l.bmp.pitch + col] / 255.0f;
            float& d = dst[static_cast<size_t>(y) * dw + x];
            d = std::max(d, v);
        }
}

}  // namespace

Mask text_mask(int w, int h, float k, const std::string& text, float px_size, float cx, float cy, float max_w,
               float tracking)
{
    Mask m = make_mask(w, h, k);
    int x0, x1, y0, y1;
    int pixels = static_cast<int>(std::lround(px_size * k));
    std::vector<Laid> laid = lay_out(text, pixels, tracking, x0, x1, y0, y1);
    if (x1 - x0 > max_w * k) {
        pixels = static_cast<int>(pixels * (max_w * k) / (x1 - x0));
        laid = lay_out(text, pixels, tracking, x0, x1, y0, y1);
    }
    const int ox = static_cast<int>(std::lround(cx * k - (x0 + x1) * 0.5f));
    const int oy = static_cast<int>(std::lround(cy * k - (y0 + y1) * 0.5f));
    for (const Laid& l : laid) stamp(m.v, m.w, m.h, l, ox, oy);
    return m;
}

bool glyph_cell(int code, int cell, float px_size, float max_w, float baseline, float widen, std::vector<float>& out)
{
    constexpr int k = 4;   // rendered large and averaged down: smooth, unhinted shapes
    out.assign(static_cast<size_t>(cell) * cell, 0.0f);
    const std::string s(1, static_cast<char>(code));
    int x0, x1, y0, y1;
    const int pixels = static_cast<int>(px_size * k);
    std::vector<Laid> laid = lay_out(s, pixels, 0, x0, x1, y0, y1, widen);
    if (x1 <= x0) return false;
    if (x1 - x0 > max_w * k) {
        // Wide letters (M, W) are narrowed rather than shrunk, so every glyph keeps the
        // same height and baseline.
        laid = lay_out(s, pixels, 0, x0, x1, y0, y1, widen * (max_w * k) / (x1 - x0));
    }
    const int big = cell * k;
    std::vector<float> hi(static_cast<size_t>(big) * big, 0.0f);
    const int ox = big / 2 - (x0 + x1) / 2;
    const int oy = static_cast<int>(std::lround(baseline * k));
    for (const Laid& l : laid) stamp(hi, big, big, l, ox, oy);
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
            float sum = 0;
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < k; ++i) sum += hi[static_cast<size_t>(y * k + j) * big + x * k + i];
            out[static_cast<size_t>(y) * cell + x] = sum / (k * k);
        }
    return true;
}

float sd_circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

float sd_box(float x, float y, float cx, float cy, float hw, float hh, float round)
{
    const float qx = std::fabs(x - cx) - hw + round, qy = std::fabs(y - cy) - hh + round;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - round;
}

float sd_segment(float x, float y, float ax, float ay, float bx, float by)
{
    const float px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
    const float t = clamp01((px * vx + py * vy) / (vx * vx + vy * vy));
    return std::hypot(px - vx * t, py - vy * t);
}

float sd_poly(float x, float y, const float* p, int n)
{
    // Exact signed distance to a simple polygon (winding test for the sign).
    float d = 1e9f;
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float ax = p[2 * j], ay = p[2 * j + 1], bx = p[2 * i], by = p[2 * i + 1];
        d = std::min(d, sd_segment(x, y, ax, ay, bx, by));
        if (((by > y) != (ay > y)) && (x < (ax - bx) * (y - by) / (ay - by) + bx)) inside = !inside;
    }
    return inside ? -d : d;
}

float sd_ellipse(float x, float y, float cx, float cy, float rx, float ry)
{
    const float nx = (x - cx) / rx, ny = (y - cy) / ry;
    const float len = std::hypot(nx, ny);
    return (len - 1.0f) * std::min(rx, ry);
}

float sd_heart(float x, float y, float cx, float cy, float size)
{
    // Exact heart distance (two arcs meeting in a point), tip down; size is its width.
    const float s = size / 1.21f;
    float u = std::fabs(x - cx) / s;
    const float v = (cy + 0.55f * s - y) / s;   // 0 at the tip, about 1.1 at the lobes
    float d;
    if (u + v > 1.0f) {
        d = std::hypot(u - 0.25f, v - 0.75f) - 0.35355339f;
    } else {
        const float m = 0.5f * std::max(u + v, 0.0f);
        const float a = (u - 0.0f) * (u - 0.0f) + (v - 1.0f) * (v - 1.0f);
        const float b = (u - m) * (u - m) + (v - m) * (v - m);
        d = std::sqrt(std::min(a, b)) * (u - v > 0 ? 1.0f : -1.0f);
    }
    return d * s;
}

void regular_poly(float cx, float cy, float r, int n, float rot, std::vector<float>& out)
{
    out.clear();
    for (int i = 0; i < n; ++i) {
        const float a = rot + 6.2831853f * i / n;
        out.push_back(cx + r * std::cos(a));
        out.push_back(cy + r * std::sin(a));
    }
}

void star_poly(float cx, float cy, float r_out, float r_in, int n, float rot, std::vector<float>& out)
{
    out.clear();
    for (int i = 0; i < 2 * n; ++i) {
        const float a = rot + 3.14159265f * i / n;
        const float r = (i % 2) ? r_in : r_out;
        out.push_back(cx + r * std::cos(a));
        out.push_back(cy + r * std::sin(a));
    }
}

float hash2(int x, int y, int seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / 16777216.0f;
}

float value_noise(float x, float y, int seed, int px, int py)
{
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto w = [](int v, int p) { return p > 0 ? ((v % p) + p) % p : v; };
    const float a = hash2(w(x0, px), w(y0, py), seed), b = hash2(w(x0 + 1, px), w(y0, py), seed);
    const float c = hash2(w(x0, px), w(y0 + 1, py), seed), d = hash2(w(x0 + 1, px), w(y0 + 1, py), seed);
    return mixf(mixf(a, b, sx), mixf(c, d, sx), sy);
}

float fbm(float x, float y, int seed, int octaves, int px, int py)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * value_noise(x, y, seed + o * 101, px, py);
        norm += amp;
        x *= 2; y *= 2;
        px *= 2; py *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

Col hsv(float h, float s, float v)
{
    h = std::fmod(h, 360.0f);
    if (h < 0) h += 360.0f;
    const float c = v * s, hp = h / 60.0f, xx = c * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    if (hp < 1) { r = c; g = xx; }
    else if (hp < 2) { r = xx; g = c; }
    else if (hp < 3) { g = c; b = xx; }
    else if (hp < 4) { g = xx; b = c; }
    else if (hp < 5) { r = xx; b = c; }
    else { r = c; b = xx; }
    const float m = v - c;
    return Col{r + m, g + m, b + m, 1.0f};
}

void save_tga_rgba(const std::string& out, const std::string& rel, const Image& src)
{
    const std::string path = out + "/" + rel;
    make_dirs_for(path);
    const Image im = bleed_colours(src);
    BITMAP* bmp = create_bitmap_ex(32, im.w, im.h);
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x) {
            const Col& c = im.at(x, y);
            putpixel(bmp, x, y, makeacol32(to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)));
        }
    check_saved(save_tga(path.c_str(), bmp, nullptr), path);
    destroy_bitmap(bmp);
    filed().push_back({rel, src});
}

void save_tga_glow(const std::string& out, const std::string& rel, const Image& src)
{
    const std::string path = out + "/" + rel;
    make_dirs_for(path);
    const Image flat = flatten_on_black(src);
    BITMAP* bmp = create_bitmap_ex(32, src.w, src.h);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            const Col& c = flat.at(x, y);
            putpixel(bmp, x, y, makeacol32(to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(src.at(x, y).a)));
        }
    check_saved(save_tga(path.c_str(), bmp, nullptr), path);
    destroy_bitmap(bmp);
    filed().push_back({rel, flat});
}

void save_tga_rgb(const std::string& out, const std::string& rel, const Image& im)
{
    save_rgb_bitmap(out, rel, im, false);
}

void save_pcx_rgb(const std::string& out, const std::string& rel, const Image& im)
{
    save_rgb_bitmap(out, rel, im, true);
}

namespace {

constexpr int kTile = 168;      // room for one picture on the sheet
constexpr int kLabel = 18;      // name line under it
constexpr int kColumns = 10;

void sheet_tile(Image& sheet, int tx, int ty, const Filed& f)
{
    const float fit = std::min(1.0f * (kTile - 8) / f.im.w, 1.0f * (kTile - 8) / f.im.h);
    const float s = std::min(fit, 4.0f);
    const int dw = std::max(1, static_cast<int>(f.im.w * s)), dh = std::max(1, static_cast<int>(f.im.h * s));
    const int ox = tx + (kTile - dw) / 2, oy = ty + (kTile - dh) / 2;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            // Average the source texels under the destination pixel (box filter).
            const int sx0 = static_cast<int>(x / s), sx1 = std::max(sx0 + 1, static_cast<int>((x + 1) / s));
            const int sy0 = static_cast<int>(y / s), sy1 = std::max(sy0 + 1, static_cast<int>((y + 1) / s));
            float r = 0, g = 0, b = 0, a = 0;
            int n = 0;
            for (int yy = sy0; yy < std::min(sy1, f.im.h); ++yy)
                for (int xx = sx0; xx < std::min(sx1, f.im.w); ++xx) {
                    const Col& c = f.im.at(xx, yy);
                    r += c.r * c.a; g += c.g * c.a; b += c.b * c.a; a += c.a;
                    ++n;
                }
            if (!n) continue;
            Col& d = sheet.at(ox + x, oy + y);
            const float ca = a / n;
            if (a > 0) d = over(Col{r / a, g / a, b / a, ca}, d);
        }
    const Mask label = text_mask(kTile, kLabel, 2, f.name, 11, kTile * 0.5f, kLabel * 0.5f, kTile - 6);
    for (int y = 0; y < kLabel; ++y)
        for (int x = 0; x < kTile; ++x) {
            const float v = label.at(x + 0.5f, y + 0.5f);
            Col& d = sheet.at(tx + x, ty + kTile + y);
            d = over(Col{1, 1, 1, v}, d);
        }
}

}  // namespace

void write_contact_sheet(const std::string& path)
{
    const std::vector<Filed>& list = filed();
    const int rows = (static_cast<int>(list.size()) + kColumns - 1) / kColumns;
    Image sheet;
    sheet.w = kColumns * kTile;
    sheet.h = rows * (kTile + kLabel);
    sheet.px.resize(static_cast<size_t>(sheet.w) * sheet.h);
    for (int y = 0; y < sheet.h; ++y)
        for (int x = 0; x < sheet.w; ++x) {
            const bool in_label = (y % (kTile + kLabel)) >= kTile;
            const bool check = ((x / 8) + (y / 8)) % 2;
            sheet.at(x, y) = in_label ? rgb(0.16f, 0.16f, 0.18f) : (check ? rgb(0.42f, 0.42f, 0.42f) : rgb(0.55f, 0.55f, 0.55f));
        }
    for (size_t i = 0; i < list.size(); ++i)
        sheet_tile(sheet, static_cast<int>(i % kColumns) * kTile, static_cast<int>(i / kColumns) * (kTile + kLabel), list[i]);

    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) {
        std::fprintf(stderr, "assettool: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "assettool: PNG error writing %s\n", path.c_str());
        std::exit(1);
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, sheet.w, sheet.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(sheet.w) * 3);
    for (int y = 0; y < sheet.h; ++y) {
        for (int x = 0; x < sheet.w; ++x) {
            const Col& c = sheet.at(x, y);
            row[x * 3] = static_cast<png_byte>(to_byte(c.r));
            row[x * 3 + 1] = static_cast<png_byte>(to_byte(c.g));
            row[x * 3 + 2] = static_cast<png_byte>(to_byte(c.b));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
}

}  // namespace img
