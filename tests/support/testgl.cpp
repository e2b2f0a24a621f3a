/*
 * Brings up the game's frame on a real display, reads back what was drawn, and gives tests scratch
 * folders, a scratch home and whole-file reads and writes. TESTGL_setup comes first, since the
 * drawing and reading functions need a current OpenGL context; a frame then goes begin, draw,
 * read. Pixels come from the back buffer, so they are read before any swap. Callers count y
 * downward and OpenGL counts it upward, so the reads turn it over.
 */
#include "testgl.h"

#include "common.h"
#include "common_gfx.h"

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace {

constexpr int TESTGL_DISPLAY_WAIT_MS = 30000;

// A display that is still starting, or a server too busy to take one more client, refuses
// us for a moment on a loaded machine: keep asking for a while, since the game's own set-up
// stops the process at the first refusal. The connection that got through is returned and
// held while the game connects: an X server that loses its last client resets, and refuses
// everyone while it does. With no display named there is nothing to wait for.
Display* testgl_wait_for_display()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return nullptr;
    int pause_ms = 50;
    bool said = false;
    // The pause doubles up to a ceiling of one second: 50, 100, 200, 400, 800, then 1000 ms each
    // time.
    for (int waited = 0; waited < TESTGL_DISPLAY_WAIT_MS; waited += pause_ms) {
        if (Display* d = XOpenDisplay(nullptr))
            return d;
        if (!said) {
            std::fprintf(stderr, "display %s is not ready yet; waiting up to %d s\n", name,
                         TESTGL_DISPLAY_WAIT_MS / 1000);
            said = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        pause_ms = std::min(pause_ms * 2, 1000);
    }
    return nullptr;
}

} // namespace

void TESTGL_setup()
{
    static bool started = false;
    if (started)
        return;
    // Set before the work, so later calls return at once whatever came of the first.
    started = true;
    Display* held = testgl_wait_for_display();
    COMMON_setup(0);
    if (held != nullptr)
        XCloseDisplay(held);
}

void TESTGL_leave_hostile_state()
{
    // Static because glColorPointer keeps only the address and the array is read at draw time,
    // after this function has returned. It holds RGBA for four vertices, indices 0 to 3.
    static const float black[4 * 4] = {};
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, black);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void TESTGL_begin_frame()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    COMMON_to_ortho();
}

std::array<std::uint8_t, 4> TESTGL_pixel(int x, int y)
{
    std::array<std::uint8_t, 4> px{};
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, 599 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

std::vector<std::uint8_t> TESTGL_block(int x, int y, int w, int h)
{
    std::vector<std::uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    // Rows are packed without padding: at the default alignment of 4, a block 3 pixels wide would
    // take 12 bytes a row, not 9, and overrun rgb.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL wants the block's lowest row: y = 10 and h = 20 start at 570, which is logical row
    // 29.
    glReadPixels(x, 600 - y - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

namespace {

// Undoes the sRGB curve, since luminance weights apply to linear light. Values up to 10 (10 / 255
// = 0.039) take the straight part near black, and 11 and above the power curve.
double linear(std::uint8_t c)
{
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

} // namespace

std::vector<double> TESTGL_frame_luminance()
{
    constexpr int W = 800, H = 600;
    const std::vector<std::uint8_t> rgb = TESTGL_block(0, 0, W, H);
    std::vector<double> lum(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The block comes bottom row first, so the top row, y = 0, is read from its row 599.
            const std::uint8_t* p = &rgb[(static_cast<size_t>(H - 1 - y) * W + x) * 3];
            lum[static_cast<size_t>(y) * W + x] = 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]);
        }
    return lum;
}

TestDir::TestDir()
{
    char templ[] = "/tmp/plumquist-test-XXXXXX";
    const char* made = mkdtemp(templ);
    path = made ? made : "/tmp";
}

TestDir::~TestDir()
{
    std::error_code ec;
    // This path means mkdtemp failed and the shared folder stands in, which must not be emptied.
    if (path != "/tmp") {
        // A test may have made the folder read-only to force a write failure.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
}

namespace {
void testhome_swap(const char* name, bool* had, std::string* old, const std::string& value)
{
    const char* v = std::getenv(name);
    *had = v != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv gave. An unset variable is
    // kept apart from an empty one through *had.
    if (v)
        *old = v;
    setenv(name, value.c_str(), 1);
}
void testhome_restore(const char* name, bool had, const std::string& old)
{
    if (had)
        setenv(name, old.c_str(), 1);
    else
        unsetenv(name);
}
} // namespace

TestHome::TestHome()
{
    testhome_swap("USERPROFILE", &had_userprofile, &old_userprofile, dir.path);
    testhome_swap("HOME", &had_home, &old_home, dir.path);
    std::snprintf(common_user_home_path, sizeof common_user_home_path, "%s", dir.path.c_str());
}

TestHome::~TestHome()
{
    // The variables go back before dir, a member, is destroyed after this body and removes the
    // folder they named.
    testhome_restore("USERPROFILE", had_userprofile, old_userprofile);
    testhome_restore("HOME", had_home, old_home);
    common_user_home_path[0] = '\0';
}

void TEST_write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TEST_read_file(const std::string& path, bool* exists)
{
    std::ifstream f(path, std::ios::binary);
    if (exists)
        *exists = static_cast<bool>(f);
    if (!f)
        return "";
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

long TESTGL_fragments_of(void (*draw)())
{
    using QueryGen = void (*)(GLsizei, GLuint*);
    using QueryBegin = void (*)(GLenum, GLuint);
    using QueryEnd = void (*)(GLenum);
    using QueryResult = void (*)(GLuint, GLenum, GLuint*);
    constexpr GLenum SAMPLES_PASSED = 0x8914, QUERY_RESULT = 0x8866;
    const auto gen = reinterpret_cast<QueryGen>(allegro_gl_get_proc_address("glGenQueries"));
    const auto begin = reinterpret_cast<QueryBegin>(allegro_gl_get_proc_address("glBeginQuery"));
    const auto end = reinterpret_cast<QueryEnd>(allegro_gl_get_proc_address("glEndQuery"));
    const auto result = reinterpret_cast<QueryResult>(allegro_gl_get_proc_address("glGetQueryObjectuiv"));
    const auto remove = reinterpret_cast<QueryGen>(allegro_gl_get_proc_address("glDeleteQueries"));
    if (gen == nullptr || begin == nullptr || end == nullptr || result == nullptr || remove == nullptr)
        return -1;
    GLuint query = 0;
    gen(1, &query);
    begin(SAMPLES_PASSED, query);
    // OpenGL allows one active query per target, so draw must not start a samples query of its
    // own.
    draw();
    end(SAMPLES_PASSED);
    GLuint count = 0;
    // Asking for the result waits until the renderer has finished the draw, so the count is
    // complete.
    result(query, QUERY_RESULT, &count);
    remove(1, &query);
    return static_cast<long>(count);
}
