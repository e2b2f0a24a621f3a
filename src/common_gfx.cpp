// Pictures on the logical screen, by topic: the loader, binding and the levels a picture is
// sampled from, the clear margin of a picture, the plain and lit sprites, the sprite around a
// clear middle, sprites in one draw, and the projections.
#include "common_gfx.h"

#include "common_report.h"
#include "datafile.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

float common_aspect_ratio = 4.0f / 3.0f;
float common_effective_display_width = 800.0f;

// ---- the loader, binding and levels -----------------------------------------------------

namespace {

// Reports keep the name of the module this file was split from: what stderr says stays fixed.
constexpr const char* COMMON_SRC = "src/common";
constexpr int GL_LEAST_TEXTURE_SIZE = 64;   // what every OpenGL must take

// Every conversion Allegro offers between colour depths, but none that drops a 32-bit
// picture's alpha: COLORCONV_TOTAL would also turn 32-bit pictures with alpha into 24-bit
// ones, and every sprite would lose its transparency.
constexpr int COMMON_PICTURE_CONVERSION = COLORCONV_KEEP_ALPHA;
static_assert(COMMON_PICTURE_CONVERSION == 0xFFFFF, "the loader's conversion, bit for bit as it has always been");

// Report codes of the loader.
constexpr int LINE_IMAGE_MISSING = 263;
constexpr int LINE_IMAGE_UNREADABLE = 261;

// Names are handed out by us, never asked of OpenGL, and never reused.
unsigned int texture_name = 1;
// The whole binding cache: the name most recently bound through it.
unsigned int prev_tex = 0;

// A block of a picture's texels: columns x0 to x1 and rows y0 to y1, the ends left out.
struct CommonTexels {
    int x0, y0, x1, y1;
};

// Every picture the loader handed out, by name (names beyond the pool are drawn as they come):
// the size of its full-size level and its last mipmap's number, the one level it is sampled
// from just now (or COMMON_EVERY_LEVEL), whether from its nearest texel, and the box of its
// texels that are not fully transparent (all of them for a picture without alpha).
constexpr unsigned int COMMON_SIZED_PICTURES = 512;
struct CommonPictureSize {
    int w, h;
    int last_level;
    int level;
    bool nearest;
    CommonTexels shown;
};
CommonPictureSize common_picture_sizes[COMMON_SIZED_PICTURES] = {};

// Whether the loader sized this picture: only those are sampled any other way than as loaded.
bool common_sized(unsigned int name)
{
    return name < COMMON_SIZED_PICTURES && common_picture_sizes[name].w != 0;
}

// The loader's filter takes the mipmap nearest to the level of detail, the base two logarithm
// of the texels to a window pixel along the more shrunk axis: level k from k - 1/2 to k + 1/2
// (level 0 for anything drawn larger, too). A picture drawn within this much of level k's
// middle, up to 1.35 texels to a pixel for the full-size level, takes level k whatever the
// renderer's approximate logarithm gives, and is sampled from that level alone; nearer the
// line between two levels, from all of them, as the loader left it.
constexpr double COMMON_ONE_LEVEL_REACH = 0.433;   // log2(1.35)
// The loader's filter for a picture drawn smaller, and the one a picture goes back to after
// sampling texel by texel or from one level.
constexpr GLint COMMON_LOADED_MIN_FILTER = GL_LINEAR_MIPMAP_NEAREST;

// How far off a whole pixel a corner may land and still count as on it: well under what the
// renderer's vertex snapping (a 256th of a pixel) and the bilinear filter's weights resolve,
// and well over the rounding of the projection's own arithmetic.
constexpr double COMMON_WHOLE_PIXEL_SLACK = 1.0 / 1024.0;

// The box of the texels whose alpha is not 0, of a picture in R, G, B, A bytes, top row first;
// empty (x0 == x1) when every texel is clear.
CommonTexels common_texels_not_clear(const std::vector<unsigned char>& rgba, int w, int h)
{
    CommonTexels box{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (rgba[(static_cast<size_t>(y) * w + x) * 4 + 3] == 0)
                continue;
            box = CommonTexels{std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
        }
    return box.x1 == 0 ? CommonTexels{0, 0, 0, 0} : box;
}

BITMAP* common_green_pixel()
{
    BITMAP* bmp = create_bitmap_ex(24, 1, 1);
    putpixel(bmp, 0, 0, makecol24(0, 255, 0));
    return bmp;
}

int common_max_texture_side()
{
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side < GL_LEAST_TEXTURE_SIZE ? GL_LEAST_TEXTURE_SIZE : side;
}

// A picture the texture can take, or nullptr after the report. The header is checked before
// anything is decoded: a few bytes claiming 16384x16384 pixels would otherwise take gigabytes
// and half a minute, and a cut file would be taken in silence.
BITMAP* common_decode_picture(const char* path)
{
    std::vector<unsigned char> bytes;
    const int got = DATAFILE_read(path, &bytes);
    if (got == DATAFILE_MISSING) {
        // Named after the loader every module calls: this line's text is fixed, whichever
        // helper of the loader writes it.
        COMMON_report(true, COMMON_SRC, "COMMON_load_texture", LINE_IMAGE_MISSING, "missing image: %s", path);
        return nullptr;
    }
    BITMAP* bmp = nullptr;
    if (got == DATAFILE_OK)
        bmp = DATAFILE_decode_image(bytes.data(), bytes.size(), DATAFILE_image_format(path),
                                    common_max_texture_side());
    if (bmp == nullptr)
        COMMON_report(true, COMMON_SRC, __func__, LINE_IMAGE_UNREADABLE, "unreadable image: %s", path);
    return bmp;
}

// The renderer makes a picture's mipmaps by drawing each level into it, and a software
// renderer then counts the picture among its drawings until it happens to reuse the scenes
// that drew them, which may be never: every draw that samples the picture would first wait
// for all drawn so far, once a frame, in the middle of it. So the mipmaps are made on a
// scratch picture and copied level by level into the real one, which only the CPU ever
// writes: the renderer's own mipmaps, byte for byte, and nothing to wait for. The picture
// still generates its mipmaps whenever it is given a new image, as every loaded picture
// does; it is never given one again. Leaves `name` bound with the loader's filter; `pixels`
// holds the picture and is reused for its levels.
constexpr GLuint COMMON_MIPMAP_SCRATCH = 0x7fff0000u;   // far above any name handed out

void common_upload_with_mipmaps(unsigned int name, GLenum format, int w, int h, int last,
                                std::vector<unsigned char>* pixels)
{
    GLint pack_alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack_alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, COMMON_MIPMAP_SCRATCH);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, format, GL_UNSIGNED_BYTE, pixels->data());
    glBindTexture(GL_TEXTURE_2D, name);
    prev_tex = name;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, COMMON_LOADED_MIN_FILTER);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, format, GL_UNSIGNED_BYTE, pixels->data());
    // Read only once the renderer has drawn them all: Mesa's software renderer has been seen to
    // hand back a level it had not yet drawn.
    glFinish();
    for (int level = 1; level <= last; ++level) {
        glBindTexture(GL_TEXTURE_2D, COMMON_MIPMAP_SCRATCH);
        glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, pixels->data());
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, level, format, std::max(w >> level, 1), std::max(h >> level, 1), 0, format,
                     GL_UNSIGNED_BYTE, pixels->data());
    }
    glDeleteTextures(1, &COMMON_MIPMAP_SCRATCH);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment);
}

} // namespace

