// The save reader: any bytes give three entries of at least 1, the stored ones where they
// are not 0, and leave the entries past a short file as they were.
#include "unlocks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    std::array<std::uint8_t, 3> levels = {7, 8, 9};
    const UnlockedRead read = UNLOCKED_read(data, size, &levels);
    const std::array<std::uint8_t, 3> before = {7, 8, 9};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] < 1)
            std::abort();
        const bool stored = i < size;
        if (!stored && levels[i] != before[i])
            std::abort();
        if (stored && data[i] != 0 && levels[i] != data[i])
            std::abort();
        if (stored && ((read.zero_entries >> i) & 1) != (data[i] == 0))
            std::abort();
    }
    if (read.short_file != (size < levels.size()))
        std::abort();
    return 0;
}
