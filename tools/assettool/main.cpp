// assettool ASSETS_DIR RUN_DIR BUILD_DIR: writes gfx/, snd/, bgm/ and lvl/ into RUN_DIR,
// and the desktop icons into BUILD_DIR (the window's icon, the same pictures, into RUN_DIR).
#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "gen.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ASSETS_DIR RUN_DIR BUILD_DIR\n", argv[0]);
        return 2;
    }
    // No display or sound: Allegro is only used for its image and sample writers.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "assettool: cannot start Allegro\n");
        return 1;
    }
    const std::string assets = argv[1], out = argv[2], build = argv[3];
    gen_images(out, build);
    gen_sounds(out);
    gen_music(out);
    gen_levels(assets, out);
    gen_icons(out, build);
    return 0;
}