unsigned int COMMON_load_texture(const char* path)
{
    // Alpha images arrive as 32-bit RGBA, everything else as 24-bit RGB; the level-map
    // reader relies on that staying in force after the call.
    set_color_depth(24);
    set_color_conversion(COMMON_PICTURE_CONVERSION);

    BITMAP* bmp = common_decode_picture(path);
    if (bmp == nullptr)
        bmp = common_green_pixel();

    const int bpp = bitmap_color_depth(bmp);
    const GLenum format = (bpp == 8) ? GL_LUMINANCE : (bpp == 32) ? GL_RGBA : GL_RGB;
    const int channels = (bpp == 8) ? 1 : (bpp == 32) ? 4 : 3;

    const unsigned int name = texture_name;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    // Allegro stores pixels in its own packed order; repack as R, G, B(, A) bytes, top row first.
    const int w = bmp->w, h = bmp->h;
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * channels);
    {
        unsigned char* p = pixels.data();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int c = getpixel(bmp, x, y);
                if (channels == 1) {
                    *p++ = static_cast<unsigned char>(c);
                } else {
                    *p++ = static_cast<unsigned char>(getr_depth(bpp, c));
                    *p++ = static_cast<unsigned char>(getg_depth(bpp, c));
                    *p++ = static_cast<unsigned char>(getb_depth(bpp, c));
                    if (channels == 4)
                        *p++ = static_cast<unsigned char>(geta_depth(bpp, c));
                }
            }
        }
    }
    int last = 0;
    while ((std::max(w, h) >> (last + 1)) > 0)
        ++last;
    // Found before the upload, which reuses the bytes for the mipmaps.
    const CommonTexels shown = channels == 4 ? common_texels_not_clear(pixels, w, h) : CommonTexels{0, 0, w, h};
    common_upload_with_mipmaps(name, format, w, h, last, &pixels);
    if (name < COMMON_SIZED_PICTURES)
        common_picture_sizes[name] = CommonPictureSize{w, h, last, COMMON_EVERY_LEVEL, false, shown};

    destroy_bitmap(bmp);
    ++texture_name;
    return name;
}

unsigned int COMMON_load_clamped_texture(const char* path, GLint wrap)
{
    const unsigned int name = COMMON_load_texture(path);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return name;
}

void COMMON_bind_texture(unsigned int name)
{
    if (name != prev_tex) {
        glBindTexture(GL_TEXTURE_2D, name);
        prev_tex = name;
    }
}

