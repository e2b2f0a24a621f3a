// Test support: records what a module hands to OpenGL, the text printer and the particle
// pool. The recording code lives here; each test keeps its own thin extern "C" __wrap_
// forwarders (only a program linked with --wrap=<sym> may name __real_<sym>) and passes the
// real function in.
#pragma once
#include <GL/gl.h>
#include <string>
#include <vector>

// A quad handed to glDrawArrays, read back from the client arrays at draw time.
struct TestQuad {
    GLenum mode;
    unsigned int tex;     // the texture bound when it was drawn
    float colour[4];      // the current colour when it was drawn
    std::vector<float> v, uv;
};
// A COMMON_glprint call, with the colour in force when it was printed.
struct TestPrint {
    float x, y, z, size, spacing;
    std::string text;
    float colour[4];
};
// A PARTICLE_spawn call, as asked for.
struct TestParticle {
    float x, y, dx, dy;
    int kind, life, frame;
};

// What a test has seen drawn; nothing is recorded while `recording` is false.
struct TestDrawLog {
    std::vector<TestQuad> quads;
    std::vector<TestPrint> prints;
    bool recording = false;
};

using TestDrawArraysFn = void (*)(GLenum, GLint, GLsizei);
using TestGlprintFn = void (*)(unsigned int, float, float, float, float, float, const char*);

// For __wrap_glDrawArrays: records 4-vertex draws, and each sprite of a run of sprites drawn
// as one, then draws through `real`.
void TESTDRAW_draw_arrays(TestDrawLog& log, TestDrawArraysFn real, GLenum mode, GLint first, GLsizei count);

// For __wrap_COMMON_glprint: records the print, then prints through `real`
// with recording off, since the glyph quads are the font's business, not the caller's.
void TESTDRAW_glprint(TestDrawLog& log, TestGlprintFn real, unsigned int font, float x, float y, float z,
                      float size, float spacing, const char* text);
