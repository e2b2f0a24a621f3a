// Text: the game's bitmap font and the one operation that draws with it.
// The font sheet holds the characters 32 to 127 in 16 columns and 8 rows. COMMON_setup
// (src/common) loads it into common_gamefont (a missing sheet is reported there, under the
// set-up's name) and COMMON_shutdown deletes it.
#pragma once

inline constexpr const char* COMMON_FONT_PATH = "./gfx/font/gamefont.tga";
extern unsigned int common_gamefont;   // font sheet texture, 0 when missing (reported once)

// `text` from (x, y), each character a size x size cell, advancing by size + spacing; a
// character outside the sheet draws as a blank. Tinted by the current colour.
// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
extern "C" void COMMON_glprint(unsigned int font, float x, float y, float z, float size, float spacing,
                               const char* text);