namespace {

// Texture parameters are set only when the choice changes: each change makes the software
// renderer store its fragment state again. One level is sampled as OpenGL samples a picture
// whose filter has no mipmaps: from its base level alone, which spares the software renderer
// its per-pixel level of detail.
void common_choose_filter(unsigned int name, int level, bool nearest)
{
    CommonPictureSize& pic = common_picture_sizes[name];
    if (nearest)
        level = 0;
    if (nearest == pic.nearest && level == pic.level)
        return;
    COMMON_bind_texture(name);
    if (nearest != pic.nearest)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    const GLint min_filter = nearest ? GL_NEAREST : (level == COMMON_EVERY_LEVEL) ? COMMON_LOADED_MIN_FILTER : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    if (std::max(level, 0) != std::max(pic.level, 0))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, std::max(level, 0));
    pic.nearest = nearest;
    pic.level = level;
}

bool common_near_whole(double v)
{
    return std::fabs(v - std::floor(v + 0.5)) <= COMMON_WHOLE_PIXEL_SLACK;
}

// Where logical units land in the window, read once for a run of sprites: window x is
// x0 + x * sx, window y is y0 + y * sy. `plain` is false when the model-view turns, scales or
// moves anything, or the projection mixes the axes: no sprite is then taken as texel to pixel.
struct CommonPixelGrid {
    bool plain;
    double x0, sx, y0, sy;
};

CommonPixelGrid common_pixel_grid()
{
    GLfloat mv[16], pr[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    bool plain = pr[15] == 1.0f;
    for (int i = 0; i < 16; ++i)
        plain = plain && mv[i] == ((i % 5 == 0) ? 1.0f : 0.0f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 11})
        plain = plain && pr[i] == 0.0f;
    GLint view[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, view);
    const double half_w = view[2] * 0.5, half_h = view[3] * 0.5;
    return CommonPixelGrid{plain, view[0] + (pr[12] + 1.0) * half_w, pr[0] * half_w,
                           view[1] + (pr[13] + 1.0) * half_h, pr[5] * half_h};
}

bool common_lies_texel_to_pixel(const CommonPixelGrid& grid, unsigned int name, float x, float y, float w, float h)
{
    if (!grid.plain || !common_sized(name) || w <= 0 || h <= 0)
        return false;
    const CommonPictureSize& pic = common_picture_sizes[name];
    const double x0 = grid.x0 + x * grid.sx, x1 = grid.x0 + (x + w) * grid.sx;
    const double y0 = grid.y0 + y * grid.sy, y1 = grid.y0 + (y + h) * grid.sy;
    return common_near_whole(x0) && common_near_whole(y0) && common_near_whole(x1) && common_near_whole(y1) &&
           std::fabs(std::fabs(x1 - x0) - pic.w) <= COMMON_WHOLE_PIXEL_SLACK &&
           std::fabs(std::fabs(y1 - y0) - pic.h) <= COMMON_WHOLE_PIXEL_SLACK;
}

// The level the loader's filter takes for a picture drawn at w x h logical units on `grid`.
int common_one_level(const CommonPixelGrid& grid, unsigned int name, float w, float h)
{
    if (!grid.plain || !common_sized(name))
        return COMMON_EVERY_LEVEL;
    const CommonPictureSize& pic = common_picture_sizes[name];
    const double pixels_w = std::fabs(w * grid.sx), pixels_h = std::fabs(h * grid.sy);
    if (pixels_w <= 0.0 || pixels_h <= 0.0)
        return COMMON_EVERY_LEVEL;
    const double detail = std::log2(std::max(pic.w / pixels_w, pic.h / pixels_h));
    if (detail <= COMMON_ONE_LEVEL_REACH)
        return 0;
    if (detail >= pic.last_level)
        return pic.last_level;
    const double nearest = std::floor(detail + 0.5);
    return std::fabs(detail - nearest) <= COMMON_ONE_LEVEL_REACH ? static_cast<int>(nearest) : COMMON_EVERY_LEVEL;
}

void common_choose_sampling(const CommonPixelGrid& grid, unsigned int name, float w, float h, bool nearest)
{
    if (common_sized(name))
        common_choose_filter(name, common_one_level(grid, name, w, h), nearest);
}

} // namespace

void COMMON_choose_levels(unsigned int name, float w, float h)
{
    common_choose_sampling(common_pixel_grid(), name, w, h, false);
}

int COMMON_one_level(unsigned int name, float w, float h)
{
    return common_one_level(common_pixel_grid(), name, w, h);
}

bool COMMON_texel_to_pixel(unsigned int name, float x, float y, float w, float h)
{
    return common_lies_texel_to_pixel(common_pixel_grid(), name, x, y, w, h);
}

void COMMON_choose_sampling(unsigned int name, float x, float y, float w, float h)
{
    const CommonPixelGrid grid = common_pixel_grid();
    common_choose_sampling(grid, name, w, h, common_lies_texel_to_pixel(grid, name, x, y, w, h));
}

// ---- the clear margin of a picture --------------------------------------------------------

