// Pictures on the logical screen: the texture loader, the binding cache, the sprites (plain,
// lit by its corners, around a clear middle, and many of one picture in one draw), the
// mipmap levels and the filter a picture is sampled with, the part of a picture that can
// change the screen, and the projections.
// COMMON_setup (src/common) opens the display and sets the screen's shape; every module that
// draws a picture draws it through here, on the main thread.
#pragma once

#include <alleggl.h>

#include <array>

// The logical screen: this many units high whatever the window, as wide as the display's aspect.
constexpr int COMMON_LOGICAL_HEIGHT = 600;
extern float common_aspect_ratio;             // logical width / COMMON_LOGICAL_HEIGHT (4:3 windowed)
extern float common_effective_display_width;  // COMMON_LOGICAL_HEIGHT * aspect: 800 at 4:3

// What the draws here leave of OpenGL's state, for the caller that draws next. Between draws
// the game keeps the vertex and texture-coordinate arrays on (COMMON_setup turns them on; a
// module that turns one off for a draw of its own turns it on again before it draws through
// here) and the colour array off. Whatever they find, the draws here (COMMON_draw_sprite,
// COMMON_draw_lit_sprite, COMMON_draw_sprite_around, COMMON_end_sprites, and COMMON_glprint of
// src/common_text) leave the colour array off and the current colour as it was; the sprites
// also leave the normal array off (COMMON_glprint leaves it as it was). Each leaves
// GL_TEXTURE_2D on, its picture bound through COMMON_bind_texture's cache, and the vertex,
// texture-coordinate and colour pointers at arrays of its own that are gone once it returns:
// a caller that draws arrays sets the pointer of every array it has on. Each sets the shading
// its colours need (COMMON_shade) and leaves it so.

// How a draw's colour spreads over its triangles. Where every corner has the same colour, flat
// shading gives the very same pixels, and Mesa's software renderer then takes the colour once
// a triangle instead of interpolating its four channels at every pixel. Every draw here says
// which it needs; a caller drawing its own arrays with colours that differ from corner to
// corner asks for COMMON_CORNER_COLOURS first, and one with a single colour may ask for
// COMMON_ONE_COLOUR.
enum COMMON_SHADING { COMMON_ONE_COLOUR, COMMON_CORNER_COLOURS };
void COMMON_shade(COMMON_SHADING shading);

// Drawing. (x, y) is the top-left corner in logical units; z is passed through.
// Never fails: a missing picture, or one that is unreadable (not a regular file, larger than
// the GL context takes, or with less pixel data than its header promises), is reported and
// becomes one green pixel.
unsigned int COMMON_load_texture(const char* path);
// The same, with both wrap modes then set to `wrap` (GL_CLAMP or GL_CLAMP_TO_EDGE), for a
// picture drawn edge to edge or stretched, which must not pull in texels from its far edge.
unsigned int COMMON_load_clamped_texture(const char* path, GLint wrap);
void COMMON_bind_texture(unsigned int name);          // binds only when the name changes
// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
extern "C" void COMMON_draw_sprite(unsigned int name, float x, float y, float z, int w, int h);
// Before drawing a loaded picture at w x h logical units (every draw here does it itself): when
// that size leaves the renderer no other choice than one of its levels (the full size, or one
// mipmap), the picture is sampled from that level alone, which spares the software renderer its
// per-pixel choice of mipmap and gives the very same pixels; otherwise it is sampled from all
// its levels again. The loader's mipmaps stay as they are, and so does its bilinear filter: a
// picture a sprite left sampling texel by texel (below) gets it back. Binds the picture when
// it must change it. A draw by hand (its own arrays, its own texture coordinates) on the plain
// logical screen prepares its picture with this.
void COMMON_choose_levels(unsigned int name, float w, float h);
// That choice, for a picture drawn at w x h: the level sampled alone (0 for the full size), or
// COMMON_EVERY_LEVEL. Sprites of one picture that take the same level can share one draw
// without changing a pixel.
constexpr int COMMON_EVERY_LEVEL = -1;
int COMMON_one_level(unsigned int name, float w, float h);
// Whether a whole picture drawn at (x, y), w x h logical units, lies one texel to one window
// pixel with every corner on a whole pixel, on the plain logical screen (the model-view left
// alone). Every pixel centre then falls on a texel's centre, where the bilinear filter weighs
// that texel alone: sampling the nearest texel gives the very same pixels, for much less of
// the software renderer's work. Never so on the wide screen's scale or for a mirrored sprite.
bool COMMON_texel_to_pixel(unsigned int name, float x, float y, float w, float h);
// What every sprite here does before it draws: COMMON_choose_levels, then the nearest texel
// instead of the bilinear filter wherever COMMON_texel_to_pixel holds.
void COMMON_choose_sampling(unsigned int name, float x, float y, float w, float h);
extern "C" void COMMON_draw_lit_sprite(unsigned int name, float x, float y, float z, int w, int h,
                                       float l_tl, float l_tr, float l_br, float l_bl);
