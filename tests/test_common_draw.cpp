// Drawing helpers, checked by pixels from a real OpenGL context.
// WRAP: glBindTexture glTexImage2D
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common.h"
#include "common_gfx.h"
#include "common_text.h"
#include "testgl.h"
#include "testkit.h"

static int bind_calls = 0;
extern "C" decltype(glBindTexture) __real_glBindTexture, __wrap_glBindTexture;
extern "C" void __wrap_glBindTexture(GLenum target, GLuint name)
{
    ++bind_calls;
    __real_glBindTexture(target, name);
}

// Every name given a full-size image while it generates its mipmaps: the renderer then draws
// them into that very picture.
static std::vector<GLuint> drawn_into;
extern "C" decltype(glTexImage2D) __real_glTexImage2D, __wrap_glTexImage2D;
extern "C" void __wrap_glTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                                    GLenum format, GLenum type, const void* pixels)
{
    GLint bound = 0, generates = GL_FALSE;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generates);
    if (level == 0 && generates == GL_TRUE)
        drawn_into.push_back(static_cast<GLuint>(bound));
    __real_glTexImage2D(target, level, internal, w, h, border, format, type, pixels);
}

namespace {

// Every drawing test runs in a scratch folder, so the first texture this process loads is
// the first one it asks for (no font sheet there) and test images never touch the run folder.
class CommonDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static TestDir dir;
        scratch = dir.path;
        ASSERT_EQ(chdir(scratch.c_str()), 0);
        setup_err = TEST_capture_stderr([] { TESTGL_setup(); });
    }
    void SetUp() override
    {
        TESTGL_begin_frame();
        glColor4f(1, 1, 1, 1);
        glDisable(GL_BLEND);
    }
    static std::string scratch;
    static std::string setup_err;   // what the frame's start reported, with no font sheet here
};
std::string CommonDraw::scratch;
std::string CommonDraw::setup_err;

// A 256x256 sheet whose cell (col, row) is filled with the colour (col*16, row*32, 200):
// a pixel of drawn text then names the cell it was sampled from.
std::string write_coded_font()
{
    const std::string path = "coded-font.tga";
    BITMAP* bmp = create_bitmap_ex(24, 256, 256);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 16; ++col)
            rectfill(bmp, col * 16, row * 32, col * 16 + 15, row * 32 + 31,
                     makecol24(col * 16, row * 32, 200));
    save_tga(path.c_str(), bmp, nullptr);
    destroy_bitmap(bmp);
    return path;
}

} // namespace

TEST_F(CommonDraw, MissingImagesGetFreshNamesFromOneAndShowGreen)
{
    testing::internal::CaptureStderr();
    const unsigned int a = COMMON_load_texture("./gfx/none/missing.tga");
    const unsigned int b = COMMON_load_texture("./gfx/none/missing.tga");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_NE(err.find("\n\033[31msrc/common, COMMON_load_texture(), line "), std::string::npos);
    EXPECT_NE(err.find("missing image: ./gfx/none/missing.tga"), std::string::npos);

    COMMON_draw_sprite(b, 100, 100, 0, 50, 50);
    const auto px = TESTGL_pixel(125, 125);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
}

TEST_F(CommonDraw, MissingFontSheetIsReportedOnceAndTextStaysPlain)
{
    const std::string want = "\n\033[31msrc/common, COMMON_setup(), line 189\033[0m: "
                             "missing image: ./gfx/font/gamefont.tga";
    EXPECT_EQ(setup_err.find(want), setup_err.rfind(want)) << setup_err;
    EXPECT_NE(setup_err.find(want), std::string::npos) << setup_err;
    EXPECT_EQ(common_gamefont, 0u);
    // As designed, every glyph is then a plain quad in the current colour.
    glColor4f(1, 1, 1, 1);
    COMMON_glprint(common_gamefont, 0, 0, 0, 16, 0, "A");
    EXPECT_EQ(TESTGL_pixel(8, 8)[0], 255);
}

namespace {

// ---- bad pictures -----------------------------------------------------------------------

void put16(std::string* s, std::size_t at, int v)
{
    (*s)[at] = static_cast<char>(v & 255);
    (*s)[at + 1] = static_cast<char>((v >> 8) & 255);
}

// The 18-byte header of a 32-bit TGA, top row first; type 10 is run-length coded.
std::string tga_header(int w, int h, int type)
{
    std::string s = TEST_solid_tga(0, 0, 0, 0, 0, 0);
    s[2] = static_cast<char>(type);
    put16(&s, 12, w);
    put16(&s, 14, h);
    return s;
}

// One run-length packet of `count` equal pixels, as a TGA stores it (B, G, R, A).
std::string tga_run(int count, int r, int g, int b)
{
    return {static_cast<char>(0x80 | (count - 1)), static_cast<char>(b), static_cast<char>(g),
            static_cast<char>(r), static_cast<char>(255)};
}

// A 4x4 run-length TGA of one colour: a run per row, or `rows` of them only.
std::string rle_tga(int r, int g, int b, int rows = 4)
{
    std::string s = tga_header(4, 4, 10);
    for (int y = 0; y < rows; ++y)
        s += tga_run(4, r, g, b);
    return s;
}

// A whole run-length TGA of w x h pixels of one colour, in runs of up to 128: a few bytes a
// run, so a picture of gigabytes fits in a few MB.
std::string rle_tga_sized(int w, int h, int r, int g, int b)
{
    std::string s = tga_header(w, h, 10);
    std::string row;
    for (int x = 0; x < w; x += 128)
        row += tga_run(std::min(128, w - x), r, g, b);
    s.reserve(s.size() + row.size() * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        s += row;
    return s;
}

// The image library's own PCX of a 16x16 picture of one colour, 8 bits (with its palette) or 24.
std::string pcx_bytes(int depth, int r, int g, int b)
{
    PALETTE pal;
    for (int i = 0; i < 256; ++i)
        pal[i].r = pal[i].g = pal[i].b = 0;
    pal[7].r = static_cast<unsigned char>(r / 4);
    pal[7].g = static_cast<unsigned char>(g / 4);
    pal[7].b = static_cast<unsigned char>(b / 4);
    BITMAP* bmp = create_bitmap_ex(depth, 16, 16);
    clear_to_color(bmp, depth == 8 ? 7 : makecol_depth(depth, r, g, b));
    save_pcx("made.pcx", bmp, pal);
    destroy_bitmap(bmp);
    return TEST_read_file("made.pcx");
}

struct PictureCase {
    const char* what;
    const char* name;
    std::string bytes;
    int r, g, b;   // what the texture shows: pure green for a refused picture
};

void expect_picture_cases(const std::vector<PictureCase>& cases)
{
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.bytes.empty())
            TEST_write_file(c.name, c.bytes);
        TESTGL_begin_frame();
        unsigned int t = 0;
        const std::string err = TEST_capture_stderr([&] { t = COMMON_load_texture(c.name); });
        const bool refused = c.r == 0 && c.g == 255 && c.b == 0;
        const std::string report = std::string("\033[0m: unreadable image: ") + c.name;
        EXPECT_EQ(err.find(report) != std::string::npos, refused) << err;
        if (refused) {
            EXPECT_EQ(err.rfind("\n\033[31msrc/common, common_decode_picture(), line 261", 0), 0u) << err;
        }
        COMMON_draw_sprite(t, 0, 0, 0, 10, 10);
        const auto px = TESTGL_pixel(5, 5);
        EXPECT_NEAR(px[0], c.r, 4);
        EXPECT_NEAR(px[1], c.g, 4);
        EXPECT_NEAR(px[2], c.b, 4);
    }
}

} // namespace