namespace {

// Whether a fragment of alpha 0 leaves the screen exactly as it is under OpenGL's state just
// now: the picture modulated by the colour (so its alpha stays 0), blended by its alpha onto
// what is there or added to it, its alpha too, with no depth, stencil or logic to write.
bool common_clear_fragments_change_nothing()
{
    if (!glIsEnabled(GL_BLEND) || glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_STENCIL_TEST) ||
        glIsEnabled(GL_COLOR_LOGIC_OP))
        return false;
    GLint env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    constexpr GLenum ASKED[6] = {GL_BLEND_SRC_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_RGB,
                                 GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION, GL_BLEND_EQUATION_ALPHA};
    GLint f[6] = {};
    for (int i = 0; i < 6; ++i)
        glGetIntegerv(ASKED[i], &f[i]);
    auto keeps = [](GLint dst) { return dst == GL_ONE_MINUS_SRC_ALPHA || dst == GL_ONE; };
    return env == GL_MODULATE && f[0] == GL_SRC_ALPHA && f[1] == GL_SRC_ALPHA && keeps(f[2]) && keeps(f[3]) &&
           f[4] == GL_FUNC_ADD && f[5] == GL_FUNC_ADD;
}

constexpr COMMON_BOX COMMON_WHOLE_PICTURE{0, 0, 1, 1};

// Sampled texel by texel, each texel fills exactly the pixels of its own square, so the
// pixels over the picture's fully transparent rows and columns show nothing but those
// texels; when such fragments change nothing, a quad cut back to the picture's other
// texels (cut along texel lines, which lie on whole pixels) gives every other pixel exactly
// as the whole quad does, and the renderer shades none of the clear margin.
COMMON_BOX common_shown_part(unsigned int name, bool texel_to_pixel)
{
    if (!texel_to_pixel || !common_sized(name))
        return COMMON_WHOLE_PICTURE;
    const CommonPictureSize& pic = common_picture_sizes[name];
    const CommonTexels& t = pic.shown;
    if ((t.x0 == 0 && t.y0 == 0 && t.x1 == pic.w && t.y1 == pic.h) || !common_clear_fragments_change_nothing())
        return COMMON_WHOLE_PICTURE;
    const float w = static_cast<float>(pic.w), h = static_cast<float>(pic.h);
    return COMMON_BOX{static_cast<float>(t.x0) / w, static_cast<float>(t.y0) / h, static_cast<float>(t.x1) / w,
                      static_cast<float>(t.y1) / h};
}

} // namespace

COMMON_BOX COMMON_shown_part(unsigned int name, float x, float y, float w, float h)
{
    return common_shown_part(name, common_lies_texel_to_pixel(common_pixel_grid(), name, x, y, w, h));
}

// ---- shading ----------------------------------------------------------------------------

void COMMON_shade(COMMON_SHADING shading)
{
    // OpenGL ignores a call that changes nothing, so the renderer stores no new state for it.
    glShadeModel(shading == COMMON_CORNER_COLOURS ? GL_SMOOTH : GL_FLAT);
}

// ---- plain and lit sprites --------------------------------------------------------------

namespace {

void common_draw_fan(const float* verts, const float* uvs, int count)
{
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    glDrawArrays(GL_TRIANGLE_FAN, 0, count);
}

// The current colour, handed to the driver as a colour array instead of as a constant. The
// picture is the same (the array repeats the colour at every corner), but Mesa's software
// renderer keeps a constant colour among the fragment program's constants and stores its whole
// fragment state again (some 33 KB) every time one changes; as an array the colour is a
// varying, so a run of sprites that differ only in tint (stars, fading pictures) shares one
// stored state. The array is off again afterwards, as the callers that draw their own
// arrays expect, and the current colour is kept as it was.
void common_draw_fan_tinted(const float* verts, const float* uvs)
{
    constexpr int CORNERS = 4;
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    float cols[CORNERS * 4];
    for (int v = 0; v < CORNERS; ++v)
        std::memcpy(&cols[v * 4], colour, sizeof colour);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, cols);
    COMMON_shade(COMMON_ONE_COLOUR);
    common_draw_fan(verts, uvs, CORNERS);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4fv(colour);
}

} // namespace

void COMMON_draw_sprite(unsigned int name, float x, float y, float z, int w, int h)
{
    const CommonPixelGrid grid = common_pixel_grid();
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const bool texel_to_pixel = common_lies_texel_to_pixel(grid, name, x, y, fw, fh);
    common_choose_sampling(grid, name, fw, fh, texel_to_pixel);
    COMMON_bind_texture(name);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_TEXTURE_2D);
    // The whole picture, x to x + w, unless its clear margin can be left out.
    const COMMON_BOX p = common_shown_part(name, texel_to_pixel);
    const float x1 = x + fw * p.u0, x2 = x + fw * p.u1, y1 = y + fh * p.v0, y2 = y + fh * p.v1;
    const float verts[] = {x1, y1, z, x2, y1, z, x2, y2, z, x1, y2, z};
    const float uvs[] = {p.u0, p.v0, p.u1, p.v0, p.u1, p.v1, p.u0, p.v1};
    common_draw_fan_tinted(verts, uvs);
}

