// Data files: the one gate every file the game reads passes through (pictures, level maps,
// sounds, music, the save), and the checks that keep a damaged file away from the image,
// sound and music libraries, whose decoders trust what a header says.
// src/common loads pictures, sounds and music through it, src/puzgrid the level maps and
// src/unlocks the save. The checks work on bytes alone, with no display, so the fuzz
// targets run them too.
#pragma once
#include <allegro.h>

#include <cstddef>
#include <vector>

// What is at a path. Only a regular file is ever opened: a FIFO or device could block the
// game for good, and a folder is no data. Anything else there is unreadable.
enum { DATAFILE_OK = 0, DATAFILE_MISSING = 1, DATAFILE_UNREADABLE = 2 };

// A file over this size is unreadable: the largest the game ships is about 1 MB, and a
// stray giant file must not exhaust memory.
constexpr long DATAFILE_MAX_BYTES = 256L * 1024 * 1024;

// stat only (nothing is opened): missing (nothing there, or a path through a plain file),
// a regular file, or unreadable.
int DATAFILE_status(const char* path);

// The one meaning of "missing" in the game: nothing there (or a path through a plain file).
// A folder or device where a file should be is not missing but unreadable, and the loaders
// say so; a module that reports a missing file of its own asks this, so that its report
// and the loader's never disagree about the same path.
bool DATAFILE_missing(const char* path);

// The whole file into *bytes (emptied first): stat, open without blocking, fstat, read.
int DATAFILE_read(const char* path, std::vector<unsigned char>* bytes);

// ---- pictures ---------------------------------------------------------------------------
// The image library picks the decoder by the extension, and so do we.
enum { DATAFILE_TGA = 0, DATAFILE_PCX = 1, DATAFILE_OTHER_IMAGE = 2 };
int DATAFILE_image_format(const char* path);

// No picture of the game is wider or taller than this: eight times its largest (512), still
// well under what any renderer takes. A larger side is refused from the header, before
// anything is allocated: a run-length file of a few MB can claim 16384 x 16384 pixels, which
// would take a gigabyte to decode and three to make a texture of.
constexpr int DATAFILE_MAX_IMAGE_SIDE = 4096;

// True when a TGA or PCX file decodes fully: a header the image library takes, 1 to max_side
// (and at most DATAFILE_MAX_IMAGE_SIDE) pixels on each side, all the pixel data the header promises (RLE streams walked as the
// library reads them, no TGA run across a row's end) and, for an 8-bit PCX, its palette.
bool DATAFILE_image_is_whole(const unsigned char* bytes, std::size_t size, int format, int max_side);

// Decodes a picture the check above passes, from memory; nullptr for any it refuses. The
// caller's set_color_depth / set_color_conversion apply, as with load_bitmap.
BITMAP* DATAFILE_decode_image(const unsigned char* bytes, std::size_t size, int format, int max_side);

// ---- sounds -----------------------------------------------------------------------------
// True when a WAV file holds a PCM format chunk (1 or 2 channels, 8 or 16 bits, a rate above
// 0) before its data chunk, and that data chunk holds at least one sample, all in the file.
// Without a format chunk the library would guess 8-bit 22,050 Hz, so that is refused too.
bool DATAFILE_wav_is_whole(const unsigned char* bytes, std::size_t size);

// Decodes a WAV the check passes, from memory, up to the end of its first data chunk;
// nullptr for any it refuses.
SAMPLE* DATAFILE_decode_wav(const unsigned char* bytes, std::size_t size);

// ---- music ------------------------------------------------------------------------------
// True when an XM module's header gives a tempo and a BPM of 1 to 255 (the music library
// divides by them, kept in a byte) and every size in it (header, patterns, instruments, sample headers and sample
// data) stays within the file. Anything else the library checks itself.
bool DATAFILE_xm_is_playable(const unsigned char* bytes, std::size_t size);
