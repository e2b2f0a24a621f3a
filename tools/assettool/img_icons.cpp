// The game's icon: the splash's great plum gem at every size of the hicolor theme. The
// desktop's menus read the PNGs, which go to the build folder (the install puts them under
// share/icons); the game's window shows the same pictures, read as TGAs from the run folder.
#include "gen.h"
#include "img_canvas.h"
#include "img_files.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The splash picture's gem colour, so the menu entry looks like the game it opens.
const img::Col kPlum = img::hex(0xa040e0);
// gem_pixel draws in a 32-unit cell; the icon shows 30 units of it, so the gem fills
// the icon's width and its shadow just fits.
constexpr float kCellUnits = 32.0f, kShownUnits = 30.0f;

img::Image icon(int size)
{
    const float units_per_px = kShownUnits / size;
    const float margin = (kCellUnits - kShownUnits) * 0.5f;
    // Small icons take more samples per pixel, so the facets still average to the
    // colours the large ones show.
    const int ss = size <= 32 ? 8 : (size <= 64 ? 4 : 2);
    return img::render(size, size, ss, [=](float x, float y) {
        return img::gem_pixel(0, margin + x * units_per_px, margin + y * units_per_px, &kPlum);
    });
}

// PNG is the theme's format; libpng's simplified writer stores no time, so the bytes
// are the same on every run.
void write_png_rgba(const std::string& path, const img::Image& im)
{
    std::vector<png_byte> px(static_cast<size_t>(im.w) * im.h * 4);
    for (size_t i = 0; i < im.px.size(); ++i) {
        const img::Col& c = im.px[i];
        const float ch[4] = {c.r, c.g, c.b, c.a};
        for (int k = 0; k < 4; ++k) px[i * 4 + k] = static_cast<png_byte>(std::lround(img::clamp01(ch[k]) * 255.0f));
    }
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(im.w);
    out.height = static_cast<png_uint_32>(im.h);
    out.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&out, path.c_str(), 0, px.data(), 0, nullptr)) {
        std::fprintf(stderr, "assettool: cannot write %s: %s\n", path.c_str(), out.message);
        std::exit(1);
    }
}

}  // namespace

void gen_icons(const std::string& out, const std::string& build_dir)
{
    for (const int size : kIconSizes) {
        const std::string dir = build_dir + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "assettool: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
            std::exit(1);
        }
        const img::Image im = icon(size);
        write_png_rgba(dir + "/plumquist.png", im);
        img::save_tga_rgba(out, "gfx/icon/" + std::to_string(size) + ".tga", im);
    }
}
