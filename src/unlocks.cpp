// Progress save file: three bytes, one per difficulty, in the user's profile folder.
#include "unlocks.h"

#include "common.h"
#include "datafile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::array<std::uint8_t, 3> unlockables = {0, 0, 0};

namespace {

constexpr const char* UNLOCKS_SRC = "src/unlocks";
constexpr const char* SAVE_NAME = ".plumquist_unlocked";
constexpr size_t SAVE_PATH_MAX = 4114;   // formatted path bound, NUL included
constexpr size_t TEMP_PATH_MAX = SAVE_PATH_MAX + 48;   // the save's path, ".<pid>.<token>.tmp"
constexpr const char* TEMP_SUFFIX = ".tmp";
constexpr int LINE_READ = 52;
constexpr int LINE_WRITE = 78;
constexpr int LINE_ZERO_ENTRY = 60;
constexpr int SAVE_FILE_MODE = 0666;   // as fopen creates files; the umask applies
constexpr int TEMP_NAME_TRIES = 8;
// A temporary file is taken for a leftover only when its writer is gone and it has not been
// touched for this long: a writer in another process namespace (a sandbox, another machine
// sharing the home) may look gone from here, but no live writer holds its file for a minute.
constexpr long LEFTOVER_AGE_S = 60;

void unlocks_path(char* buf, size_t size)
{
    // A path longer than the bound is cut there, like every path the game forms.
    if (std::snprintf(buf, size, "%s/%s", common_user_home_path, SAVE_NAME) >= static_cast<int>(size))
        buf[size - 1] = '\0';
}

// The folder part of the save's path ("/" for a save at the root).
void unlocks_folder(const char* path, char* buf, size_t size)
{
    const char* slash = std::strrchr(path, '/');
    const size_t n = slash == nullptr ? 0 : static_cast<size_t>(slash - path);
    std::snprintf(buf, size, "%.*s", static_cast<int>(n), path);
    if (buf[0] == '\0')
        std::snprintf(buf, size, "%s", slash == nullptr ? "." : "/");
}

// ---- the few file operations a save is made of ------------------------------------------
// Every copy of the game writes under a name of its own, "<save>.<pid>.<token>.tmp": the
// process id keeps apart the copies on this machine, the token those that share a process id
// (copies in different sandboxes), and the exclusive create proves the name was free.

// Creates this writer's temporary file; its name goes to tmp. -1 with errno set on failure.
int unlocks_create_temp(const char* path, char* tmp, size_t size)
{
    static unsigned serial = 0;
    for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
        timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        const unsigned long token = (static_cast<unsigned long>(now.tv_nsec) << 8) ^ ++serial;
        std::snprintf(tmp, size, "%s.%ld.%lx%s", path, static_cast<long>(getpid()), token, TEMP_SUFFIX);
        const int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, SAVE_FILE_MODE);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;   // errno is EEXIST
}

