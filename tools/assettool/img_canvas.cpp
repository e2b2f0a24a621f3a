// The drawing kit's canvas: colours, supersampled rendering, coverage masks, shapes and noise.
#include "img_canvas.h"

#include <algorithm>

namespace img {

namespace {

// Box blur of one line of samples with a running sum; `stride` walks rows or columns.
void box_line(const float* in, float* out, int n, int stride, int r)
{
    // The window starts centred on sample 0, and indexes past either end repeat the edge sample,
    // so a constant line stays constant. With r = 1 the first sum is in[0] + in[0] + in[1]. A
    // double keeps rounding drift small as the sum runs along the line.
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += in[std::clamp(i, 0, n - 1) * stride];
    const double inv = 1.0 / (2 * r + 1);
    for (int i = 0; i < n; ++i) {
        out[i * stride] = static_cast<float>(sum * inv);
        // Slides the window by adding the sample that enters and dropping the one that leaves. The
        // leaving sample is read after earlier outputs were written, so in and out must not
        // overlap.
        sum += in[std::clamp(i + r + 1, 0, n - 1) * stride] - in[std::clamp(i - r, 0, n - 1) * stride];
    }
}

}  // namespace

// Channels are blended without weighting by coverage, so mixing towards an empty Col darkens the
// colour as well as fading it. t is not clamped.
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
    // The bottom counts only where the top lets it through. Two half-covered colours give a = 0.75
    // and kb = 0.25, so the top weighs 2/3 and the bottom 1/3.
    const float kb = bottom.a * (1 - top.a);
    return Col{(top.r * top.a + bottom.r * kb) / a, (top.g * top.a + bottom.g * kb) / a,
               (top.b * top.a + bottom.b * kb) / a, a};
}

Col add(const Col& c, const Col& glow)
{
    // Light adds to the premultiplied colour; coverage grows with the light's strength.
    const float pr = c.r * c.a + glow.r * glow.a, pg = c.g * c.a + glow.g * glow.a,
                pb = c.b * c.a + glow.b * glow.a;
    // Coverage must reach the brightest premultiplied channel, or dividing by it would push that
    // channel past 1. Glow (1, 0.5, 0) at 0.4 on an empty colour gives a = 0.4 and keeps its hue.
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
                    // Samples sit at the centres of the sub-cells: with ss = 2 the offsets are
                    // 0.25 and 0.75. ss must be at least 1.
                    const Col c = f(x + (i + 0.5f) * step, y + (j + 0.5f) * step);
                    const float ca = clamp01(c.a);
                    r += c.r * ca; g += c.g * ca; b += c.b * ca; a += ca;
                }
            Col& o = im.at(x, y);
            o.a = a / n;
            // Colour is divided by the summed coverage, not by the sample count. One opaque red
            // sample among four gives full red at coverage 0.25 instead of a dark red edge. Pixels
            // without coverage stay transparent black.
            if (a > 0) { o.r = r / a; o.g = g / a; o.b = b / a; }
        }
    return im;
}

Image outlined(const Image& im, const Col& rim)
{
    // Neighbours are read from im and results go to the copy, so the rim cannot grow from itself.
    Image out = im;
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x) {
            float a = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= im.w || yy >= im.h) continue;
                    // Diagonal neighbours count less, which softens the rim at corners.
                    const float w = (dx && dy) ? 0.6f : 1.0f;
                    a = std::max(a, im.at(xx, yy).a * w);
                }
            out.at(x, y) = over(im.at(x, y), with_alpha(rim, a * rim.a));
        }
    return out;
}

