// The operating-system seam, for Linux.
#include "platform.h"

#include "alsaout.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <array>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr int PLATFORM_FILE_MODE = 0666;   // as fopen creates files; the umask applies

constexpr std::array<int, 3> PLATFORM_QUIT_SIGNALS = {SIGTERM, SIGINT, SIGHUP};

// At the top of the heap, free memory under this stays; and blocks under this are carved
// from the heap (32 MB is the most glibc takes on a 64-bit system).
constexpr int PLATFORM_HEAP_KEEP = 64 << 20;
constexpr int PLATFORM_HEAP_MAP_FROM = 32 << 20;

// How Mesa's software renderer names its rasterizing threads: this, then the thread's number.
constexpr char PLATFORM_RASTER_THREAD[] = "llvmpipe-";
constexpr int PLATFORM_MAX_RASTER_THREADS = 256;

void (*platform_on_quit)() = nullptr;
// The game's catchers, kept while the library starts (it replaces two of them).
struct sigaction platform_kept_catchers[PLATFORM_QUIT_SIGNALS.size()];

const sigset_t& platform_quit_set()
{
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (const int sig : PLATFORM_QUIT_SIGNALS)
            sigaddset(&s, sig);
        return s;
    }();
    return set;
}

void platform_on_signal(int)
{
    if (platform_on_quit != nullptr)
        platform_on_quit();
}

} // namespace

int PLATFORM_stat(const char* path, struct stat* st)
{
    return stat(path, st);
}

int PLATFORM_open_read(const char* path)
{
    // Without blocking: whatever took the file's place since a stat must not stall us.
    return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool PLATFORM_write_new_file(const char* path, const void* bytes, std::size_t size)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PLATFORM_FILE_MODE);
    if (fd < 0)
        return false;
    FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        const int err = errno;
        close(fd);
        unlink(path);
        errno = err;
        return false;
    }
    // Through stdio, each step checked; fsync so a later replace never exposes a file
    // whose bytes are not yet on disk. The first failure's errno is the one kept.
    errno = 0;
    bool ok = std::fwrite(bytes, 1, size, f) == size;
    if (!ok && errno == 0)
        errno = EIO;
    int err = ok ? 0 : errno;
    if (std::fflush(f) != 0 && err == 0)
        err = errno;
    if (err == 0 && fsync(fileno(f)) != 0)
        err = errno;
    if (std::fclose(f) != 0 && err == 0)
        err = errno != 0 ? errno : EIO;
    if (err != 0)
        unlink(path);   // ours: the exclusive create made it
    errno = err;
    return err == 0;
}

// The rename is on disk only once the folder holding the name is: without that, a power cut
// just after a save can bring back the old file. A folder that cannot be synced (some file
// systems refuse) leaves the rename done all the same.
bool PLATFORM_replace_file(const char* from, const char* to)
{
    if (std::rename(from, to) != 0)
        return false;
    char folder[4096] = ".";
    if (const char* slash = std::strrchr(to, '/')) {
        const std::size_t len = slash == to ? 1 : static_cast<std::size_t>(slash - to);
        if (len >= sizeof folder)
            return true;
        std::memcpy(folder, to, len);
        folder[len] = '\0';
    }
    const int err = errno;
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    errno = err;
    return true;
}

void PLATFORM_remove_file(const char* path)
{
    const int err = errno;
    unlink(path);
    errno = err;
}

void PLATFORM_remove_old_files(const char* folder, const char* prefix, const char* suffix, long min_age_s)
{
    const int err = errno;
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        errno = err;
        return;
    }
    const std::time_t now = std::time(nullptr);
    const std::size_t pre = std::strlen(prefix), suf = std::strlen(suffix);
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        const std::size_t len = std::strlen(name);
        if (len <= pre + suf || std::strncmp(name, prefix, pre) != 0 || std::strcmp(name + len - suf, suffix) != 0)
            continue;
        struct stat st;
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (now - st.st_mtime > min_age_s)
            unlinkat(dirfd(dir), name, 0);
    }
    closedir(dir);
    errno = err;
}