void COMMON_draw_lit_sprite(unsigned int name, float x, float y, float z, int w, int h,
                            float l_tl, float l_tr, float l_br, float l_bl)
{
    COMMON_choose_sampling(name, x, y, static_cast<float>(w), static_cast<float>(h));
    COMMON_bind_texture(name);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_TEXTURE_2D);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float mid = (l_br + l_bl + l_tr + l_tl) * 0.25f;
    const float verts[] = {x + fw * 0.5f, y + fh * 0.5f, z, x, y, z, x + fw, y, z,
                           x + fw, y + fh, z, x, y + fh, z, x, y, z};
    const float uvs[] = {0.5f, 0.5f, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    float cols[24];
    const float levels[6] = {mid, l_tl, l_tr, l_br, l_bl, l_tl};
    for (int v = 0; v < 6; ++v) {
        cols[v * 4 + 0] = cols[v * 4 + 1] = cols[v * 4 + 2] = levels[v];
        cols[v * 4 + 3] = 1.0f;
    }
    glColorPointer(4, GL_FLOAT, 0, cols);
    COMMON_shade(COMMON_CORNER_COLOURS);
    common_draw_fan(verts, uvs, 6);
    glDisableClientState(GL_COLOR_ARRAY);
}

// ---- the sprite around a clear middle ---------------------------------------------------

