/*
 * Stands between the drawing code and the real draw calls so that a test can inspect what was
 * drawn. While the log is recording, each entry point copies the arguments and the current GL
 * state into it, then passes the call on unchanged, recording or not. Quads and printed text go to
 * separate lists, and printing pauses the recording so that one text does not also appear as
 * quads.
 */
#include "testdraw.h"

#include <algorithm>

namespace {

// A run of sprites drawn as one (COMMON_begin_sprites): six vertices to a quad, the two
// triangles of a four-corner fan, each with its colour in the colour array. Recorded as the
// fan's four corners, with the colour of its first vertex.
void testdraw_sprite_run(TestDrawLog& log, GLint first, GLsizei count)
{
    void* vp = nullptr;
    void* tp = nullptr;
    void* cp = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vp);
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &tp);
    glGetPointerv(GL_COLOR_ARRAY_POINTER, &cp);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The fan's triangles are 0, 1, 2 and 0, 2, 3, so vertices 3 and 4 repeat corners and vertex 5
    // is the fourth. With first 0, the second quad has base 6 and takes vertices 6, 7, 8 and 11.
    constexpr int FAN_CORNERS[4] = {0, 1, 2, 5};
    for (GLsizei q = 0; q < count / 6; ++q) {
        const int base = first + q * 6;
        TestQuad quad{GL_TRIANGLES, static_cast<unsigned int>(bound), {}, {}, {}};
        // The arrays must be tightly packed floats in client memory, as no stride is read: base 6
        // starts at colour float 24.
        std::copy_n(static_cast<const float*>(cp) + base * 4, 4, quad.colour);
        for (const int corner : FAN_CORNERS) {
            const float* v = static_cast<const float*>(vp) + (base + corner) * 3;
            const float* uv = static_cast<const float*>(tp) + (base + corner) * 2;
            quad.v.insert(quad.v.end(), v, v + 3);
            quad.uv.insert(quad.uv.end(), uv, uv + 2);
        }
        log.quads.push_back(quad);
    }
}

} // namespace

void TESTDRAW_draw_arrays(TestDrawLog& log, TestDrawArraysFn real, GLenum mode, GLint first, GLsizei count)
{
    // A multiple of six is never 4, so one call cannot be recorded by both branches.
    if (log.recording && mode == GL_TRIANGLES && count % 6 == 0 && glIsEnabled(GL_COLOR_ARRAY))
        testdraw_sprite_run(log, first, count);
    if (log.recording && count == 4) {
        TestQuad q{mode, 0, {}, {}, {}};
        void* vp = nullptr;
        void* tp = nullptr;
        glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vp);
        glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &tp);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        q.tex = static_cast<unsigned int>(bound);
        glGetFloatv(GL_CURRENT_COLOR, q.colour);
        q.v.assign(static_cast<const float*>(vp), static_cast<const float*>(vp) + 12);
        q.uv.assign(static_cast<const float*>(tp), static_cast<const float*>(tp) + 8);
        log.quads.push_back(q);
    }
    real(mode, first, count);
}

void TESTDRAW_glprint(TestDrawLog& log, TestGlprintFn real, unsigned int font, float x, float y, float z,
                      float size, float spacing, const char* text)
{
    if (log.recording) {
        TestPrint p{x, y, z, size, spacing, text, {}};
        glGetFloatv(GL_CURRENT_COLOR, p.colour);
        log.prints.push_back(p);
    }
    // The old value is put back, not true, so a print made while recording is off leaves it off.
    const bool was = log.recording;
    log.recording = false;
    real(font, x, y, z, size, spacing, text);
    log.recording = was;
}