TEST_F(CommonDraw, BadPicturesAreReportedAndGreen)
{
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    ASSERT_GT(max_side, 0);
    const std::string whole_tga = TEST_solid_tga(16, 16, 255, 0, 0, 255);
    std::string bomb = tga_header(16384, 16384, 2) + std::string(8192, '\x40');
    std::string zero_pcx = pcx_bytes(24, 0, 0, 255);
    put16(&zero_pcx, 4, 1);   // xmin 1 past xmax 0: no columns at all
    put16(&zero_pcx, 8, 0);
    const std::string pcx8 = pcx_bytes(8, 0, 0, 255);
    const std::string pcx24 = pcx_bytes(24, 0, 0, 255);
    const std::vector<PictureCase> cases = {
        {"not a picture", "broken.tga", "this is not a picture", 0, 255, 0},
        {"8 KB claiming 16384x16384", "bomb.tga", bomb, 0, 255, 0},
        {"wider than the GL context takes", "wide.tga", TEST_solid_tga(max_side + 1, 1, 255, 0, 0, 255), 0, 255, 0},
        // Whole run-length pictures far larger than any the game has (2.6 and 10 MB on disk,
        // 256 MB and 1 GB decoded): refused from the header, before anything is allocated.
        {"a whole run-length 8192x8192", "rle-8192.tga", rle_tga_sized(8192, 8192, 255, 0, 0), 0, 255, 0},
        {"a whole run-length 16384x16384", "rle-16384.tga", rle_tga_sized(16384, 16384, 255, 0, 0), 0, 255, 0},
        {"a whole 4097x1, a pixel past the largest side taken", "4097.tga", TEST_solid_tga(4097, 1, 255, 0, 0, 255), 0, 255, 0},
        {"a whole 1x4097", "1x4097.tga", TEST_solid_tga(1, 4097, 255, 0, 0, 255), 0, 255, 0},
        {"half a file", "half.tga", whole_tga.substr(0, whole_tga.size() / 2), 0, 255, 0},
        {"a header and two bytes", "stub.tga", whole_tga.substr(0, 20), 0, 255, 0},
        {"0x0", "empty.tga", TEST_solid_tga(0, 0, 0, 0, 0, 0), 0, 255, 0},
        {"a header alone", "header.tga", whole_tga.substr(0, 10), 0, 255, 0},
        {"an empty file", "nothing.tga", "", 0, 255, 0},
        {"a cut run-length stream", "cut-rle.tga", rle_tga(255, 0, 0, 2), 0, 255, 0},
        {"a run across a row's end", "long-run.tga", tga_header(4, 4, 10) + tga_run(16, 255, 0, 0), 0, 255, 0},
        {"a PCX cut short", "cut.pcx", pcx24.substr(0, pcx24.size() - 20), 0, 255, 0},
        {"a 0x0 PCX", "empty.pcx", zero_pcx, 0, 255, 0},
        {"an 8-bit PCX without its palette", "no-palette.pcx", pcx8.substr(0, pcx8.size() - 769), 0, 255, 0},
        {"a folder", "folder.tga", "", 0, 255, 0},
        {"a FIFO", "fifo.tga", "", 0, 255, 0},
        // Whole pictures in the same shapes load as they are.
        {"a run-length TGA", "rle.tga", rle_tga(255, 0, 0), 255, 0, 0},
        {"a run-length TGA of the largest side taken", "rle-4096.tga", rle_tga_sized(4096, 16, 255, 0, 0), 255, 0, 0},
        {"an 8-bit PCX", "whole8.pcx", pcx8, 0, 0, 255},
        {"a 24-bit PCX", "whole24.pcx", pcx24, 0, 0, 255},
    };
    TEST_write_file("nothing.tga", "");
    std::filesystem::create_directory("folder.tga");
    ASSERT_EQ(mkfifo("fifo.tga", 0600), 0);   // opening it to read would wait for a writer forever
    expect_picture_cases(cases);
}

TEST_F(CommonDraw, FullScreenSpriteCoversLogicalScreenExactly)
{
    const unsigned int t = TEST_solid_texture("white.tga", 255, 255, 255);
    COMMON_draw_sprite(t, 0, 0, 0, static_cast<int>(common_effective_display_width), 600);
    const int corners[][2] = {{0, 0}, {799, 0}, {0, 599}, {799, 599}, {400, 300}};
    for (const auto& c : corners)
        EXPECT_EQ(TESTGL_pixel(c[0], c[1])[0], 255) << c[0] << "," << c[1];

    TESTGL_begin_frame();
    COMMON_draw_sprite(t, 100, 50, 0, 20, 10);
    EXPECT_EQ(TESTGL_pixel(100, 50)[0], 255);
    EXPECT_EQ(TESTGL_pixel(119, 59)[0], 255);
    EXPECT_EQ(TESTGL_pixel(99, 50)[0], 0);
    EXPECT_EQ(TESTGL_pixel(120, 50)[0], 0);
    EXPECT_EQ(TESTGL_pixel(100, 60)[0], 0);
}