namespace {

constexpr int HOLE_LEVELS = 2;   // the picture and its first mipmap
constexpr int HOLE_MIN_SIDE = 8;

// The zero-alpha rectangle around the centre of one mipmap level, less one texel on every
// side for the bilinear filter, as fractions; false when the centre is not clear or the
// rectangle is not wholly clear.
bool common_level_hole(int level, COMMON_HOLE* hole)
{
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    if (w < HOLE_MIN_SIDE || h < HOLE_MIN_SIDE)
        return false;
    std::vector<unsigned char> alpha(static_cast<size_t>(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    auto a = [&](int x, int y) { return alpha[static_cast<size_t>(y) * w + x]; };
    const int cx = w / 2, cy = h / 2;
    if (a(cx, cy) != 0)
        return false;
    int x0 = cx, x1 = cx, y0 = cy, y1 = cy;
    while (x0 > 0 && a(x0 - 1, cy) == 0)
        --x0;
    while (x1 < w - 1 && a(x1 + 1, cy) == 0)
        ++x1;
    while (y0 > 0 && a(cx, y0 - 1) == 0)
        --y0;
    while (y1 < h - 1 && a(cx, y1 + 1) == 0)
        ++y1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (a(x, y) != 0)
                return false;
    // A sample within a texel of a texel that is not clear may pick some of its alpha up.
    ++x0;
    ++y0;
    if (x1 - x0 < 1 || y1 - y0 < 1)
        return false;
    *hole = COMMON_HOLE{static_cast<float>(x0) / w, static_cast<float>(y0) / h, static_cast<float>(x1) / w,
                        static_cast<float>(y1) / h, w};
    return true;
}

// The window pixels whose centres lie inside [a, b] of logical units along one axis.
void common_pixels_within(float a, float b, float logical, int origin, int pixels, int* first, int* last)
{
    const float scale = static_cast<float>(pixels) / logical;
    *first = origin + static_cast<int>(std::ceil(a * scale - 0.5f));
    *last = origin + static_cast<int>(std::floor(b * scale - 0.5f));
}

// A block of window pixels, first to last column and row, both ends included; rows counted
// from the bottom, as OpenGL counts them.
struct CommonPixels {
    int col0, col1, row0, row1;
};

bool common_no_pixels(const CommonPixels& p)
{
    return p.col1 < p.col0 || p.row1 < p.row0;
}

// Scissor rectangles (x, y, w, h) holding exactly the pixels of `outer` that are not in
// `hole` (which lies inside it): below, above, left of and right of the hole. Returns how many.
int common_strips_around(const CommonPixels& outer, const CommonPixels& hole, GLint strips[4][4])
{
    const GLint all[4][4] = {
        {outer.col0, outer.row0, outer.col1 - outer.col0 + 1, hole.row0 - outer.row0},
        {outer.col0, hole.row1 + 1, outer.col1 - outer.col0 + 1, outer.row1 - hole.row1},
        {outer.col0, hole.row0, hole.col0 - outer.col0, hole.row1 - hole.row0 + 1},
        {hole.col1 + 1, hole.row0, outer.col1 - hole.col1, hole.row1 - hole.row0 + 1}};
    int n = 0;
    for (const GLint* s : all) {
        if (s[2] <= 0 || s[3] <= 0)
            continue;
        std::memcpy(strips[n++], s, sizeof all[0]);
    }
    return n;
}

} // namespace

COMMON_HOLE COMMON_find_clear_middle(unsigned int name)
{
    COMMON_HOLE hole{0, 0, 0, 0, 0};
    COMMON_bind_texture(name);
    for (int level = 0; level < HOLE_LEVELS; ++level) {
        COMMON_HOLE h{};
        if (!common_level_hole(level, &h))
            return COMMON_HOLE{0, 0, 0, 0, 0};
        hole = level == 0 ? h
                          : COMMON_HOLE{std::max(hole.u0, h.u0), std::max(hole.v0, h.v0), std::min(hole.u1, h.u1),
                                        std::min(hole.v1, h.v1), hole.width};
    }
    return hole;
}

void COMMON_draw_sprite_around(unsigned int name, float x, float y, float z, int w, int h, const COMMON_HOLE& hole)
{
    GLint view[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, view);
    const float logical_w = COMMON_LOGICAL_HEIGHT * common_aspect_ratio, logical_h = COMMON_LOGICAL_HEIGHT;
    const float drawn = static_cast<float>(w) * static_cast<float>(view[2]) / logical_w;
    int px0 = 0, px1 = -1, row0 = 0, row1 = -1;
    if (hole.u0 < hole.u1 && hole.v0 < hole.v1 && drawn * 2.0f >= static_cast<float>(hole.width)) {
        common_pixels_within(x + hole.u0 * static_cast<float>(w), x + hole.u1 * static_cast<float>(w), logical_w,
                             view[0], view[2], &px0, &px1);
        // Rows counted from the top; OpenGL counts window rows from the bottom.
        common_pixels_within(y + hole.v0 * static_cast<float>(h), y + hole.v1 * static_cast<float>(h), logical_h,
                             0, view[3], &row0, &row1);
    }
    if (px1 < px0 || row1 < row0) {
        COMMON_draw_sprite(name, x, y, z, w, h);
        return;
    }
    const int top = view[1] + view[3];
    const CommonPixels screen{view[0], view[0] + view[2] - 1, view[1], top - 1};
    const CommonPixels middle{px0, px1, top - 1 - row1, top - 1 - row0};
    // The same quad each time, so every pixel drawn is exactly the one a single draw gives.
    GLint strips[4][4];
    const int n = common_strips_around(screen, middle, strips);
    glEnable(GL_SCISSOR_TEST);
    for (int k = 0; k < n; ++k) {
        glScissor(strips[k][0], strips[k][1], strips[k][2], strips[k][3]);
        COMMON_draw_sprite(name, x, y, z, w, h);
    }
    glDisable(GL_SCISSOR_TEST);
}

// ---- many sprites of one picture in one draw --------------------------------------------

namespace {

// A fixed pool; a longer run is drawn in several draws.
constexpr int SPRITE_BATCH_QUADS = 512;
constexpr int SPRITE_BATCH_VERTS = SPRITE_BATCH_QUADS * 6;
float sprite_batch_verts[SPRITE_BATCH_VERTS * 3];
float sprite_batch_uvs[SPRITE_BATCH_VERTS * 2];
float sprite_batch_cols[SPRITE_BATCH_VERTS * 4];
int sprite_batch_quads = 0;
unsigned int sprite_batch_picture = 0;
int sprite_batch_level = COMMON_EVERY_LEVEL;   // the one level every sprite so far takes
bool sprite_batch_texel_to_pixel = false;   // every sprite so far lies texel to pixel
CommonPixelGrid sprite_batch_grid{false, 0, 0, 0, 0};

// Every quad of the run cut back to the part `p` of its picture, corners and texture
// coordinates alike; nothing when that part is the whole picture.
void common_cut_quads(const COMMON_BOX& p)
{
    if (p.u0 == 0 && p.v0 == 0 && p.u1 == 1 && p.v1 == 1)
        return;
    constexpr int TOP_LEFT = 0, BOTTOM_RIGHT = 2;   // of each quad's six corners, as added
    for (int q = 0; q < sprite_batch_quads; ++q) {
        float* v = &sprite_batch_verts[q * 6 * 3];
        const float x1 = v[TOP_LEFT * 3], y1 = v[TOP_LEFT * 3 + 1];
        const float fw = v[BOTTOM_RIGHT * 3] - x1, fh = v[BOTTOM_RIGHT * 3 + 1] - y1;
        for (int k = 0; k < 6; ++k) {
            float* uv = &sprite_batch_uvs[(q * 6 + k) * 2];
            uv[0] = uv[0] == 0 ? p.u0 : p.u1;
            uv[1] = uv[1] == 0 ? p.v0 : p.v1;
            v[k * 3] = x1 + fw * uv[0];
            v[k * 3 + 1] = y1 + fh * uv[1];
        }
    }
}

void common_flush_sprites()
{
    if (sprite_batch_quads == 0)
        return;
    if (common_sized(sprite_batch_picture))
        common_choose_filter(sprite_batch_picture, sprite_batch_level, sprite_batch_texel_to_pixel);
    common_cut_quads(common_shown_part(sprite_batch_picture, sprite_batch_texel_to_pixel));
    glVertexPointer(3, GL_FLOAT, 0, sprite_batch_verts);
    glTexCoordPointer(2, GL_FLOAT, 0, sprite_batch_uvs);
    glColorPointer(4, GL_FLOAT, 0, sprite_batch_cols);
    COMMON_shade(COMMON_ONE_COLOUR);   // every quad's six corners share its colour
    glDrawArrays(GL_TRIANGLES, 0, sprite_batch_quads * 6);
    sprite_batch_quads = 0;
}

} // namespace

void COMMON_begin_sprites(unsigned int name)
{
    COMMON_bind_texture(name);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_COLOR_ARRAY);
    sprite_batch_quads = 0;
    sprite_batch_picture = name;
    sprite_batch_grid = common_pixel_grid();
}

void COMMON_add_sprite(float x, float y, float z, int w, int h, const float rgba[4])
{
    COMMON_add_quad(x, y, x + static_cast<float>(w), y + static_cast<float>(h), z, rgba);
}

void COMMON_add_quad(float x1, float y1, float x2, float y2, float z, const float rgba[4])
{
    if (sprite_batch_quads == SPRITE_BATCH_QUADS)
        common_flush_sprites();
    const float fw = std::fabs(x2 - x1), fh = std::fabs(y2 - y1);
    const int level = common_one_level(sprite_batch_grid, sprite_batch_picture, fw, fh);
    sprite_batch_level = (sprite_batch_quads == 0 || level == sprite_batch_level) ? level : COMMON_EVERY_LEVEL;
    // Only the texture coordinates' own way round: a mirrored sprite is left to the filter.
    const bool exact = x2 > x1 && y2 > y1 && common_lies_texel_to_pixel(sprite_batch_grid, sprite_batch_picture, x1, y1, fw, fh);
    sprite_batch_texel_to_pixel = (sprite_batch_quads == 0 || sprite_batch_texel_to_pixel) && exact;
    // The two triangles a four-corner fan is made of, corners in the same order, so the
    // renderer rasterizes and interpolates them exactly as COMMON_draw_sprite's fan.
    const float corners[4][5] = {{x1, y1, z, 0, 0}, {x2, y1, z, 1, 0}, {x2, y2, z, 1, 1}, {x1, y2, z, 0, 1}};
    constexpr int FAN_AS_TRIANGLES[6] = {0, 1, 2, 0, 2, 3};
    const int first = sprite_batch_quads * 6;
    for (int k = 0; k < 6; ++k) {
        const float* c = corners[FAN_AS_TRIANGLES[k]];
        std::memcpy(&sprite_batch_verts[(first + k) * 3], c, 3 * sizeof(float));
        std::memcpy(&sprite_batch_uvs[(first + k) * 2], c + 3, 2 * sizeof(float));
        std::memcpy(&sprite_batch_cols[(first + k) * 4], rgba, 4 * sizeof(float));
    }
    ++sprite_batch_quads;
}

void COMMON_end_sprites()
{
    common_flush_sprites();
    glDisableClientState(GL_COLOR_ARRAY);
}

// ---- the part of a picture that shows --------------------------------------------------

namespace {

// Kept off the exact edge of where the bilinear filter can reach, for the rounding of the
// texture coordinates the renderer interpolates.
constexpr float LIT_SLACK_TEXELS = 0.25f;

// The window pixels of the quad (x1, y1)-(x2, y2) whose centres lie in `box`, a part of it
// given as fractions.
CommonPixels common_pixels_in(const CommonPixelGrid& grid, float x1, float y1, float x2, float y2, const COMMON_BOX& box)
{
    const double ax = grid.x0 + (x1 + box.u0 * (x2 - x1)) * grid.sx, bx = grid.x0 + (x1 + box.u1 * (x2 - x1)) * grid.sx;
    const double ay = grid.y0 + (y1 + box.v0 * (y2 - y1)) * grid.sy, by = grid.y0 + (y1 + box.v1 * (y2 - y1)) * grid.sy;
    return CommonPixels{static_cast<int>(std::ceil(std::min(ax, bx) - 0.5)),
                        static_cast<int>(std::floor(std::max(ax, bx) - 0.5)),
                        static_cast<int>(std::ceil(std::min(ay, by) - 0.5)),
                        static_cast<int>(std::floor(std::max(ay, by) - 0.5))};
}

bool common_box_empty(const COMMON_BOX& box)
{
    return box.u0 >= box.u1 || box.v0 >= box.v1;
}

} // namespace

void COMMON_find_lit_bounds(unsigned int name, COMMON_LIT_BOUNDS* bounds)
{
    for (int g = 0; g < COMMON_GREYS; ++g)
        bounds->lit[g] = bounds->dark[g] = COMMON_BOX{0, 0, 0, 0};
    COMMON_bind_texture(name);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w <= 0 || h <= 0)
        return;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // Where the texels of each brightest channel lie: the box about them, and the nearest to
    // the middle (as far along the farther axis); swept from the top grey down, each grey
    // takes in the texels that show above it.
    struct Reach {
        float lo_x, hi_x, lo_y, hi_y, nearest_middle;
    };
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float mid_x = fw * 0.5f, mid_y = fh * 0.5f;
    const Reach none{fw, -1, fh, -1, std::max(fw, fh)};
    std::vector<Reach> of_grey(COMMON_GREYS, none);
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* t = &rgb[static_cast<size_t>(i) * 3];
        Reach& r = of_grey[std::max({t[0], t[1], t[2]})];
        const float tx = static_cast<float>(i % w), ty = static_cast<float>(i / w);
        r = Reach{std::min(r.lo_x, tx), std::max(r.hi_x, tx), std::min(r.lo_y, ty), std::max(r.hi_y, ty),
                  std::min(r.nearest_middle, std::max(std::fabs(tx + 0.5f - mid_x), std::fabs(ty + 0.5f - mid_y)))};
    }
    // A texel reaches every sample within one and a half texels of its corner (k - 0.5 to
    // k + 1.5 along each axis): the bilinear filter reads the two texels about a sample.
    Reach lit = none;
    for (int g = COMMON_GREYS - 2; g >= 0; --g) {
        const Reach& r = of_grey[g + 1];
        lit = Reach{std::min(lit.lo_x, r.lo_x), std::max(lit.hi_x, r.hi_x), std::min(lit.lo_y, r.lo_y),
                    std::max(lit.hi_y, r.hi_y), std::min(lit.nearest_middle, r.nearest_middle)};
        if (lit.hi_x < 0)
            continue;
        bounds->lit[g] = COMMON_BOX{std::max(0.0f, (lit.lo_x - 0.5f - LIT_SLACK_TEXELS) / fw),
                                    std::max(0.0f, (lit.lo_y - 0.5f - LIT_SLACK_TEXELS) / fh),
                                    std::min(1.0f, (lit.hi_x + 1.5f + LIT_SLACK_TEXELS) / fw),
                                    std::min(1.0f, (lit.hi_y + 1.5f + LIT_SLACK_TEXELS) / fh)};
        const float half = lit.nearest_middle - 1.0f - LIT_SLACK_TEXELS;
        if (half > 0)
            bounds->dark[g] = COMMON_BOX{(mid_x - half) / fw, (mid_y - half) / fh, (mid_x + half) / fw, (mid_y + half) / fh};
    }
    // Above the brightest texel nothing shows at all; with no texel brighter than g, the lit
    // box of g stays empty.
}

