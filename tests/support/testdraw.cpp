#include "testdraw.h"

void TESTDRAW_draw_arrays(TestDrawLog& log, TestDrawArraysFn real, GLenum mode, GLint first, GLsizei count)
{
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
    const bool was = log.recording;
    log.recording = false;
    real(font, x, y, z, size, spacing, text);
    log.recording = was;
}
