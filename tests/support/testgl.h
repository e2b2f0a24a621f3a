// Test support: a real OpenGL context (Mesa under Xvfb), pixel reads, scratch folders.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Starts the game's own frame once per process in an 800x600 window (logical screen
// 800x600, so logical units are pixels). Needs DISPLAY; the test command starts Xvfb. A
// display that refuses a connection is asked again for up to 30 s before the frame starts.
void TESTGL_setup();

// Clears the back buffer to black and sets the game's orthographic projection.
void TESTGL_begin_frame();

// What a careless step before a draw could leave: texturing off, a black colour array on
// and no texture coordinates. A draw that sets what it draws with shows as ever after it.
void TESTGL_leave_hostile_state();

// RGBA of the back buffer at logical (x, y), y downward as the game draws.
std::array<std::uint8_t, 4> TESTGL_pixel(int x, int y);

// RGB of the back buffer's w x h block whose top-left is logical (x, y), bottom row first:
// for comparing two drawings pixel for pixel.
std::vector<std::uint8_t> TESTGL_block(int x, int y, int w, int h);

// Relative luminance (0 to 1, as the web's accessibility guidelines define it) of every
// pixel of the 800x600 back buffer, top row first: for judging how text stands out.
std::vector<double> TESTGL_frame_luminance();

// A fresh empty folder under /tmp, removed with its contents when the object dies.
struct TestDir {
    TestDir();
    ~TestDir();
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;
    std::string path;
};

// Points USERPROFILE, HOME and the game's profile path at a scratch folder for its lifetime,
// so no test ever touches the real home.
struct TestHome {
    TestHome();
    ~TestHome();
    TestDir dir;
    std::string old_userprofile, old_home;
    bool had_userprofile = false, had_home = false;
};

// Writes `bytes` to a file, replacing it.
void TEST_write_file(const std::string& path, const std::string& bytes);
// The whole file, or "" when it cannot be read; `exists` tells the two apart.
std::string TEST_read_file(const std::string& path, bool* exists = nullptr);

// The fragments `draw` makes reach the framebuffer (an occlusion query, GL_SAMPLES_PASSED):
// scissored-away pixels are not counted. -1 when the renderer cannot count them.
long TESTGL_fragments_of(void (*draw)());