void COMMON_add_quad_between(float x1, float y1, float x2, float y2, float z, const float rgba[4], const COMMON_BOX& outer,
                             const COMMON_BOX& inner)
{
    if (common_box_empty(outer))
        return;
    if (!sprite_batch_grid.plain) {
        COMMON_add_quad(x1, y1, x2, y2, z, rgba);
        return;
    }
    const CommonPixels shown = common_pixels_in(sprite_batch_grid, x1, y1, x2, y2, outer);
    if (common_no_pixels(shown))
        return;
    CommonPixels hole = common_box_empty(inner) ? CommonPixels{0, -1, 0, -1}
                                                : common_pixels_in(sprite_batch_grid, x1, y1, x2, y2, inner);
    hole = CommonPixels{std::max(hole.col0, shown.col0), std::min(hole.col1, shown.col1),
                        std::max(hole.row0, shown.row0), std::min(hole.row1, shown.row1)};
    GLint strips[4][4] = {{shown.col0, shown.row0, shown.col1 - shown.col0 + 1, shown.row1 - shown.row0 + 1}};
    const int n = common_no_pixels(hole) ? 1 : common_strips_around(shown, hole, strips);
    // The whole quad under each strip, as a draw of its own: the pixels drawn are exactly the
    // ones the whole quad gives there.
    common_flush_sprites();
    glEnable(GL_SCISSOR_TEST);
    for (int k = 0; k < n; ++k) {
        glScissor(strips[k][0], strips[k][1], strips[k][2], strips[k][3]);
        COMMON_add_quad(x1, y1, x2, y2, z, rgba);
        common_flush_sprites();
    }
    glDisable(GL_SCISSOR_TEST);
}

// ---- projections ------------------------------------------------------------------------

void COMMON_to_ortho()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double logical_h = COMMON_LOGICAL_HEIGHT;
    glOrtho(0.0, logical_h * common_aspect_ratio, logical_h, 0.0, -10.0, 100.0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void COMMON_to_perspective()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-common_aspect_ratio, common_aspect_ratio, -1.0, 1.0, 2.0, 4096.0);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
}

void COMMON_look_at(float ex, float ey, float ez, float tx, float ty, float tz)
{
    constexpr double DEG_PER_RAD = 57.29577951308232;
    const double dx = tx - ex, dy = ty - ey, dz = tz - ez;
    const double pitch = std::atan2(dy, std::hypot(dx, dz));
    const double yaw = std::atan2(-dx, -dz);
    glRotated(-pitch * DEG_PER_RAD, 1.0, 0.0, 0.0);
    glRotated(-yaw * DEG_PER_RAD, 0.0, 1.0, 0.0);
    glTranslated(-ex, -ey, -ez);
}
