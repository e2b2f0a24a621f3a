// The asset tool's generators. Each writes its files below the run folder `out`
// (which already exists) and must give identical bytes on every run.
#pragma once
#include <string>

#include "img_canvas.h"

// The picture sets gen_images draws (one file each), and the gem shading that the menu and
// the splash reuse.
namespace img {
void board_images(const std::string& out);
void ui_images(const std::string& out);
void scene_images(const std::string& out);
Col gem_pixel(int kind, float x, float y, const Col* tint = nullptr);   // kind 0..5, x and y in a 32-unit cell
extern const Col kGemColours[6];
}  // namespace img

void gen_images(const std::string& out, const std::string& build_dir);   // gfx/ and the contact sheet
void gen_sounds(const std::string& out);                                 // snd/
void gen_music(const std::string& out);                                  // bgm/
void gen_levels(const std::string& assets_dir, const std::string& out);  // lvl/ from assets/levels/*.txt
void gen_icons(const std::string& out, const std::string& build_dir);   // icons/hicolor/ for the install, gfx/icon/ for the window
