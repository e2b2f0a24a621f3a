#include "testkit.h"

#include "common.h"

#include <cstdio>
#include <unistd.h>

std::string TEST_capture_stderr(const std::function<void()>& fn)
{
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* tmp = std::tmpfile();
    dup2(fileno(tmp), 2);
    fn();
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
    s[12] = static_cast<char>(w & 255);
    s[13] = static_cast<char>(w >> 8);
    s[14] = static_cast<char>(h & 255);
    s[15] = static_cast<char>(h >> 8);
    s[16] = 32;
    s[17] = 0x28;
    for (int i = 0; i < w * h; ++i) {
        s.push_back(static_cast<char>(b));
        s.push_back(static_cast<char>(g));
        s.push_back(static_cast<char>(r));
        s.push_back(static_cast<char>(a));
    }
    return s;
}
