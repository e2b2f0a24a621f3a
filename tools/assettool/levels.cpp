// Level maps: assets/levels/NN.txt (readable, diffable) become ./lvl/NN.pcx, the 15x17
// images the board reads pixel by pixel. The game compares colours exactly, so the map is
// drawn into a 24-bit bitmap and saved without a palette step that could shift a colour.
#include <allegro.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "gen.h"
#include "level_text.h"

namespace {

constexpr int MAP_SIZE = LEVELTEXT_SIZE;
constexpr int IMAGE_HEIGHT = 17;   // rows 15 and 16 are the monster settings: left white
constexpr int LEVELS = 10;

[[noreturn]] void fail(const std::string& path, const std::string& why)
{
    std::fprintf(stderr, "assettool: %s: %s\n", path.c_str(), why.c_str());
    std::exit(1);
}

int colour_of(char ch)
{
    switch (ch) {
    case '#': return makecol24(0, 0, 0);
    case 'P': return makecol24(255, 0, 0);
    case 'E': return makecol24(0, 255, 0);
    default: return makecol24(255, 255, 255);
    }
}

// A broken map stops the build.
void convert(const std::string& src, const std::string& dst)
{
    LevelText level;
    std::string error;
    if (!LEVELTEXT_read(src, level, error))
        fail(src, error);
    BITMAP* bmp = create_bitmap_ex(24, MAP_SIZE, IMAGE_HEIGHT);
    if (!bmp)
        fail(dst, "cannot create bitmap");
    clear_to_color(bmp, makecol24(255, 255, 255));
    for (int y = 0; y < MAP_SIZE; ++y)
        for (int x = 0; x < MAP_SIZE; ++x)
            putpixel(bmp, x, y, colour_of(level.cells[y * MAP_SIZE + x]));
    if (save_pcx(dst.c_str(), bmp, nullptr) != 0)
        fail(dst, "cannot write");
    destroy_bitmap(bmp);
}

}  // namespace

void gen_levels(const std::string& assets_dir, const std::string& out)
{
    mkdir((out + "/lvl").c_str(), 0755);
    for (int level = 1; level <= LEVELS; ++level) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d", level);
        convert(assets_dir + "/levels/" + name + ".txt", out + "/lvl/" + name + ".pcx");
    }
}