// The tint is the caller's colour; whoever draws its own arrays next relies on the sprite
// leaving the colour array off, even after a lit sprite, whose corner levels are one.
TEST_F(CommonDraw, SpriteIsTintedByTheCurrentColourAndLeavesItAndTheColourArrayAsTheyWere)
{
    const unsigned int t = TEST_solid_texture("white.tga", 255, 255, 255);
    COMMON_draw_lit_sprite(t, 0, 0, 0, 8, 8, 1, 1, 1, 1);
    glColor4ub(64, 128, 255, 255);
    COMMON_draw_sprite(t, 20, 20, 0, 10, 10);
    const auto px = TESTGL_pixel(25, 25);
    EXPECT_EQ(px[0], 64);
    EXPECT_EQ(px[1], 128);
    EXPECT_EQ(px[2], 255);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 64 / 255.0f);
    EXPECT_FLOAT_EQ(colour[1], 128 / 255.0f);
    EXPECT_FLOAT_EQ(colour[2], 1.0f);
}

// What every draw leaves for the caller that draws next (common_gfx.h): the colour array off
// whether it found it on or off, the vertex and texture-coordinate arrays on, and the current
// colour as the caller set it; a colour array left on would colour the next module's own
// arrays from memory that is gone. And each shades as its colours need, whatever the draw
// before it left: flat where every corner has the same colour (the same pixels, as the pixel
// tests below check against plain smooth draws, for less of the renderer's work), smooth where
// the corners differ.
TEST_F(CommonDraw, EveryDrawLeavesTheColourArrayOffTheCurrentColourAsItWasAndItsOwnShading)
{
    const unsigned int t = TEST_solid_texture("white.tga", 255, 255, 255);
    struct Case {
        const char* name;
        void (*draw)(unsigned int picture);
        GLint shading;
    };
    const Case cases[] = {
        {"sprite", [](unsigned int p) { COMMON_draw_sprite(p, 10, 10, 0, 8, 8); }, GL_FLAT},
        {"lit sprite", [](unsigned int p) { COMMON_draw_lit_sprite(p, 10, 10, 0, 8, 8, 0.1f, 0.9f, 0.4f, 0.7f); },
         GL_SMOOTH},
        {"sprite around", [](unsigned int p) { COMMON_draw_sprite_around(p, 10, 10, 0, 8, 8, COMMON_HOLE{}); },
         GL_FLAT},
        {"sprites in one draw",
         [](unsigned int p) {
             const float rgba[4] = {1.0f, 0.0f, 0.5f, 1.0f};
             COMMON_begin_sprites(p);
             COMMON_add_sprite(10, 10, 0, 8, 8, rgba);
             COMMON_add_quad(30, 10, 20, 18, 0, rgba);
             COMMON_end_sprites();
         },
         GL_FLAT},
        {"text", [](unsigned int p) { COMMON_glprint(p, 10, 10, 0, 8, 0, "Ab"); }, GL_FLAT},
    };
    for (const Case& c : cases) {
        for (const bool found_on : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (found_on ? ", colour array found on, shading flat"
                                                         : ", found off, shading smooth"));
            if (found_on)
                glEnableClientState(GL_COLOR_ARRAY);
            else
                glDisableClientState(GL_COLOR_ARRAY);
            glShadeModel(found_on ? GL_FLAT : GL_SMOOTH);
            glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
            c.draw(t);
            EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
            EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
            EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
            float colour[4];
            glGetFloatv(GL_CURRENT_COLOR, colour);
            EXPECT_FLOAT_EQ(colour[0], 0.25f);
            EXPECT_FLOAT_EQ(colour[1], 0.5f);
            EXPECT_FLOAT_EQ(colour[2], 0.75f);
            GLint shading = 0;
            glGetIntegerv(GL_SHADE_MODEL, &shading);
            EXPECT_EQ(shading, c.shading);
        }
    }
}

TEST_F(CommonDraw, LitSpriteBlendsCornerLevels)
{
    const unsigned int t = TEST_solid_texture("white.tga", 255, 255, 255);
    // After a draw of one colour, which shades flat: the lit sprite must grade its own corners.
    COMMON_draw_sprite(t, 300, 300, 0, 8, 8);
    glColor4f(0.2f, 0.2f, 0.2f, 1);   // the caller's colour plays no part
    COMMON_draw_lit_sprite(t, 0, 0, 0, 200, 200, 1, 1, 0, 0);
    EXPECT_GE(TESTGL_pixel(100, 0)[0], 250);
    EXPECT_LE(TESTGL_pixel(100, 199)[0], 5);
    EXPECT_NEAR(TESTGL_pixel(100, 100)[0], 128, 4);
    // Fades monotonically down the middle column.
    EXPECT_GT(TESTGL_pixel(100, 50)[0], TESTGL_pixel(100, 150)[0]);

    TESTGL_begin_frame();
    COMMON_draw_lit_sprite(t, 0, 0, 0, 100, 100, 1, 1, 1, 1);
    for (int p : {1, 50, 98})
        EXPECT_EQ(TESTGL_pixel(p, p)[0], 255);
}

