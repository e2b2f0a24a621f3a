// Text: the font sheet's texture and the glyphs drawn from its cells.
#include "common_text.h"

#include "common_gfx.h"

#include <GL/gl.h>

unsigned int common_gamefont = 0;

void COMMON_glprint(unsigned int font, float x, float y, float z, float size, float spacing,
                    const char* text)
{
    COMMON_bind_texture(font);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnable(GL_TEXTURE_2D);
    COMMON_shade(COMMON_ONE_COLOUR);
    for (int i = 0; text[i] != '\0'; ++i) {
        int code = static_cast<signed char>(text[i]);
        // Anything outside the sheet's 32..127 would sample outside the texture: draw a blank.
        if (code < 32 || code > 127)
            code = 32;
        const int t = code - 32;
        const float col = static_cast<float>(t % 16), row = static_cast<float>(t / 16);
        const float gx = x + static_cast<float>(i) * (size + spacing);
        const float verts[] = {gx, y, z, gx + size, y, z, gx + size, y + size, z, gx, y + size, z};
        const float u0 = col / 16.0f, u1 = (col + 1.0f) / 16.0f;
        const float v0 = row / 8.0f, v1 = (row + 1.0f) / 8.0f;
        const float uvs[] = {u0, v0, u1, v0, u1, v1, u0, v1};
        glVertexPointer(3, GL_FLOAT, 0, verts);
        glTexCoordPointer(2, GL_FLOAT, 0, uvs);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
}