// All of `size` bytes, however the kernel splits them. false with errno set.
bool unlocks_write_all(int fd, const unsigned char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Makes the bytes durable and closes the file; on failure errno tells the first error.
bool unlocks_sync_close(int fd)
{
    const bool synced = fsync(fd) == 0;
    const int sync_error = errno;
    const bool closed = close(fd) == 0;
    if (!synced)
        errno = sync_error;
    return synced && closed;
}

// The new name of the save is durable only once its folder is: a crash right after the
// rename could otherwise bring back the old file. A folder that cannot be synced (some file
// systems refuse) still holds the new save, so nothing is reported.
void unlocks_sync_folder(const char* folder)
{
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// True when the process that wrote a temporary file under `pid` has ended. 0 (a name without
// a process id, as older versions of the game wrote) counts as ended.
bool unlocks_writer_gone(long pid)
{
    if (pid == 0 || pid == static_cast<long>(getpid()))
        return true;   // this process has no temporary file while it looks for leftovers
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The process id in a temporary file's name below `folder`, -1 when the name is not one.
long unlocks_leftover_pid(const char* name)
{
    const size_t save_len = std::strlen(SAVE_NAME), suffix_len = std::strlen(TEMP_SUFFIX);
    const size_t len = std::strlen(name);
    if (len < save_len + suffix_len || std::strncmp(name, SAVE_NAME, save_len) != 0 ||
        std::strcmp(name + len - suffix_len, TEMP_SUFFIX) != 0)
        return -1;
    if (len == save_len + suffix_len)
        return 0;   // "<save>.tmp"
    const char* at = name + save_len;
    if (*at != '.')
        return -1;
    char* end = nullptr;
    const long pid = std::strtol(at + 1, &end, 10);
    return (end == at + 1 || *end != '.' || pid <= 0) ? -1 : pid;
}

// Removes the temporary files of writers that died before their rename. Only a file of its
// own name pattern goes, never a folder, and a link is removed, not followed.
void unlocks_remove_leftovers(const char* folder)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        const long pid = unlocks_leftover_pid(entry->d_name);
        struct stat st = {};
        if (pid < 0 || fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (now - st.st_mtime > LEFTOVER_AGE_S && unlocks_writer_gone(pid))
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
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
    const int got = DATAFILE_read(path, &bytes);
    if (got != DATAFILE_OK) {
        COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_load", LINE_READ, "encountered a problem reading savegame. %s %s.",
                      path, got == DATAFILE_MISSING ? "does not exist yet" : "is not a regular file that can be read");
        return;
    }
    // A short file keeps the entries it does not reach: an end-of-file value would
    // otherwise unlock every level of that difficulty.
    const UnlockedRead read = UNLOCKED_read(bytes.data(), bytes.size(), &unlockables);
    if (read.short_file)
        COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_load", LINE_READ,
                      "encountered a problem reading savegame. %s holds %zu bytes, not 3.", path, bytes.size());
    for (std::size_t i = 0; i < unlockables.size(); ++i)
        if (read.zero_entries & (1 << i))
            COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_load", LINE_ZERO_ENTRY,
                          "savegame entry %zu was 0; reading it as 1 so level 1 stays playable.", i);
}

void UNLOCKED_save()
{
    char path[SAVE_PATH_MAX];
    unlocks_path(path, sizeof path);
    char folder[SAVE_PATH_MAX];
    unlocks_folder(path, folder, sizeof folder);
    unlocks_remove_leftovers(folder);

    // Never cut the old file before the new bytes are safe: write aside under a name no
    // other copy uses, sync, then rename over the save, so a reader sees the old three bytes
    // or the new three, and the last whole save wins.
    char tmp[TEMP_PATH_MAX];
    const int fd = unlocks_create_temp(path, tmp, sizeof tmp);
    if (fd < 0) {
        COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_save", LINE_WRITE,
                      "encountered a problem writing savegame. Could not create %s: %s.", tmp, std::strerror(errno));
        return;
    }
    if (!unlocks_write_all(fd, unlockables.data(), unlockables.size())) {
        const int error = errno;
        close(fd);
        unlink(tmp);
        COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_save", LINE_WRITE,
                      "encountered a problem writing savegame. Could not write %s: %s.", tmp, std::strerror(error));
        return;
    }
    if (!unlocks_sync_close(fd)) {
        const int error = errno;
        unlink(tmp);
        COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_save", LINE_WRITE,
                      "encountered a problem writing savegame. Could not write %s: %s.", tmp, std::strerror(error));
        return;
    }
    if (std::rename(tmp, path) != 0) {
        const int error = errno;
        unlink(tmp);
        struct stat st = {};
        if (error == EISDIR || (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)))
            COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_save", LINE_WRITE,
                          "encountered a problem writing savegame. %s is a folder, not a regular file.", path);
        else
            COMMON_report(false, UNLOCKS_SRC, "UNLOCKED_save", LINE_WRITE,
                          "encountered a problem writing savegame. Could not rename %s to %s: %s.", tmp, path,
                          std::strerror(error));
        return;
    }
    unlocks_sync_folder(folder);
}
