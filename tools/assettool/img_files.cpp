// The drawing kit's file writers: pictures handed to Allegro's own TGA and PCX savers, each
// also filed for the contact sheet, which is written as a PNG at the end.
#include "img_files.h"

#include "img_lettering.h"

#include <allegro.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace img {

namespace {

// A full copy of a saved picture, kept in memory until the contact sheet is drawn.
struct Filed {
    std::string name;
    Image im;       // as the game sees it (black under pictures without alpha)
};
// The one list shared by the savers and write_contact_sheet, created on first use. Nothing clears
// it, and its order is the order of the tiles.
std::vector<Filed>& filed()
{
    static std::vector<Filed> list;
    return list;
}

// Clamping comes first, so overbright values become 255 instead of spilling into other channels
// when packed; 0.5 gives 128.
int to_byte(float v) { return static_cast<int>(std::lround(clamp01(v) * 255.0f)); }

void make_dirs_for(const std::string& path)
{
    // Existing directories are fine; a failure throws.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
}

// Transparent texels keep the colour of their visible neighbours, so bilinear filtering
// and mip-maps do not pull dark fringes into soft edges.
Image bleed_colours(const Image& src)
{
    Image im = src;
    std::vector<char> known(im.px.size());
    // The threshold is about half a byte step, so this marks roughly the texels whose written
    // alpha is not zero.
    for (size_t i = 0; i < im.px.size(); ++i) known[i] = im.px[i].a > 0.002f;
    for (int pass = 0; pass < 6; ++pass) {
        // Texels filled in this pass count as known only from the next one. Each pass thus moves
        // the colours exactly one texel outwards, independent of scan order, six in all.
        std::vector<char> next = known;
        for (int y = 0; y < im.h; ++y)
            for (int x = 0; x < im.w; ++x) {
                const size_t i = static_cast<size_t>(y) * im.w + x;
                if (known[i]) continue;
                float r = 0, g = 0, b = 0;
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= im.w || yy >= im.h) continue;
                        const size_t j = static_cast<size_t>(yy) * im.w + xx;
                        if (!known[j]) continue;
                        r += im.px[j].r; g += im.px[j].g; b += im.px[j].b;
                        ++n;
                    }
                if (n) {
                    // Only the colour is filled in; coverage stays as it was, so the picture's
                    // shape does not change.
                    im.px[i].r = r / n; im.px[i].g = g / n; im.px[i].b = b / n;
                    next[i] = 1;
                }
            }
        known.swap(next);
    }
    // Texels the passes did not reach become black, whatever colour they held.
    for (size_t i = 0; i < im.px.size(); ++i)
        if (!known[i]) im.px[i].r = im.px[i].g = im.px[i].b = 0;
    return im;
}

Image flatten_on_black(const Image& src)
{
    Image im = src;
    for (Col& c : im.px) c = Col{c.r * c.a, c.g * c.a, c.b * c.a, 1.0f};
    return im;
}