float Mask::at(float x, float y) const
{
    // Sample i lies at (i + 0.5) / k in picture pixels. With k = 2, x = 0.75 gives sx = 1 and hits
    // sample 1 exactly.
    const float sx = x * k - 0.5f, sy = y * k - 0.5f;
    // Floor, unlike a plain cast, keeps the fraction in 0..1 left of the first sample: sx = -0.5
    // gives x0 = -1 and fx = 0.5. Samples outside read as 0, so coverage fades out across the
    // border.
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
    // Converts the radius to samples, with at least 1, so even radius 0 softens a little. Radius 4
    // at k = 2 gives 8 / 1.7, rounded to 5. Repeated box passes approach a Gaussian.
    const int r = std::max(1, static_cast<int>(std::lround(radius * m.k / 1.7f)));
    std::vector<float> tmp(out.v.size());
    for (int pass = 0; pass < 3; ++pass) {
        // Rows go from out to tmp and columns back from tmp to out. This keeps input and output
        // apart for box_line and leaves each pass finished in out.
        for (int y = 0; y < m.h; ++y)
            box_line(&out.v[static_cast<size_t>(y) * m.w], &tmp[static_cast<size_t>(y) * m.w], m.w, 1, r);
        for (int x = 0; x < m.w; ++x) box_line(&tmp[x], &out.v[x], m.h, m.w, r);
    }
    return out;
}

Mask grow(const Mask& m, float radius)
{
    Mask g = blur(m, radius);
    // The gain turns blurred coverage of 0.4 and above solid, which moves the edge outwards.
    // Taking the maximum with the source keeps thin strokes that the blur weakened.
    for (size_t i = 0; i < g.v.size(); ++i) g.v[i] = std::max(m.v[i], clamp01(g.v[i] * 2.5f));
    return g;
}

float sd_circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

float sd_box(float x, float y, float cx, float cy, float hw, float hh, float round)
{
    // hw and hh include the rounding: the box is shrunk by round here and the distance is reduced
    // by it at the end. round should not exceed either half size.
    const float qx = std::fabs(x - cx) - hw + round, qy = std::fabs(y - cy) - hh + round;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - round;
}

float sd_segment(float x, float y, float ax, float ay, float bx, float by)
{
    const float px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
    // Projects the point onto the line and clamps to the ends. The ends must differ, because the
    // squared length is the divisor.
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
        // A ray towards larger x flips the state at each edge it crosses. The uneven comparison
        // counts a shared vertex consistently and skips horizontal edges, which would divide by
        // zero.
        if (((by > y) != (ay > y)) && (x < (ax - bx) * (y - by) / (ay - by) + bx)) inside = !inside;
    }
    return inside ? -d : d;
}

float sd_ellipse(float x, float y, float cx, float cy, float rx, float ry)
{
    const float nx = (x - cx) / rx, ny = (y - cy) / ry;
    const float len = std::hypot(nx, ny);
    // Zero on the outline, but scaled by the smaller radius elsewhere. With radii 10 and 5, a
    // point 10 beyond the long end reports 5.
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
        // Below the lobes the nearest outline point is either the notch at (0, 1) or a point on
        // the straight side u = v. m projects onto that side and stops at the tip; u > v means
        // outside.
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
    // Points alternate between outer and inner radius, starting outer, so sd_poly needs a count of
    // 2 * n here.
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
    // 24 bits fit a float exactly, so the result stays below 1.
    return (h & 0xFFFFFF) / 16777216.0f;
}

float value_noise(float x, float y, int seed, int px, int py)
{
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    // The second modulo handles negative cells: -1 with period 4 becomes 3. Cell p - 1 therefore
    // has cell 0 as its neighbour, and the pattern tiles. A period of 0 turns wrapping off.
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
        // Periods double along with the coordinates, so each octave still repeats over the
        // caller's original period. Dividing by norm keeps the sum in the range of one octave;
        // octaves must be at least 1.
        px *= 2; py *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

Col hsv(float h, float s, float v)
{
    h = std::fmod(h, 360.0f);
    // fmod keeps the sign, so -30 becomes 330 here. Hue 90 at full s and v gives hp = 1.5 and xx =
    // 0.5, hence (0.5, 1, 0).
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

}  // namespace img
