// Drawing kit of the asset tool's pictures, its file writers: each hands the finished pixels
// to Allegro's own TGA or PCX saver and files the picture, as the game will see it, under its
// path relative to the run folder for the contact sheet of every picture.
#pragma once
#include <string>

#include "img_canvas.h"

namespace img {

void save_tga_rgba(const std::string& out, const std::string& rel, const Image& im);
void save_tga_rgb(const std::string& out, const std::string& rel, const Image& im);   // over black
void save_pcx_rgb(const std::string& out, const std::string& rel, const Image& im);   // over black
// Pictures the game adds to the screen: colour premultiplied onto black, alpha kept.
void save_tga_glow(const std::string& out, const std::string& rel, const Image& im);
// Every picture filed so far, in order, ten to a row with its path under it, as a PNG.
void write_contact_sheet(const std::string& path);

}  // namespace img
