// Progress save file: three bytes, one per difficulty, in the user's profile folder.
#include "unlocks.h"

#include "common.h"
#include "common_report.h"
#include "datafile.h"
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

std::array<std::uint8_t, 3> unlockables = {0, 0, 0};
std::atomic<int> unlocked_saves_under_way{0};

namespace {

constexpr const char* UNLOCKS_SRC = "src/unlocks";
constexpr const char* SAVE_NAME = ".plumquist_unlocked";
constexpr const char* TEMP_PREFIX = ".plumquist_unlocked.";   // the save's name and a dot
constexpr const char* TEMP_SUFFIX = ".tmp";
constexpr size_t SAVE_PATH_MAX = 4114;   // formatted path bound, NUL included
constexpr size_t TEMP_PATH_MAX = SAVE_PATH_MAX + 48;   // and ".<pid>.<serial>.tmp"
// Names already taken (left by a killed copy whose process id has come round again) are
// stepped over; this many in a row means something else is wrong.
constexpr int TEMP_NAME_TRIES = 16;
// A save holds its temporary file for milliseconds: one this old was left by a copy killed
// between its create and its rename. Removing one of a save stalled that long (a hung disk)
// fails that save's rename, which it reports; it never spoils the save file.
constexpr long LEFTOVER_AGE_S = 600;
constexpr int LINE_READ = 52;
constexpr int LINE_SHORT_READ = 53;
constexpr int LINE_WRITE = 78;
constexpr int LINE_REPLACE = 79;
constexpr int LINE_ZERO_ENTRY = 60;

void unlocks_path(char* buf, size_t size)
{
    // A path longer than the bound is cut there, like every path the game forms.
    if (std::snprintf(buf, size, "%s/%s", common_user_home_path, SAVE_NAME) >= static_cast<int>(size))
        buf[size - 1] = '\0';
}

// Every save of every running copy gets a name of its own, "<save>.<pid>.<serial>.tmp",
// created exclusively: a name that is taken is never removed or written through, so no copy
// can cut or replace the bytes of another before they are renamed over the save. The process
// id keeps the copies apart, the serial the saves of one copy; exclusivity alone keeps them
// safe where process ids are shared (copies in different sandboxes).
std::atomic<unsigned> unlocks_temp_serial{0};

bool unlocks_write_temp(const char* path, char* tmp, size_t size)
{
    for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
        std::snprintf(tmp, size, "%s.%ld.%u%s", path, PLATFORM_process_id(), ++unlocks_temp_serial, TEMP_SUFFIX);
        if (PLATFORM_write_new_file(tmp, unlockables.data(), unlockables.size()))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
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
        COMMON_report(false, UNLOCKS_SRC, __func__, LINE_SHORT_READ, "encountered a problem reading savegame.");
    for (std::size_t i = 0; i < unlockables.size(); ++i)
        if (read.zero_entries & (1 << i))
            COMMON_report(false, UNLOCKS_SRC, __func__, LINE_ZERO_ENTRY,
                          "savegame entry %zu was 0; reading it as 1 so level 1 stays playable.", i);
}

void UNLOCKED_save()
{
    char path[SAVE_PATH_MAX];
    unlocks_path(path, sizeof path);
    char tmp[TEMP_PATH_MAX];

    // Never cut the old file before the new bytes are safe: write aside, then rename over it,
    // so a reader sees the old three bytes or the new three and the last whole save wins.
    ++unlocked_saves_under_way;
    if (!unlocks_write_temp(path, tmp, sizeof tmp)) {
        COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_save", LINE_WRITE,
                      "encountered a problem writing savegame. Could not write %s: %s.", tmp, std::strerror(errno));
    } else if (!PLATFORM_replace_file(tmp, path)) {
        const int err = errno;
        PLATFORM_remove_file(tmp);   // still ours: a failed replace leaves both as they were
        COMMON_report(false, UNLOCKS_SRC, __func__, LINE_REPLACE,
                      "encountered a problem writing savegame. Could not put %s in place of %s: %s.", tmp, path,
                      std::strerror(err));
    } else {
        PLATFORM_remove_old_files(common_user_home_path, TEMP_PREFIX, TEMP_SUFFIX, LEFTOVER_AGE_S);
    }
    --unlocked_saves_under_way;
}
