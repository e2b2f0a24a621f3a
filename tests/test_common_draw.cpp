// Drawing helpers, checked by pixels from a real OpenGL context.
// WRAP: glBindTexture
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <allegro.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "common.h"
#include "testgl.h"
#include "testkit.h"

static int bind_calls = 0;
extern "C" void __real_glBindTexture(GLenum target, GLuint name);
extern "C" void __wrap_glBindTexture(GLenum target, GLuint name)
{
    ++bind_calls;
    __real_glBindTexture(target, name);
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
        TESTGL_setup();
    }
    void SetUp() override
    {
        TESTGL_begin_frame();
        glColor4f(1, 1, 1, 1);
        glDisable(GL_BLEND);
    }
    static std::string scratch;
};
std::string CommonDraw::scratch;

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

TEST_F(CommonDraw, UndecodableImageIsReportedAndGreen)
{
    TEST_write_file("broken.tga", "this is not a picture");
    testing::internal::CaptureStderr();
    const unsigned int t = COMMON_load_texture("broken.tga");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("broken.tga"), std::string::npos);
    COMMON_draw_sprite(t, 0, 0, 0, 10, 10);
    const auto px = TESTGL_pixel(5, 5);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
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

// The tint is the caller's colour; a lit sprite drawn before leaves its colour array on, and
// whoever draws its own arrays next relies on the plain sprite leaving it off again.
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

TEST_F(CommonDraw, LitSpriteBlendsCornerLevels)
{
    const unsigned int t = TEST_solid_texture("white.tga", 255, 255, 255);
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