void check_saved(int rc, const std::string& path)
{
    // Allegro's savers return zero on success. A failure ends the whole tool with status 1, so
    // later pictures are not written.
    if (rc != 0) {
        std::fprintf(stderr, "assettool: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void save_rgb_bitmap(const std::string& out, const std::string& rel, const Image& im, bool pcx)
{
    const std::string path = out + "/" + rel;
    make_dirs_for(path);
    // 24 bits have no room for alpha, so coverage has to be worked into the colour first.
    const Image flat = flatten_on_black(im);
    // The depth is given explicitly, so it matches makecol24 whatever colour depth Allegro is
    // currently set to.
    BITMAP* bmp = create_bitmap_ex(24, im.w, im.h);
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x) {
            const Col& c = flat.at(x, y);
            putpixel(bmp, x, y, makecol24(to_byte(c.r), to_byte(c.g), to_byte(c.b)));
        }
    check_saved(pcx ? save_pcx(path.c_str(), bmp, nullptr) : save_tga(path.c_str(), bmp, nullptr), path);
    destroy_bitmap(bmp);
    // Filed only after a successful save, and in the flattened form that went into the file.
    filed().push_back({rel, flat});
}

// A 32-bit TGA with the colours of `colour` and the coverage of `coverage` (same size).
void save_rgba_bitmap(const std::string& out, const std::string& rel, const Image& colour, const Image& coverage)
{
    const std::string path = out + "/" + rel;
    make_dirs_for(path);
    BITMAP* bmp = create_bitmap_ex(32, colour.w, colour.h);
    for (int y = 0; y < colour.h; ++y)
        for (int x = 0; x < colour.w; ++x) {
            const Col& c = colour.at(x, y);
            putpixel(bmp, x, y, makeacol32(to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(coverage.at(x, y).a)));
        }
    check_saved(save_tga(path.c_str(), bmp, nullptr), path);
    destroy_bitmap(bmp);
}

}  // namespace

void save_tga_rgba(const std::string& out, const std::string& rel, const Image& src)
{
    // Only the file gets the bled colours. The sheet receives the source picture, whose
    // transparent parts show the checkerboard.
    save_rgba_bitmap(out, rel, bleed_colours(src), src);
    filed().push_back({rel, src});
}

void save_tga_glow(const std::string& out, const std::string& rel, const Image& src)
{
    // The file gets colours already multiplied by coverage, with the original coverage as alpha.
    // Flattening sets alpha to 1, which is why src is passed separately. (1, 0.5, 0) at 0.5 is
    // stored as 128, 64, 0, 128.
    const Image flat = flatten_on_black(src);
    save_rgba_bitmap(out, rel, flat, src);
    filed().push_back({rel, flat});
}

void save_tga_rgb(const std::string& out, const std::string& rel, const Image& im)
{
    save_rgb_bitmap(out, rel, im, false);
}

void save_pcx_rgb(const std::string& out, const std::string& rel, const Image& im)
{
    save_rgb_bitmap(out, rel, im, true);
}

namespace {

constexpr int kTile = 168;      // room for one picture on the sheet
constexpr int kLabel = 18;      // name line under it
constexpr int kColumns = 10;

void sheet_tile(Image& sheet, int tx, int ty, const Filed& f)
{
    // Leaves a margin of 4 pixels on each side and keeps the proportions. A 512 x 256 picture gets
    // s = 0.3125 and becomes 160 x 80; a 16 x 16 one would fit at 10 but is held to 4 and becomes
    // 64 x 64.
    const float fit = std::min(1.0f * (kTile - 8) / f.im.w, 1.0f * (kTile - 8) / f.im.h);
    const float s = std::min(fit, 4.0f);
    // At least one pixel each way, so a very thin picture does not vanish.
    const int dw = std::max(1, static_cast<int>(f.im.w * s)), dh = std::max(1, static_cast<int>(f.im.h * s));
    const int ox = tx + (kTile - dw) / 2, oy = ty + (kTile - dh) / 2;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            // Average the source texels under the destination pixel (box filter).
            const int sx0 = static_cast<int>(x / s), sx1 = std::max(sx0 + 1, static_cast<int>((x + 1) / s));
            // The range holds at least one texel, so enlarged pictures simply repeat texels. The
            // loops below also stop at the picture's edge, in case rounding reaches past it.
            const int sy0 = static_cast<int>(y / s), sy1 = std::max(sy0 + 1, static_cast<int>((y + 1) / s));
            float r = 0, g = 0, b = 0, a = 0;
            int n = 0;
            for (int yy = sy0; yy < std::min(sy1, f.im.h); ++yy)
                for (int xx = sx0; xx < std::min(sx1, f.im.w); ++xx) {
                    const Col& c = f.im.at(xx, yy);
                    // Weighting by coverage keeps the colour of transparent texels out of the
                    // average.
                    r += c.r * c.a; g += c.g * c.a; b += c.b * c.a; a += c.a;
                    ++n;
                }
            if (!n) continue;
            Col& d = sheet.at(ox + x, oy + y);
            const float ca = a / n;
            if (a > 0) d = over(Col{r / a, g / a, b / a, ca}, d);
        }
    const Mask label = text_mask(kTile, kLabel, 2, f.name, 11, kTile * 0.5f, kLabel * 0.5f, kTile - 6);
    for (int y = 0; y < kLabel; ++y)
        for (int x = 0; x < kTile; ++x) {
            // The half-pixel offset reads the mask at the pixel's centre. The value becomes the
            // coverage of white laid over the label strip.
            const float v = label.at(x + 0.5f, y + 0.5f);
            Col& d = sheet.at(tx + x, ty + kTile + y);
            d = over(Col{1, 1, 1, v}, d);
        }
}

}  // namespace

void write_contact_sheet(const std::string& path)
{
    const std::vector<Filed>& list = filed();
    // Rounds up, so 23 pictures take 3 rows. With nothing filed the height is 0, which libpng
    // rejects, ending in the error branch below.
    const int rows = (static_cast<int>(list.size()) + kColumns - 1) / kColumns;
    Image sheet;
    sheet.w = kColumns * kTile;
    sheet.h = rows * (kTile + kLabel);
    sheet.px.resize(static_cast<size_t>(sheet.w) * sheet.h);
    for (int y = 0; y < sheet.h; ++y)
        for (int x = 0; x < sheet.w; ++x) {
            // Each cell is a tile with its label strip beneath. The opaque background must be
            // complete before the tiles, which are blended over it.
            const bool in_label = (y % (kTile + kLabel)) >= kTile;
            const bool check = ((x / 8) + (y / 8)) % 2;
            sheet.at(x, y) = in_label ? rgb(0.16f, 0.16f, 0.18f) : (check ? rgb(0.42f, 0.42f, 0.42f) : rgb(0.55f, 0.55f, 0.55f));
        }
    // Fills row by row: picture 12 goes to column 2 of row 1, at (336, 186).
    for (size_t i = 0; i < list.size(); ++i)
        sheet_tile(sheet, static_cast<int>(i % kColumns) * kTile, static_cast<int>(i / kColumns) * (kTile + kLabel), list[i]);

    // The directory must already exist, as it is not created here.
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) {
        std::fprintf(stderr, "assettool: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler of its own given, libpng jumps back here on failure, so this must come
    // before the calls that write.
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "assettool: PNG error writing %s\n", path.c_str());
        std::exit(1);
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, sheet.w, sheet.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Three bytes per pixel: the sheet is opaque throughout, so alpha can be dropped.
    std::vector<png_byte> row(static_cast<size_t>(sheet.w) * 3);
    for (int y = 0; y < sheet.h; ++y) {
        for (int x = 0; x < sheet.w; ++x) {
            const Col& c = sheet.at(x, y);
            row[x * 3] = static_cast<png_byte>(to_byte(c.r));
            row[x * 3 + 1] = static_cast<png_byte>(to_byte(c.g));
            row[x * 3 + 2] = static_cast<png_byte>(to_byte(c.b));
        }
        png_write_row(png, row.data());
    }
    // Ending the stream comes before the struct is destroyed, and the file is closed last because
    // libpng writes through it but does not close it.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
}

}  // namespace img
