#include <gtest/gtest.h>
#include <GL/gl.h>
#include "common.h"
#include "testgl.h"

TEST(CommonDraw, FullScreenSpriteCoversLogicalScreen)
{
    TESTGL_setup();
    TESTGL_begin_frame();
    unsigned int tex = COMMON_load_texture("./no/such/file.tga");
    glColor3f(1, 1, 1);
    COMMON_draw_sprite(tex, 0, 0, 0, (int)common_effective_display_width, 600);
    auto p = TESTGL_pixel(0, 0);
    EXPECT_EQ(p[1], 255);
    p = TESTGL_pixel(799, 599);
    EXPECT_EQ(p[1], 255);
}
