// Drawing kit of the asset tool's pictures, its lettering: DejaVu Sans Bold rendered through
// FreeType into coverage, for lettered pictures and for the game's font sheet.
#pragma once
#include <string>
#include <vector>

#include "img_canvas.h"

namespace img {

// The text is laid out on one line, scaled so it fits in max_w picture pixels, and centred
// on (cx, cy) by its ink box.
Mask text_mask(int w, int h, float k, const std::string& text, float px_size, float cx, float cy,
               float max_w, float tracking = 0);
// One glyph rendered for the font sheet: coverage of `code` in a cell of `cell` pixels,
// drawn `widen` times its natural width (the game prints with a fixed advance).
bool glyph_cell(int code, int cell, float px_size, float max_w, float baseline, float widen, std::vector<float>& out);

}  // namespace img
