/*
 * Captures stderr, makes small pictures with known texels, and finds the build folder and board
 * cells. TEST_margined_tga overwrites the pixels of the file TEST_solid_tga builds, so it depends
 * on that function's 18-byte header and BGRA order. Captures and folder changes act on the whole
 * process, so other threads are affected while they last.
 */
#include <gtest/gtest.h>

#include "testkit.h"

#include "common_gfx.h"
#include "puzgrid.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

std::string TEST_capture_stderr(const std::function<void()>& fn)
{
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* tmp = std::tmpfile();
    dup2(fileno(tmp), 2);
    fn();
    // Flushed before descriptor 2 goes back, or text still buffered from fn would miss the
    // temporary file.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string out;
    std::rewind(tmp);
    for (int c = std::fgetc(tmp); c != EOF; c = std::fgetc(tmp))
        out += static_cast<char>(c);
    std::fclose(tmp);
    return out;
}

unsigned int TEST_solid_texture(const std::string& path, int r, int g, int b)
{
    BITMAP* bmp = create_bitmap_ex(24, 4, 4);
    clear_to_color(bmp, makecol24(r, g, b));
    save_bitmap(path.c_str(), bmp, nullptr);
    destroy_bitmap(bmp);
    return COMMON_load_texture(path.c_str());
}

std::string TEST_solid_tga(int w, int h, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    std::string s(18, '\0');
    s[2] = 2;
    // Sizes are stored low byte first: a width of 300 becomes 44, then 1.
    s[12] = static_cast<char>(w & 255);
    s[13] = static_cast<char>(w >> 8);
    s[14] = static_cast<char>(h & 255);
    s[15] = static_cast<char>(h >> 8);
    s[16] = 32;
    // Eight alpha bits (0x08) and rows from the top (0x20); without the second, readers would take
    // the first row as the bottom one.
    s[17] = 0x28;
    for (int i = 0; i < w * h; ++i) {
        s.push_back(static_cast<char>(b));
        s.push_back(static_cast<char>(g));
        s.push_back(static_cast<char>(r));
        s.push_back(static_cast<char>(a));
    }
    return s;
}

std::string TEST_margined_tga(int w, int h, int x0, int y0, int x1, int y1)
{
    std::string s = TEST_solid_tga(w, h, 0, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            // For x = 1, y = 2, k is 33, giving blue 73, green 123, red 167 and alpha 93.
            const int k = x * 7 + y * 13;
            const unsigned char bgra[4] = {
                static_cast<unsigned char>(inside ? 40 + k % 200 : 255), static_cast<unsigned char>(inside ? 90 + k % 150 : 0),
                static_cast<unsigned char>(inside ? 200 - k % 180 : 255), static_cast<unsigned char>(inside ? 60 + k % 196 : 0)};
            s.replace(18 + (static_cast<size_t>(y) * w + x) * 4, 4, reinterpret_cast<const char*>(bgra), 4);
        }
    return s;
}

void TEST_start_allegro_headless()
{
    static const bool started = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
    ASSERT_TRUE(started) << "install_allegro(SYSTEM_NONE) failed";
}

std::string TEST_build_dir()
{
    const char* set = std::getenv("PLUMQUIST_BUILD_DIR");
    if (set && *set)
        return set;
    std::error_code ec;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec || path.empty())
        return ".";
    // Two cuts drop the program's name and then its folder: /b/tests/test_x becomes /b/tests, then
    // /b.
    for (int up = 0; up < 2; ++up)
        path = path.substr(0, path.rfind('/'));
    return path;
}

int TEST_cell(int r, int c)
{
    return r * PUZGRID_SIZE + c;
}

void TEST_capture_stderr_in(const std::string& folder, const std::function<void()>& fn, std::string* err)
{
    char here[4096];
    // A failed ASSERT returns from this function, so if either of these two fails, fn never runs
    // and *err is untouched.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    *err = TEST_capture_stderr(fn);
    ASSERT_EQ(chdir(here), 0);
}