TEST_F(CommonDraw, GlyphsComeFromTheirCellsAtFixedAdvance)
{
    const unsigned int font = COMMON_load_texture(write_coded_font().c_str());
    COMMON_glprint(font, 10, 100, 0, 16, -4, "AB");
    // A is code 65: column 1 of row 2; B column 2 of row 2, drawn from x 22 over A's tail.
    struct Case { int x; int r, g; bool drawn; } cases[] = {
        {9, 0, 0, false}, {11, 16, 64, true}, {20, 16, 64, true},
        {23, 32, 64, true}, {35, 32, 64, true}, {39, 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto px = TESTGL_pixel(c.x, 108);
        if (c.drawn) {
            EXPECT_NEAR(px[0], c.r, 2) << "x " << c.x;
            EXPECT_NEAR(px[1], c.g, 2) << "x " << c.x;
            EXPECT_NEAR(px[2], 200, 2) << "x " << c.x;
        } else {
            EXPECT_EQ(px[2], 0) << "x " << c.x;
        }
    }
}

TEST_F(CommonDraw, BlankAndCodesOutsideTheSheetUseTheTopLeftCell)
{
    const unsigned int font = COMMON_load_texture(write_coded_font().c_str());
    const char text[] = {' ', '\t', static_cast<char>(200), '!', '\0'};
    COMMON_glprint(font, 0, 0, 0, 16, 0, text);
    for (int i = 0; i < 3; ++i) {
        const auto px = TESTGL_pixel(i * 16 + 8, 8);
        EXPECT_NEAR(px[0], 0, 2) << i;
        EXPECT_NEAR(px[1], 0, 2) << i;
        EXPECT_NEAR(px[2], 200, 2) << i;
    }
    EXPECT_NEAR(TESTGL_pixel(3 * 16 + 8, 8)[0], 16, 2);   // '!' is column 1 of row 0
}

TEST_F(CommonDraw, BindCacheBindsOnlyOnChange)
{
    const unsigned int a = TEST_solid_texture("white.tga", 255, 255, 255);
    const unsigned int b = TEST_solid_texture("white.tga", 255, 255, 255);
    bind_calls = 0;
    COMMON_bind_texture(a);
    COMMON_bind_texture(a);
    COMMON_draw_sprite(a, 0, 0, 0, 4, 4);
    EXPECT_EQ(bind_calls, 1);
    COMMON_draw_sprite(b, 0, 0, 0, 4, 4);
    COMMON_draw_sprite(b, 8, 0, 0, 4, 4);
    EXPECT_EQ(bind_calls, 2);
    COMMON_bind_texture(a);
    EXPECT_EQ(bind_calls, 3);
}

namespace {

// A w x w 32-bit TGA: an opaque frame `edge` texels wide in shades of red, and a middle of
// alpha 0 whose colour is bright green, so any of it that leaked onto the screen would show.
std::string framed_tga(int w, int edge)
{
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = static_cast<char>(w & 0xFF);
    b[13] = static_cast<char>(w >> 8);
    b[14] = b[12];
    b[15] = b[13];
    b[16] = 32;
    b[17] = 0x28;   // top row first, 8 bits of alpha
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x) {
            const bool frame = x < edge || y < edge || x >= w - edge || y >= w - edge;
            const unsigned char bgra[4] = {0, static_cast<unsigned char>(frame ? 40 : 255),
                                           static_cast<unsigned char>(frame ? 90 + (x * 7 + y * 3) % 160 : 0),
                                           static_cast<unsigned char>(frame ? 200 + (x + y) % 56 : 0)};
            b.append(reinterpret_cast<const char*>(bgra), 4);
        }
    return b;
}

// A fresh frame with a busy background under the pictures to compare (a white picture lit
// unevenly from its corners) and blending by alpha on.
void begin_blending_over_busy_background(unsigned int white)
{
    TESTGL_begin_frame();
    glDisable(GL_BLEND);
    COMMON_draw_lit_sprite(white, 80, 30, 0, 200, 200, 0.1f, 0.9f, 0.4f, 0.7f);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

size_t differing_bytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

} // namespace

// The clear middle of a 64-texel frame 6 texels wide: from the picture itself texels 7..57
// are safe to leave out, from its first mipmap (a frame of 3 of 32) texels 8..56; the two
// together give the hole. A picture without one, such as a plain opaque one, has none.
TEST_F(CommonDraw, ClearMiddleOfAFrameIsFoundInThePictureAndItsFirstMipmap)
{
    TEST_write_file("framed.tga", framed_tga(64, 6));
    const unsigned int framed = COMMON_load_texture("framed.tga");
    const COMMON_HOLE hole = COMMON_find_clear_middle(framed);
    EXPECT_FLOAT_EQ(hole.u0, 8.0f / 64);
    EXPECT_FLOAT_EQ(hole.v0, 8.0f / 64);
    EXPECT_FLOAT_EQ(hole.u1, 56.0f / 64);
    EXPECT_FLOAT_EQ(hole.v1, 56.0f / 64);
    const unsigned int opaque = TEST_solid_texture("opaque.tga", 10, 20, 30);
    const COMMON_HOLE none = COMMON_find_clear_middle(opaque);
    EXPECT_GE(none.u0, none.u1);
    glDeleteTextures(1, &framed);
    glDeleteTextures(1, &opaque);
}

// Leaving the clear middle out must change no pixel: over a busy background, at whole and
// at fractional positions, at full size and shrunk or stretched, the frame drawn around its
// hole gives exactly the pixels of the whole frame drawn once; scissoring is off afterwards.
TEST_F(CommonDraw, SpriteAroundItsClearMiddleGivesThePixelsOfTheWholeSprite)
{
    TEST_write_file("framed.tga", framed_tga(64, 6));
    const unsigned int framed = COMMON_load_texture("framed.tga");
    const COMMON_HOLE hole = COMMON_find_clear_middle(framed);
    ASSERT_LT(hole.u0, hole.u1);
    const unsigned int white = TEST_solid_texture("white.tga", 255, 255, 255);
    struct Case {
        float x, y;
        int size;
    };
    const Case cases[] = {{100, 50, 64}, {100.25f, 50.75f, 64}, {99.5f, 60.4f, 150}, {120.3f, 70.6f, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " size " + std::to_string(c.size));
        auto draw = [&](bool around) {
            begin_blending_over_busy_background(white);
            if (around)
                COMMON_draw_sprite_around(framed, c.x, c.y, 0, c.size, c.size, hole);
            else
                COMMON_draw_sprite(framed, c.x, c.y, 0, c.size, c.size);
            glDisable(GL_BLEND);
            return TESTGL_block(80, 30, 200, 200);
        };
        const std::vector<std::uint8_t> whole = draw(false), around = draw(true);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        EXPECT_EQ(differing_bytes(whole, around), 0u);
    }
    glDeleteTextures(1, &framed);
    glDeleteTextures(1, &white);
}

namespace {

// A picture drawn the plain way, straight through OpenGL with the picture's own levels (every
// mipmap on offer), the same corners in the same order as the game's sprites.
void draw_with_every_level(unsigned int name, float x, float y, float w, float h)
{
    COMMON_bind_texture(name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
    glEnable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
    glShadeModel(GL_SMOOTH);   // OpenGL's own, as a plain draw has it
    const float verts[] = {x, y, 0, x + w, y, 0, x + w, y + h, 0, x, y + h, 0};
    const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

// The one level a picture is sampled from, by its texture's own parameters: its base level
// under a filter without mipmaps, or COMMON_EVERY_LEVEL under the loader's.
int sampled_level_of(unsigned int name)
{
    GLint min_filter = 0, base = -1;
    COMMON_bind_texture(name);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &base);
    return (min_filter == GL_LINEAR || min_filter == GL_NEAREST) ? base : COMMON_EVERY_LEVEL;
}

} // namespace

// Sampling a picture from one of its levels alone must change no pixel, and must happen only
// where the renderer would take that level anyway: over a busy background, blended, at whole
// and fractional positions, stretched, at full size, shrunk to three quarters (the wide
// screen's scale), and shrunk so far that the mipmaps show (whose pixels differ from the full
// picture's: a frame's colours averaged with its clear green middle), to the middle of a
// mipmap's sizes and near the line between two, each size in turn, so that a level left over
// from the size before would show. A second, identical picture drawn the plain way is the
// reference.
TEST_F(CommonDraw, PictureDrawnFromOneLevelAloneGivesThePixelsOfEveryLevel)
{
    TEST_write_file("framed.tga", framed_tga(64, 6));
    const unsigned int pic = COMMON_load_texture("framed.tga");
    const unsigned int reference = COMMON_load_texture("framed.tga");
    const unsigned int white = TEST_solid_texture("white.tga", 255, 255, 255);
    constexpr int EVERY = COMMON_EVERY_LEVEL;
    struct Case {
        float x, y, w, h;
        int level;   // the one it is sampled from: 64 texels over 30 pixels are 1.09 levels down
    };
    const Case cases[] = {{100, 50, 64, 64, 0},     {100.25f, 50.75f, 150, 90, 0}, {99.5f, 60.4f, 48, 48, 0},
                          {120.3f, 70.6f, 30, 30, 1}, {101, 52, 64, 64, 0},          {110, 60, 16, 16, 2},
                          {100, 50, 64, 20, 2},     {100, 50, 45, 45, EVERY},      {110.5f, 60, 23, 23, EVERY},
                          {100, 50, 12, 12, 2},     {100, 50, 2, 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " size " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        auto draw = [&](bool game) {
            begin_blending_over_busy_background(white);
            if (game)
                COMMON_draw_sprite(pic, c.x, c.y, 0, static_cast<int>(c.w), static_cast<int>(c.h));
            else
                draw_with_every_level(reference, c.x, c.y, c.w, c.h);
            glDisable(GL_BLEND);
            return TESTGL_block(80, 30, 200, 200);
        };
        const std::vector<std::uint8_t> plain = draw(false), game = draw(true);
        EXPECT_EQ(differing_bytes(plain, game), 0u);
        EXPECT_EQ(sampled_level_of(pic), c.level);
    }
    // The pictures really differ where the mipmaps show, or the small cases would prove nothing.
    TESTGL_begin_frame();
    glDisable(GL_BLEND);
    draw_with_every_level(reference, 100, 50, 16, 16);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    const std::vector<std::uint8_t> mip = TESTGL_block(100, 50, 16, 16);
    TESTGL_begin_frame();
    glDisableClientState(GL_COLOR_ARRAY);
    const float verts[] = {100, 50, 0, 116, 50, 0, 116, 66, 0, 100, 66, 0};
    const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    EXPECT_NE(TESTGL_block(100, 50, 16, 16), mip);
    glDeleteTextures(1, &pic);
    glDeleteTextures(1, &reference);
    glDeleteTextures(1, &white);
}

namespace {

// A w x h TGA of 24 or 32 bits, top row first, every texel of its own colour (and alpha), so
// that each mipmap's every texel tells how it was made.
std::string pattern_tga(int w, int h, int bits)
{
    std::string b = tga_header(w, h, 2);
    b[16] = static_cast<char>(bits);
    b[17] = static_cast<char>(bits == 32 ? 0x28 : 0x20);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char bgra[4] = {static_cast<char>(x * 37 + y * 11), static_cast<char>(x * 5 + y * 71),
                                  static_cast<char>((x ^ y) * 29), static_cast<char>(x * 13 + y * 7 + 40)};
            b.append(bgra, static_cast<size_t>(bits / 8));
        }
    return b;
}

struct Level {
    GLint w = 0, h = 0;
    std::vector<unsigned char> bytes;
};

// One level of the bound picture as it is stored, or its size alone (0 x 0) past the last.
Level bound_level(int level, GLenum format, int channels)
{
    Level l;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &l.w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &l.h);
    l.bytes.resize(static_cast<size_t>(l.w) * l.h * channels);
    if (!l.bytes.empty()) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, l.bytes.data());
    }
    return l;
}

} // namespace

