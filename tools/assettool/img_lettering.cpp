// The drawing kit's lettering: DejaVu Sans Bold through FreeType, laid out by our own code.
#include "img_lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace img {

namespace {

// Turns text into coverage from 0 to 1: FreeType renders the glyphs, a pen places them in a row,
// and they are stamped into a float buffer. Both entry points lay the text out once to measure its
// ink, again if it is too wide, and only then stamp it. They share one face, opened on first use,
// whose size and transform each layout sets afresh, so calls must not overlap.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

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

// Holds its own copy of the pixels, because FreeType reuses the glyph slot on the next load. After
// that, bmp serves only for its rows, width and pitch; its buffer pointer must not be read.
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
    // The matrix is 16.16 fixed point: a widen of 1.5 gives 98304, and only x is stretched. It
    // stays on the shared face, so it is set even for a widen of 1.
    FT_Matrix m{static_cast<FT_Fixed>(widen * 65536.0f), 0, 0, 0x10000};
    FT_Set_Transform(face, &m, nullptr);
    std::vector<Laid> out;
    int pen = 0;
    FT_UInt prev = 0;
    // Starting inside out lets the first inked glyph set all four edges. Without any ink the box
    // stays that way, and x1 <= x0 tells the caller.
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
        // Advances come in 1/64 pixel, hence the shift. Tracking is a fraction of the em: 0.02 at
        // 102 pixels adds 2 pixels after each glyph.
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
            // Taking the maximum, not the sum, keeps overlapping soft edges from exceeding full
            // coverage.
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
        // Shrinks in proportion, rounding down: 102 pixels with 400 of ink and room for 355.2
        // become 90.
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
    // A glyph without ink leaves out all zero, and the caller can skip the cell.
    if (x1 <= x0) return false;
    if (x1 - x0 > max_w * k) {
        // Wide letters (M, W) are narrowed rather than shrunk, so every glyph keeps the
        // same height and baseline.
        laid = lay_out(s, pixels, 0, x0, x1, y0, y1, widen * (max_w * k) / (x1 - x0));
    }
    const int big = cell * k;
    std::vector<float> hi(static_cast<size_t>(big) * big, 0.0f);
    const int ox = big / 2 - (x0 + x1) / 2;
    // Only x is centred by ink; y follows the baseline, so letters line up across cells. A
    // baseline of 22.4 becomes row 90 of the 128 in an enlarged 32-pixel cell.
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

}  // namespace img