long PLATFORM_process_id()
{
    return static_cast<long>(getpid());
}

bool PLATFORM_getenv(const char* name, char* buf, std::size_t size)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0' || size == 0)
        return false;
    std::strncpy(buf, value, size - 1);
    buf[size - 1] = '\0';
    return true;
}

void PLATFORM_catch_quit_requests(void (*on_quit)())
{
    platform_on_quit = on_quit;
    struct sigaction action = {};
    action.sa_handler = platform_on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : PLATFORM_QUIT_SIGNALS)
        sigaction(sig, &action, nullptr);
}

void PLATFORM_hold_quit_requests(void (*on_quit)())
{
    PLATFORM_catch_quit_requests(on_quit);
    pthread_sigmask(SIG_BLOCK, &platform_quit_set(), nullptr);
}

void PLATFORM_begin_library_start()
{
    for (std::size_t i = 0; i < PLATFORM_QUIT_SIGNALS.size(); ++i)
        sigaction(PLATFORM_QUIT_SIGNALS[i], nullptr, &platform_kept_catchers[i]);
}

void PLATFORM_end_library_start()
{
    for (std::size_t i = 0; i < PLATFORM_QUIT_SIGNALS.size(); ++i)
        sigaction(PLATFORM_QUIT_SIGNALS[i], &platform_kept_catchers[i], nullptr);
    pthread_sigmask(SIG_UNBLOCK, &platform_quit_set(), nullptr);
}

void PLATFORM_register_sound_drivers()
{
    ALSAOUT_register();
}

void PLATFORM_keep_freed_memory()
{
    // Setting them also ends glibc's own adjusting of the two, so they hold from here on.
    mallopt(M_TRIM_THRESHOLD, PLATFORM_HEAP_KEEP);
    mallopt(M_MMAP_THRESHOLD, PLATFORM_HEAP_MAP_FROM);
}

namespace {

// The N of a thread named "llvmpipe-N" (the name as /proc gives it, newline and all), or -1.
int platform_raster_index(const char* name)
{
    constexpr std::size_t prefix = sizeof PLATFORM_RASTER_THREAD - 1;
    if (std::strncmp(name, PLATFORM_RASTER_THREAD, prefix) != 0)
        return -1;
    const char* digits = name + prefix;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))   // strtol would take a sign or spaces
        return -1;
    char* end = nullptr;
    const long n = std::strtol(digits, &end, 10);
    if ((*end != '\0' && *end != '\n') || n >= PLATFORM_MAX_RASTER_THREADS)
        return -1;
    return static_cast<int>(n);
}

// The kth (from 0) of the cores in `set`.
int platform_nth_core(const cpu_set_t& set, int k)
{
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set) && k-- == 0)
            return core;
    return -1;
}

struct PlatformRasterThread {
    pid_t tid;
    int index;
};

} // namespace

int PLATFORM_spread_renderer_threads()
{
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) != 0)
        return 0;
    const int cores = CPU_COUNT(&usable);
    if (cores < 2)
        return 0;

    PlatformRasterThread found[PLATFORM_MAX_RASTER_THREADS];
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    while (const dirent* entry = readdir(tasks)) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || tid <= 0 || count == PLATFORM_MAX_RASTER_THREADS)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", tid);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char name[32] = {};
        const ssize_t got = read(fd, name, sizeof name - 1);
        close(fd);
        const int index = (got > 0) ? platform_raster_index(name) : -1;
        if (index >= 0)
            found[count++] = PlatformRasterThread{static_cast<pid_t>(tid), index};
    }
    closedir(tasks);
    if (count < cores)
        return 0;

    int placed = 0;
    for (int i = 0; i < count; ++i) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(platform_nth_core(usable, found[i].index % cores), &one);
        if (sched_setaffinity(found[i].tid, sizeof one, &one) == 0)
            ++placed;
    }
    return placed;
}