// A loaded picture holds the renderer's own mipmaps, every level of them, byte for byte as if
// it had made them in place, and generates them as ever, yet it was never drawn into (the
// software renderer would wait for its whole frame so far before every draw of a picture it
// once drew into): square and not, down to 1 x 1, with alpha and without. The reference is
// the same picture given its mipmaps straight through OpenGL.
TEST_F(CommonDraw, LoadedPictureHasTheRenderersOwnMipmapsAndWasNeverDrawnInto)
{
    struct Case {
        int w, h, bits;
    };
    const Case cases[] = {{64, 64, 32}, {40, 24, 24}, {5, 3, 32}, {100, 7, 24}, {1, 1, 32}};
    constexpr GLuint REFERENCE = 0x40000000u;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + ", " + std::to_string(c.bits) + " bits");
        TEST_write_file("pattern.tga", pattern_tga(c.w, c.h, c.bits));
        drawn_into.clear();
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        const unsigned int pic = COMMON_load_texture("pattern.tga");
        EXPECT_EQ(std::count(drawn_into.begin(), drawn_into.end(), pic), 0);
        EXPECT_EQ(drawn_into.size(), 1u);   // the mipmaps were made, elsewhere
        const GLenum format = c.bits == 32 ? GL_RGBA : GL_RGB;
        const int channels = c.bits / 8;
        COMMON_bind_texture(pic);
        GLint generates = -1, pack_alignment = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generates);
        EXPECT_EQ(generates, GL_TRUE);   // as every loaded picture has it
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack_alignment);
        EXPECT_EQ(pack_alignment, 8);   // as the loader found it
        const Level base = bound_level(0, format, channels);
        ASSERT_EQ(base.w, c.w);
        ASSERT_EQ(base.h, c.h);

        glBindTexture(GL_TEXTURE_2D, REFERENCE);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, format, c.w, c.h, 0, format, GL_UNSIGNED_BYTE, base.bytes.data());
        const int levels = static_cast<int>(std::floor(std::log2(std::max(c.w, c.h)))) + 1;
        std::vector<Level> reference;
        for (int level = 0; level <= levels; ++level)
            reference.push_back(bound_level(level, format, channels));
        glBindTexture(GL_TEXTURE_2D, pic);   // where the bind cache believes it is
        for (int level = 0; level <= levels; ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            const Level got = bound_level(level, format, channels);
            EXPECT_EQ(got.w, reference[level].w);
            EXPECT_EQ(got.h, reference[level].h);
            EXPECT_TRUE(got.bytes == reference[level].bytes);
        }
        EXPECT_EQ(reference[levels].w, 0);   // the reference really ends where the picture must
        glDeleteTextures(1, &REFERENCE);
        glDeleteTextures(1, &pic);
    }
}

