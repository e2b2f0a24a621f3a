// Progress save file: three bytes, one per difficulty, in the user's profile folder.
#include "unlocks.h"

#include "common.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

std::array<std::uint8_t, 3> unlockables = {0, 0, 0};

namespace {

constexpr const char* UNLOCKS_SRC = "src/unlocks";
constexpr const char* SAVE_NAME = ".plumquist_unlocked";
constexpr size_t SAVE_PATH_MAX = 4114;   // formatted path bound, NUL included
constexpr int LINE_READ = 52;
constexpr int LINE_WRITE = 78;

void unlocks_path(char* buf, size_t size)
{
    // A path longer than the bound is cut there, like every path the game forms.
    if (std::snprintf(buf, size, "%s/%s", common_user_home_path, SAVE_NAME) >= static_cast<int>(size))
        buf[size - 1] = '\0';
}

// Writes the three bytes to `tmp`, checking each step; fsync so the rename can never
// expose a file whose bytes are not yet on disk.
bool unlocks_write_temp(const char* tmp)
{
    FILE* f = std::fopen(tmp, "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(unlockables.data(), 1, unlockables.size(), f) == unlockables.size();
    ok = (std::fflush(f) == 0) && ok;
    ok = ok && (fsync(fileno(f)) == 0);
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

} // namespace

void UNLOCKED_load()
{
    for (auto& level : unlockables)
        if (level == 0)
            level = 1;

    char path[SAVE_PATH_MAX];
    unlocks_path(path, sizeof path);
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_load", LINE_READ, "encountered a problem reading savegame.");
        return;
    }
    // A short file keeps the entries it does not reach: an end-of-file value would
    // otherwise unlock every level of that difficulty.
    for (auto& level : unlockables) {
        const int c = std::fgetc(f);
        if (c == EOF) {
            COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_load", LINE_READ, "encountered a problem reading savegame.");
            break;
        }
        level = static_cast<std::uint8_t>(c);
    }
    std::fclose(f);
}

void UNLOCKED_save()
{
    char path[SAVE_PATH_MAX];
    unlocks_path(path, sizeof path);
    char tmp[SAVE_PATH_MAX + 8];
    std::snprintf(tmp, sizeof tmp, "%s.tmp", path);

    // Never cut the old file before the new bytes are safe: write aside, then rename over it.
    if (!unlocks_write_temp(tmp) || std::rename(tmp, path) != 0) {
        std::remove(tmp);
        COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_save", LINE_WRITE, "encountered a problem writing savegame.");
    }
}
