// The asset tool's generators. Each writes its files below the run folder `out`
// (which already exists) and must give identical bytes on every run.
#pragma once
#include <string>

void gen_images(const std::string& out, const std::string& build_dir);   // gfx/ and the contact sheet
void gen_sounds(const std::string& out);                                 // snd/
void gen_music(const std::string& out);                                  // bgm/
void gen_levels(const std::string& assets_dir, const std::string& out);  // lvl/ from assets/levels/*.txt
void gen_icons(const std::string& build_dir);                            // icons/hicolor/ for the install