namespace {

GLint mag_filter_of(unsigned int name)
{
    GLint filter = 0;
    COMMON_bind_texture(name);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    return filter;
}

// The reference picture's filter, straight through OpenGL, with every level on offer.
void set_filter(unsigned int name, GLint filter)
{
    COMMON_bind_texture(name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    filter == GL_NEAREST ? GL_NEAREST : GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
}

void draw_filtered(unsigned int name, float x, float y, float w, float h, GLint filter)
{
    set_filter(name, filter);
    draw_with_every_level(name, x, y, w, h);
}

// The lit sprite's fan from its middle, by hand with the bilinear filter: the same corners,
// texture coordinates and greys in the same order as the game's.
void draw_lit_plain(unsigned int name, float x, float y, float w, float h, const float lights[4])
{
    set_filter(name, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    const float mid = (lights[2] + lights[3] + lights[1] + lights[0]) * 0.25f;
    const float verts[] = {x + w * 0.5f, y + h * 0.5f, 0, x, y, 0, x + w, y, 0, x + w, y + h, 0, x, y + h, 0, x, y, 0};
    const float uvs[] = {0.5f, 0.5f, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    const float levels[6] = {mid, lights[0], lights[1], lights[2], lights[3], lights[0]};
    float cols[24];
    for (int v = 0; v < 6; ++v) {
        cols[v * 4 + 0] = cols[v * 4 + 1] = cols[v * 4 + 2] = levels[v];
        cols[v * 4 + 3] = 1.0f;
    }
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, cols);
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    glShadeModel(GL_SMOOTH);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 6);
    glDisableClientState(GL_COLOR_ARRAY);
}

} // namespace

// Which draws lie one texel to one pixel with their corners on whole pixels (the test window
// is 800 x 600 pixels for a logical screen of 800 x 600): only those may sample the nearest
// texel. Slack of a thousandth of a pixel is the projection's own rounding, a tenth is not.
TEST_F(CommonDraw, OnlyAWholePictureOnWholePixelsLiesTexelToPixel)
{
    TEST_write_file("framed.tga", framed_tga(64, 6));
    const unsigned int pic = COMMON_load_texture("framed.tga");
    struct Case {
        float x, y, w, h;
        bool texel_to_pixel;
    };
    const Case cases[] = {{100, 50, 64, 64, true},     {0, 0, 64, 64, true},          {736, 536, 64, 64, true},
                          {100.0004f, 50, 64, 64, true}, {100.1f, 50, 64, 64, false}, {100, 50.5f, 64, 64, false},
                          {100, 50, 65, 64, false},    {100, 50, 64, 128, false},     {100, 50, 32, 32, false},
                          {164, 50, -64, 64, false},   {100, 114, 64, -64, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " size " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        EXPECT_EQ(COMMON_texel_to_pixel(pic, c.x, c.y, c.w, c.h), c.texel_to_pixel);
    }
    // The same whole placement, but not on the plain logical screen: moved by the model-view,
    // or at the wide screen's scale, where 64 units are 48 pixels.
    glTranslatef(1, 0, 0);
    EXPECT_FALSE(COMMON_texel_to_pixel(pic, 100, 50, 64, 64));
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 600.0 * 16 / 9, 600.0, 0.0, -10.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    EXPECT_FALSE(COMMON_texel_to_pixel(pic, 100, 50, 64, 64));
    TESTGL_begin_frame();
    EXPECT_TRUE(COMMON_texel_to_pixel(pic, 100, 50, 64, 64));
    // Nothing the loader did not hand out, and no picture of no size.
    EXPECT_FALSE(COMMON_texel_to_pixel(0, 100, 50, 1, 1));
    glDeleteTextures(1, &pic);
}

// The nearest texel must give every sprite's very pixels, and only where it is chosen: each
// kind of sprite (plain, lit, in a run, around a clear middle) at whole and at fractional
// positions, over a busy background and blended, each case after the one before so that a
// filter left over would show; the reference is a second, identical picture drawn the plain
// bilinear way. A draw by hand afterwards gets the bilinear filter back. And the fixture can
// tell the two filters apart, or the cases would prove nothing.
TEST_F(CommonDraw, SpritesSampledTexelByTexelGiveTheBilinearFiltersPixels)
{
    TEST_write_file("framed.tga", framed_tga(64, 6));
    const unsigned int pic = COMMON_load_texture("framed.tga");
    const unsigned int reference = COMMON_load_texture("framed.tga");
    const unsigned int white = TEST_solid_texture("white.tga", 255, 255, 255);
    const COMMON_HOLE hole = COMMON_find_clear_middle(pic);
    ASSERT_LT(hole.u0, hole.u1);
    enum Kind { PLAIN, LIT, RUN, AROUND };
    struct Case {
        Kind kind;
        float x, y;
        bool nearest;
    };
    const Case cases[] = {{PLAIN, 100, 50, true}, {PLAIN, 100.5f, 50.25f, false}, {LIT, 120, 60, true},
                          {LIT, 120.3f, 60, false}, {RUN, 101, 52, true},       {RUN, 101, 52.6f, false},
                          {AROUND, 110, 70, true},  {AROUND, 110.7f, 70.2f, false}, {PLAIN, 130, 90, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        auto draw = [&](bool game) {
            begin_blending_over_busy_background(white);
            const float lights[4] = {1.0f, 0.5f, 0.25f, 0.75f};
            if (!game) {
                if (c.kind == LIT) {
                    draw_lit_plain(reference, c.x, c.y, 64, 64, lights);
                } else {
                    draw_filtered(reference, c.x, c.y, 64, 64, GL_LINEAR);
                }
            } else if (c.kind == PLAIN) {
                COMMON_draw_sprite(pic, c.x, c.y, 0, 64, 64);
            } else if (c.kind == LIT) {
                COMMON_draw_lit_sprite(pic, c.x, c.y, 0, 64, 64, lights[0], lights[1], lights[2], lights[3]);
            } else if (c.kind == RUN) {
                const float rgba[4] = {1, 1, 1, 1};
                COMMON_begin_sprites(pic);
                COMMON_add_sprite(c.x, c.y, 0, 64, 64, rgba);
                COMMON_end_sprites();
            } else {
                COMMON_draw_sprite_around(pic, c.x, c.y, 0, 64, 64, hole);
            }
            glDisable(GL_BLEND);
            return TESTGL_block(80, 30, 200, 200);
        };
        const std::vector<std::uint8_t> plain = draw(false), game = draw(true);
        EXPECT_EQ(differing_bytes(plain, game), 0u);
        EXPECT_EQ(mag_filter_of(pic), c.nearest ? GL_NEAREST : GL_LINEAR);
    }
    // A hand-drawn part of the picture after a sprite that sampled texel by texel.
    COMMON_draw_sprite(pic, 100, 50, 0, 64, 64);
    ASSERT_EQ(mag_filter_of(pic), GL_NEAREST);
    COMMON_choose_levels(pic, 64, 64);
    EXPECT_EQ(mag_filter_of(pic), GL_LINEAR);
    // The fixture tells the filters apart where a pixel centre is not a texel's centre.
    TESTGL_begin_frame();
    draw_filtered(reference, 100.5f, 50.25f, 64, 64, GL_LINEAR);
    const std::vector<std::uint8_t> bilinear = TESTGL_block(80, 30, 200, 200);
    TESTGL_begin_frame();
    draw_filtered(reference, 100.5f, 50.25f, 64, 64, GL_NEAREST);
    EXPECT_GT(differing_bytes(bilinear, TESTGL_block(80, 30, 200, 200)), 1000u);
    glDeleteTextures(1, &pic);
    glDeleteTextures(1, &reference);
    glDeleteTextures(1, &white);
}

// Where a picture shows above each grey: a black 32-texel picture with a square band of grey
// 100 two texels wide (texels 8 to 23) and one texel of 200 at its corner (8, 8). Every box
// reaches a texel and a half past the texels it holds (the bilinear filter reads the two texels
// about a sample) and a quarter of a texel more; the dark box about the middle stops as far short
// of the nearest lit texel.
TEST_F(CommonDraw, LitAndDarkBoxesBoundWhereAPictureShowsAboveEachGrey)
{
    BITMAP* bmp = create_bitmap_ex(24, 32, 32);
    clear_to_color(bmp, makecol24(0, 0, 0));
    rect(bmp, 8, 8, 23, 23, makecol24(0, 100, 0));
    rect(bmp, 9, 9, 22, 22, makecol24(0, 0, 100));
    putpixel(bmp, 8, 8, makecol24(200, 10, 10));
    save_tga("banded.tga", bmp, nullptr);
    destroy_bitmap(bmp);
    const unsigned int pic = COMMON_load_texture("banded.tga");
    static COMMON_LIT_BOUNDS bounds;
    COMMON_find_lit_bounds(pic, &bounds);
    struct Case {
        int grey;
        COMMON_BOX lit, dark;   // in texels
    };
    const COMMON_BOX none{0, 0, 0, 0};
    const Case cases[] = {{0, {7.25f, 7.25f, 24.75f, 24.75f}, {10.75f, 10.75f, 21.25f, 21.25f}},
                          {99, {7.25f, 7.25f, 24.75f, 24.75f}, {10.75f, 10.75f, 21.25f, 21.25f}},
                          {100, {7.25f, 7.25f, 9.75f, 9.75f}, {9.75f, 9.75f, 22.25f, 22.25f}},
                          {199, {7.25f, 7.25f, 9.75f, 9.75f}, {9.75f, 9.75f, 22.25f, 22.25f}},
                          {200, none, none},
                          {255, none, none}};
    for (const Case& c : cases) {
        SCOPED_TRACE("grey " + std::to_string(c.grey));
        const COMMON_BOX& lit = bounds.lit[c.grey];
        const COMMON_BOX& dark = bounds.dark[c.grey];
        EXPECT_FLOAT_EQ(lit.u0 * 32, c.lit.u0);
        EXPECT_FLOAT_EQ(lit.v0 * 32, c.lit.v0);
        EXPECT_FLOAT_EQ(lit.u1 * 32, c.lit.u1);
        EXPECT_FLOAT_EQ(lit.v1 * 32, c.lit.v1);
        EXPECT_FLOAT_EQ(dark.u0 * 32, c.dark.u0);
        EXPECT_FLOAT_EQ(dark.v0 * 32, c.dark.v0);
        EXPECT_FLOAT_EQ(dark.u1 * 32, c.dark.u1);
        EXPECT_FLOAT_EQ(dark.v1 * 32, c.dark.v1);
    }
    glDeleteTextures(1, &pic);
}

namespace {

// A 32-texel picture whose texels in columns 3 to 29 and rows 5 to 24 show, in a clear margin.
constexpr int SHOWN_X0 = 3, SHOWN_Y0 = 5, SHOWN_X1 = 30, SHOWN_Y1 = 25;
constexpr long SHOWN_TEXELS = (SHOWN_X1 - SHOWN_X0) * (SHOWN_Y1 - SHOWN_Y0);
constexpr long WHOLE_TEXELS = 32 * 32;

// What the screen does with a fragment: blended by its alpha onto the screen or added to
// it, where a clear one changes nothing, or added by its colour, taken as it is, or blended
// but with depth written, where a clear one changes something.
enum MarginBlend { OVER, ADDED_BY_ALPHA, ADDED_BY_COLOUR, UNBLENDED, OVER_WRITING_DEPTH };

void set_margin_blend(MarginBlend b)
{
    glEnable(GL_BLEND);
    glBlendFunc(b == ADDED_BY_COLOUR ? GL_SRC_COLOR : GL_SRC_ALPHA,
                (b == ADDED_BY_ALPHA || b == ADDED_BY_COLOUR) ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    if (b == UNBLENDED)
        glDisable(GL_BLEND);
    if (b == OVER_WRITING_DEPTH) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
    }
}

void end_margin_blend()
{
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
}

// The draw a fragment count is taken of, for TESTGL_fragments_of.
std::function<void()> counted_draw;
void run_counted_draw()
{
    counted_draw();
}

// Part of a picture by hand, straight through OpenGL: the quad over its texels u0..u1, v0..v1.
void draw_part_plain(unsigned int name, float x, float y, const COMMON_BOX& p)
{
    set_filter(name, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
    const float x1 = x + 32 * p.u0, x2 = x + 32 * p.u1, y1 = y + 32 * p.v0, y2 = y + 32 * p.v1;
    const float verts[] = {x1, y1, 0, x2, y1, 0, x2, y2, 0, x1, y2, 0};
    const float uvs[] = {p.u0, p.v0, p.u1, p.v0, p.u1, p.v1, p.u0, p.v1};
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

} // namespace

// A picture's fully transparent margin is left out only where it can change nothing: the
// sprite lies texel to pixel and a clear fragment, blended by its alpha onto the screen or
// added to it, leaves the screen as it was. Each case, a plain sprite or a run of two, gives
// the very pixels of the whole picture drawn the plain way over a busy background; the
// fragments counted say whether the margin was left out. Where it must not be, the fixture
// shows that leaving it out would change pixels (its margin is loud magenta) or, with depth
// written, the depth buffer, which only the count can see.
TEST_F(CommonDraw, ClearMarginIsLeftOutOnlyWhereItCanChangeNothing)
{
    TEST_write_file("margined.tga", TEST_margined_tga(32, 32, SHOWN_X0, SHOWN_Y0, SHOWN_X1, SHOWN_Y1));
    const unsigned int pic = COMMON_load_texture("margined.tga");
    const unsigned int reference = COMMON_load_texture("margined.tga");
    const unsigned int white = TEST_solid_texture("white.tga", 255, 255, 255);
    const COMMON_BOX shown{SHOWN_X0 / 32.0f, SHOWN_Y0 / 32.0f, SHOWN_X1 / 32.0f, SHOWN_Y1 / 32.0f};
    struct Case {
        bool run;
        float x, y;
        MarginBlend blend;
        bool left_out;
    };
    const Case cases[] = {{false, 100, 50, OVER, true},
                          {false, 100, 50, ADDED_BY_ALPHA, true},
                          {false, 100, 50, ADDED_BY_COLOUR, false},
                          {false, 100, 50, UNBLENDED, false},
                          {false, 100, 50, OVER_WRITING_DEPTH, false},
                          {false, 100.5f, 50.25f, OVER, false},
                          {true, 101, 52, OVER, true},
                          {true, 101, 52.6f, OVER, false},
                          {true, 101, 52, ADDED_BY_COLOUR, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.run ? "run" : "sprite") + " at " + std::to_string(c.x) + "," +
                     std::to_string(c.y) + " blend " + std::to_string(c.blend));
        const int sprites = c.run ? 2 : 1;
        auto draw_game = [&] {
            set_margin_blend(c.blend);
            if (c.run) {
                const float rgba[4] = {1, 1, 1, 1};
                COMMON_begin_sprites(pic);
                COMMON_add_sprite(c.x, c.y, 0, 32, 32, rgba);
                COMMON_add_sprite(c.x + 40, c.y + 10, 0, 32, 32, rgba);
                COMMON_end_sprites();
            } else {
                COMMON_draw_sprite(pic, c.x, c.y, 0, 32, 32);
            }
            end_margin_blend();
        };
        auto draw = [&](bool game, bool only_shown) {
            begin_blending_over_busy_background(white);
            if (game) {
                draw_game();
            } else {
                set_margin_blend(c.blend);
                for (int k = 0; k < sprites; ++k) {
                    const float x = c.x + 40.0f * k, y = c.y + 10.0f * k;
                    if (only_shown)
                        draw_part_plain(reference, x, y, shown);
                    else
                        draw_filtered(reference, x, y, 32, 32, GL_LINEAR);
                }
                end_margin_blend();
            }
            return TESTGL_block(80, 30, 200, 200);
        };
        const std::vector<std::uint8_t> whole = draw(false, false);
        EXPECT_EQ(differing_bytes(whole, draw(true, false)), 0u);
        counted_draw = draw_game;
        const long fragments = TESTGL_fragments_of(run_counted_draw);
        if (fragments >= 0) {
            EXPECT_EQ(fragments, sprites * (c.left_out ? SHOWN_TEXELS : WHOLE_TEXELS));
        }
        if (!c.left_out && c.blend != OVER_WRITING_DEPTH && c.x == std::floor(c.x) && c.y == std::floor(c.y)) {
            EXPECT_GT(differing_bytes(whole, draw(false, true)), 0u) << "the margin shows here";
        }
    }
    glDeleteTextures(1, &pic);
    glDeleteTextures(1, &reference);
    glDeleteTextures(1, &white);
}

// The part reported for a draw by hand: the shown texels' box as fractions where the margin
// may be left out, the whole picture where it may not or where there is none (a picture
// without alpha), and nothing at all for a picture that is clear throughout, whose sprite then
// makes no fragment.
TEST_F(CommonDraw, ShownPartIsTheBoxOfTexelsThatAreNotClear)
{
    TEST_write_file("margined.tga", TEST_margined_tga(32, 32, SHOWN_X0, SHOWN_Y0, SHOWN_X1, SHOWN_Y1));
    TEST_write_file("clear.tga", TEST_solid_tga(8, 8, 255, 0, 255, 0));
    const unsigned int pic = COMMON_load_texture("margined.tga");
    const unsigned int clear = COMMON_load_texture("clear.tga");
    const unsigned int opaque = TEST_solid_texture("opaque.tga", 10, 20, 30);
    struct Case {
        unsigned int name;
        float x, y, size;
        MarginBlend blend;
        COMMON_BOX part;
    };
    const COMMON_BOX whole{0, 0, 1, 1};
    const Case cases[] = {
        {pic, 100, 50, 32, OVER, {3.0f / 32, 5.0f / 32, 30.0f / 32, 25.0f / 32}},
        {pic, 100, 50, 32, ADDED_BY_ALPHA, {3.0f / 32, 5.0f / 32, 30.0f / 32, 25.0f / 32}},
        {pic, 100.5f, 50, 32, OVER, whole},
        {pic, 100, 50, 64, OVER, whole},
        {pic, 100, 50, 32, ADDED_BY_COLOUR, whole},
        {pic, 100, 50, 32, OVER_WRITING_DEPTH, whole},
        {opaque, 100, 50, 4, OVER, whole},
        {clear, 100, 50, 8, OVER, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("picture " + std::to_string(c.name) + " at " + std::to_string(c.x) + " size " +
                     std::to_string(c.size) + " blend " + std::to_string(c.blend));
        set_margin_blend(c.blend);
        const COMMON_BOX p = COMMON_shown_part(c.name, c.x, c.y, c.size, c.size);
        end_margin_blend();
        EXPECT_FLOAT_EQ(p.u0, c.part.u0);
        EXPECT_FLOAT_EQ(p.v0, c.part.v0);
        EXPECT_FLOAT_EQ(p.u1, c.part.u1);
        EXPECT_FLOAT_EQ(p.v1, c.part.v1);
    }
    counted_draw = [clear] {
        set_margin_blend(OVER);
        COMMON_draw_sprite(clear, 100, 50, 0, 8, 8);
        end_margin_blend();
    };
    const long fragments = TESTGL_fragments_of(run_counted_draw);
    if (fragments >= 0) {
        EXPECT_EQ(fragments, 0);
    }
    glDeleteTextures(1, &pic);
    glDeleteTextures(1, &clear);
    glDeleteTextures(1, &opaque);
}
