// Test support shared by many programs: stderr capture, one-colour test pictures, Allegro
// started without a display, the build folder, and the board's cell index.
#pragma once
#include <functional>
#include <string>

// Runs fn with file descriptor 2 pointed at a temporary file; everything it wrote to stderr,
// including what C code and child libraries wrote past the C++ streams.
std::string TEST_capture_stderr(const std::function<void()>& fn);

// A 4x4 picture of one colour saved at `path` (the extension picks the format) and loaded
// through the game's own loader, so every drawn texel is known. Needs the frame started.
unsigned int TEST_solid_texture(const std::string& path, int r, int g, int b);

// The bytes of a w x h 32-bit TGA of one colour, top row first (alpha is kept, unlike the
// 24-bit pictures above).
std::string TEST_solid_tga(int w, int h, unsigned char r, unsigned char g, unsigned char b, unsigned char a);

// The bytes of a w x h 32-bit TGA, top row first, whose texels in columns x0 to x1 - 1 and
// rows y0 to y1 - 1 have colours and alphas (from 60 to 255) that vary from texel to texel,
// with a fully transparent margin around them in loud magenta: if any of the margin reached
// the screen, it would show.
std::string TEST_margined_tga(int w, int h, int x0, int y0, int x1, int y1);

// Starts Allegro once per process without a display (image and sound routines only); a
// failed start fails every caller, not just the first.
void TEST_start_allegro_headless();

// The build folder: PLUMQUIST_BUILD_DIR, else the folder above the running test's own
// executable (<build>/tests/test_x), so a test also runs when ctest passes only part of
// the environment.
std::string TEST_build_dir();

// Index of the board cell at row r, column c, as the board's arrays hold them.
int TEST_cell(int r, int c);

// Runs fn inside `folder` (an empty one shows what a loader reports for missing files) and
// returns to the current folder; what fn wrote to stderr goes to *err. Call it inside
// ASSERT_NO_FATAL_FAILURE, since a folder that cannot be entered or left ends the test.
void TEST_capture_stderr_in(const std::string& folder, const std::function<void()>& fn, std::string* err);
