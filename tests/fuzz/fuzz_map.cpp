// The level map reader, from a file's bytes to the board, as PCX (the game's maps) and as
// TGA: never a crash, a hang or a read past the bytes, and only map codes come out.
#include "datafile.h"
#include "puzgrid.h"

#include <cerrno>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Image routines only: no display, no sound, no timers.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        std::abort();
    return 0;
}

namespace {

void read_as(const unsigned char* data, std::size_t size, int format)
{
    PuzgridMap map;
    if (!puzgrid_read_map(data, size, format, &map))
        return;
    int starts = 0, exits = 0;
    for (std::uint8_t code : map.walls) {
        if (code != PUZGRID_OPEN && code != PUZGRID_WALL && code != PUZGRID_PRINCESS_START && code != PUZGRID_EXIT)
            std::abort();
        starts += code == PUZGRID_PRINCESS_START;
        exits += code == PUZGRID_EXIT;
    }
    if (starts != map.starts || exits != map.exits || map.odd_cell < -1 || map.odd_cell >= PUZGRID_CELLS)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    read_as(data, size, DATAFILE_PCX);
    read_as(data, size, DATAFILE_TGA);
    return 0;
}
