// Drawing kit of the asset tool's pictures, its canvas: colours, supersampled shading
// functions, coverage masks, signed-distance shapes and noise. The lettering and the file
// writers build on it (img_lettering.h, img_files.h).
// Every picture is a function of position evaluated at several sub-samples per pixel,
// so edges come out anti-aliased without any external renderer.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace img {

// Straight (not premultiplied) colour with coverage, components 0..1.
struct Col {
    float r = 0, g = 0, b = 0, a = 0;
};

inline Col rgb(float r, float g, float b, float a = 1.0f) { return Col{r, g, b, a}; }
inline Col hex(uint32_t v, float a = 1.0f)
{
    return Col{((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, a};
}
inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float mixf(float a, float b, float t) { return a + (b - a) * t; }
inline float smooth(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
Col mix(const Col& a, const Col& b, float t);   // also mixes coverage
Col scale(const Col& c, float k);               // brightness only
Col over(const Col& top, const Col& bottom);    // Porter-Duff "over"
Col add(const Col& c, const Col& glow);         // adds light (glow) and its coverage
Col with_alpha(const Col& c, float a);

// A finished picture: straight RGBA rows, top row first.
struct Image {
    int w = 0, h = 0;
    std::vector<Col> px;
    Col& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    const Col& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

using Shader = std::function<Col(float x, float y)>;
// Lays a one-pixel rim of `rim` around whatever the picture covers (a sticker outline).
Image outlined(const Image& im, const Col& rim);
// Evaluates the shader at ss x ss points per pixel (x, y in pixel units, 0..w) and
// averages them with premultiplied alpha.
Image render(int w, int h, int ss, const Shader& f);

// A coverage field (0..1) stored at `k` samples per picture pixel, read bilinearly.
struct Mask {
    int w = 0, h = 0;
    float k = 1;
    std::vector<float> v;
    float at(float x, float y) const;   // picture pixel coordinates
};
Mask make_mask(int w, int h, float k);
Mask blur(const Mask& m, float radius);          // three box passes, radius in picture pixels
Mask grow(const Mask& m, float radius);          // soft dilation (for outlines)

// Shapes: negative inside, distances in the units of the arguments.
float sd_circle(float x, float y, float cx, float cy, float r);
float sd_box(float x, float y, float cx, float cy, float hw, float hh, float round);
float sd_poly(float x, float y, const float* pts, int n);   // convex or star polygon, pts x,y pairs
float sd_segment(float x, float y, float ax, float ay, float bx, float by);
float sd_ellipse(float x, float y, float cx, float cy, float rx, float ry);   // approximate
float sd_heart(float x, float y, float cx, float cy, float size);
void regular_poly(float cx, float cy, float r, int n, float rot, std::vector<float>& out);
void star_poly(float cx, float cy, float r_out, float r_in, int n, float rot, std::vector<float>& out);
inline float cover(float d, float aa) { return clamp01(0.5f - d / aa); }

// Seeded noise; no state outside its arguments.
float hash2(int x, int y, int seed);
float value_noise(float x, float y, int seed, int period_x = 0, int period_y = 0);
float fbm(float x, float y, int seed, int octaves, int period_x = 0, int period_y = 0);

// Small seeded generator for placed details (stars, grains).
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed * 2654435761u + 12345u) {}
    uint32_t next() { s ^= s << 13; s ^= s >> 17; s ^= s << 5; return s; }
    float uni() { return (next() >> 8) * (1.0f / 16777216.0f); }
};

Col hsv(float h_deg, float s, float v);

}  // namespace img