// The clear middle of a framing picture: a rectangle, as fractions of the picture, in which
// every texel of the picture and of its first mipmap is fully transparent, kept clear of the
// texels filtering could still blend in. Empty (u0 >= u1) when the picture has none, such as
// a picture without alpha or the missing-image placeholder.
struct COMMON_HOLE {
    float u0, v0, u1, v1;
    int width;   // the picture's, in texels
};
COMMON_HOLE COMMON_find_clear_middle(unsigned int name);
// COMMON_draw_sprite for a picture blended by its alpha, leaving out the pixels over its clear
// middle: they would blend nothing onto the screen, yet cost as much as the rest to fill.
// The current blend must be GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA (or none of the pixels
// over the hole may matter). A picture drawn at under half its size is drawn whole.
extern "C" void COMMON_draw_sprite_around(unsigned int name, float x, float y, float z, int w, int h,
                                          const COMMON_HOLE& hole);
// Many sprites of one picture as one draw: each small draw costs the renderer far more than
// its pixels do. Between begin and end, every added sprite is exactly what COMMON_draw_sprite
// would draw with `rgba` as the current colour, drawn in the order added; nothing else may be
// drawn in between, nor the projection changed. The run samples texel by texel only when every
// sprite in it lies texel to pixel. End leaves the colour array off, as COMMON_draw_sprite does.
extern "C" void COMMON_begin_sprites(unsigned int name);
extern "C" void COMMON_add_sprite(float x, float y, float z, int w, int h, const float rgba[4]);
// The same for a quad given by its corners (x1, y1) and (x2, y2): the very corners a caller
// that draws the quad itself would hand over.
void COMMON_add_quad(float x1, float y1, float x2, float y2, float z, const float rgba[4]);
void COMMON_end_sprites();

// A part of a picture or of a quad, as fractions of it; empty when u0 >= u1 or v0 >= v1.
struct COMMON_BOX {
    float u0, v0, u1, v1;
};
// The part of a picture laid whole at (x, y), w x h logical units, that can change the screen
// under OpenGL's state just now: the box of its texels that are not fully transparent when the
// picture lies texel to pixel (COMMON_texel_to_pixel) and a fully transparent fragment leaves
// the screen as it is (blended by its alpha, onto the screen or added to it, modulated, with
// no depth or stencil test); the whole picture otherwise. A quad cut back to it along with its
// texture coordinates gives every pixel the whole quad gives. The plain sprite and the runs of
// sprites cut themselves back; a draw by hand of a part of the picture may do the same.
COMMON_BOX COMMON_shown_part(unsigned int name, float x, float y, float w, float h);
// Where a picture shows above each grey, for drawing it added onto the screen, where a dim
// enough sample adds nothing: for every grey g, every sample the bilinear filter can take of
// the picture's full-size level outside `lit[g]`, or inside `dark[g]` (about the middle), is at
// most g in every channel. `lit[g]` is empty when no texel is brighter than g.
constexpr int COMMON_GREYS = 256;
struct COMMON_LIT_BOUNDS {
    COMMON_BOX lit[COMMON_GREYS];
    COMMON_BOX dark[COMMON_GREYS];
};
void COMMON_find_lit_bounds(unsigned int name, COMMON_LIT_BOUNDS* bounds);
// COMMON_add_quad between begin and end, but the quad drawn only over the window pixels whose
// centres lie inside `outer` and outside `inner` (fractions of the quad, such as a lit and a
// dark box above), in up to four scissor strips of its own: the same quad each time, so every
// pixel drawn is the very one the whole quad gives. Nothing at all for an empty `outer`; the
// whole quad when the batch's projection is not the plain logical screen's. For a picture
// added onto the screen, it spares the renderer the fragments that would add nothing.
void COMMON_add_quad_between(float x1, float y1, float x2, float y2, float z, const float rgba[4], const COMMON_BOX& outer,
                             const COMMON_BOX& inner);
// Texture coordinates of a whole picture on a quad given top-left, top-right, bottom-right,
// bottom-left.
inline constexpr std::array<float, 8> COMMON_QUAD_UVS = {0, 0, 1, 0, 1, 1, 0, 1};

// Projections: the logical screen for 2D drawing (no depth test, no culling), and a
// perspective for the 3D scenes, with a camera turned to look from (ex, ey, ez) at (tx, ty, tz).
void COMMON_to_ortho();
void COMMON_to_perspective();
void COMMON_look_at(float ex, float ey, float ez, float tx, float ty, float tz);
