// Progress save file: three bytes, one per difficulty, in the user's profile folder.
#include "unlocks.h"

#include "common.h"
#include "datafile.h"
#include "platform.h"

#include <cstdio>
#include <vector>

std::array<std::uint8_t, 3> unlockables = {0, 0, 0};
std::atomic<int> unlocked_saves_under_way{0};

namespace {

constexpr const char* UNLOCKS_SRC = "src/unlocks";
constexpr const char* SAVE_NAME = ".plumquist_unlocked";
constexpr size_t SAVE_PATH_MAX = 4114;   // formatted path bound, NUL included
constexpr int LINE_READ = 52;
constexpr int LINE_WRITE = 78;
constexpr int LINE_ZERO_ENTRY = 60;

void unlocks_path(char* buf, size_t size)
{
    // A path longer than the bound is cut there, like every path the game forms.
    if (std::snprintf(buf, size, "%s/%s", common_user_home_path, SAVE_NAME) >= static_cast<int>(size))
        buf[size - 1] = '\0';
}

} // namespace

UnlockedRead UNLOCKED_read(const unsigned char* bytes, std::size_t size, std::array<std::uint8_t, 3>* levels)
{
    UnlockedRead read = {size < levels->size(), 0};
    for (std::size_t i = 0; i < levels->size() && i < size; ++i) {
        (*levels)[i] = bytes[i];
        if (bytes[i] == 0) {
            (*levels)[i] = 1;
            read.zero_entries |= 1 << i;
        }
    }
    return read;
}

void UNLOCKED_load()
{
    for (auto& level : unlockables)
        if (level == 0)
            level = 1;

    char path[SAVE_PATH_MAX];
    unlocks_path(path, sizeof path);
    std::vector<unsigned char> bytes;
    if (DATAFILE_read(path, &bytes) != DATAFILE_OK) {
        COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_load", LINE_READ, "encountered a problem reading savegame.");
        return;
    }
    // A short file keeps the entries it does not reach: an end-of-file value would
    // otherwise unlock every level of that difficulty.
    const UnlockedRead read = UNLOCKED_read(bytes.data(), bytes.size(), &unlockables);
    if (read.short_file)
        COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_load", LINE_READ, "encountered a problem reading savegame.");
    for (std::size_t i = 0; i < unlockables.size(); ++i)
        if (read.zero_entries & (1 << i))
            COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_load", LINE_ZERO_ENTRY,
                          "savegame entry %zu was 0; reading it as 1 so level 1 stays playable.", i);
}

void UNLOCKED_save()
{
    char path[SAVE_PATH_MAX];
    unlocks_path(path, sizeof path);
    char tmp[SAVE_PATH_MAX + 8];
    std::snprintf(tmp, sizeof tmp, "%s.tmp", path);

    // Never cut the old file before the new bytes are safe: write aside, then rename over it.
    ++unlocked_saves_under_way;
    if (!PLATFORM_write_new_file(tmp, unlockables.data(), unlockables.size()) ||
        !PLATFORM_replace_file(tmp, path)) {
        PLATFORM_remove_file(tmp);
        COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_save", LINE_WRITE, "encountered a problem writing savegame.");
    }
    --unlocked_saves_under_way;
}
