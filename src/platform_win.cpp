// The operating-system seam, for Windows. Names arrive as UTF-8 and are opened by their
// UTF-16 form, so a profile folder of any name works; the C library's narrow calls would
// read them in the ANSI code page instead.
#include "platform.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace {

// Longer than any path the game forms (its bound is 4114 bytes), in UTF-16 units.
constexpr int PLATFORM_WIDE_MAX = 4200;
// How long the console's closing waits for the game to save and end: Windows ends the
// process itself after about five seconds.
constexpr DWORD PLATFORM_CLOSE_WAIT_MS = 4500;

// Windows' own bound on an environment variable's value, in UTF-16 units.
constexpr DWORD PLATFORM_ENV_MAX = 32767;

void (*platform_on_quit)() = nullptr;
wchar_t platform_env_value[PLATFORM_ENV_MAX + 1];

// False (errno ENAMETOOLONG or EILSEQ) when the name does not fit or is not UTF-8.
bool platform_wide(const char* path, wchar_t* wide)
{
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, PLATFORM_WIDE_MAX);
    if (n == 0) {
        errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EILSEQ;
        return false;
    }
    return true;
}

void platform_errno_from_last_error()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
        errno = EACCES;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    default:
        errno = EIO;
        break;
    }
}

BOOL WINAPI platform_on_console_event(DWORD event)
{
    if (platform_on_quit == nullptr)
        return FALSE;
    platform_on_quit();
    // Closing the console, logging off or shutting down end the process as soon as this
    // returns: hold it back so the game can finish its pass, save and leave by itself.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(PLATFORM_CLOSE_WAIT_MS);
    return TRUE;
}

} // namespace

int PLATFORM_stat(const char* path, struct stat* st)
{
    wchar_t wide[PLATFORM_WIDE_MAX];
    if (!platform_wide(path, wide))
        return -1;
    struct _stat64 st64;
    if (_wstat64(wide, &st64) != 0)
        return -1;
    std::memset(st, 0, sizeof *st);
    st->st_mode = st64.st_mode;
    // The C library's own size field is 32 bits: a larger file must still look large.
    st->st_size = st64.st_size > LONG_MAX ? LONG_MAX : static_cast<long>(st64.st_size);
    return 0;
}

int PLATFORM_open_read(const char* path)
{
    wchar_t wide[PLATFORM_WIDE_MAX];
    if (!platform_wide(path, wide))
        return -1;
    return _wopen(wide, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

bool PLATFORM_write_new_file(const char* path, const void* bytes, std::size_t size)
{
    wchar_t wide[PLATFORM_WIDE_MAX];
    if (!platform_wide(path, wide))
        return false;
    // CREATE_NEW never opens what is already there, a link included: it fails instead.
    const HANDLE h = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        platform_errno_from_last_error();
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        DWORD wrote = 0;
        const DWORD chunk = size - done > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size - done);
        ok = WriteFile(h, p + done, chunk, &wrote, nullptr) != 0 && wrote > 0;
        done += wrote;
    }
    ok = ok && FlushFileBuffers(h) != 0;
    if (!ok)
        platform_errno_from_last_error();
    if (CloseHandle(h) == 0 && ok) {
        platform_errno_from_last_error();
        ok = false;
    }
    if (!ok) {
        const int err = errno;
        DeleteFileW(wide);   // ours: CREATE_NEW made it
        errno = err;
    }
    return ok;
}

bool PLATFORM_replace_file(const char* from, const char* to)
{
    wchar_t wide_from[PLATFORM_WIDE_MAX];
    wchar_t wide_to[PLATFORM_WIDE_MAX];
    if (!platform_wide(from, wide_from) || !platform_wide(to, wide_to))
        return false;
    // rename() refuses to replace an existing file here; this replaces it in one step and
    // returns only once the move is on disk.
    if (MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        platform_errno_from_last_error();
        return false;
    }
    return true;
}

void PLATFORM_remove_file(const char* path)
{
    const int err = errno;
    wchar_t wide[PLATFORM_WIDE_MAX];
    if (platform_wide(path, wide))
        DeleteFileW(wide);
    errno = err;
}

void PLATFORM_remove_old_files(const char* folder, const char* prefix, const char* suffix, long min_age_s)
{
    const int err = errno;
    char path[PLATFORM_WIDE_MAX];
    wchar_t wide[PLATFORM_WIDE_MAX];
    std::snprintf(path, sizeof path, "%s/%s*%s", folder, prefix, suffix);
    WIN32_FIND_DATAW found;
    const HANDLE h = platform_wide(path, wide) ? FindFirstFileW(wide, &found) : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE) {
        errno = err;
        return;
    }
    FILETIME now_time;
    GetSystemTimeAsFileTime(&now_time);
    const auto ticks = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    const ULONGLONG now = ticks(now_time);
    constexpr ULONGLONG TICKS_PER_S = 10000000;   // FILETIME counts 100 ns
    const std::size_t pre = std::strlen(prefix), suf = std::strlen(suffix);
    do {
        // The pattern also matches short (8.3) names: the long name is checked again here.
        char name[MAX_PATH * 4];
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name, sizeof name, nullptr, nullptr) == 0)
            continue;
        const std::size_t len = std::strlen(name);
        if (len <= pre + suf || std::strncmp(name, prefix, pre) != 0 || std::strcmp(name + len - suf, suffix) != 0)
            continue;
        const ULONGLONG written = ticks(found.ftLastWriteTime);
        if (now > written && (now - written) / TICKS_PER_S > static_cast<ULONGLONG>(min_age_s) &&
            std::snprintf(path, sizeof path, "%s/%s", folder, name) < static_cast<int>(sizeof path) &&
            platform_wide(path, wide))
            DeleteFileW(wide);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    errno = err;
}

long PLATFORM_process_id()
{
    return static_cast<long>(GetCurrentProcessId());
}

bool PLATFORM_getenv(const char* name, char* buf, std::size_t size)
{
    wchar_t wide_name[64];
    if (size == 0 || MultiByteToWideChar(CP_UTF8, 0, name, -1, wide_name, 64) == 0)
        return false;
    wchar_t* value = platform_env_value;
    const DWORD n = GetEnvironmentVariableW(wide_name, value, PLATFORM_ENV_MAX + 1);
    if (n == 0 || n > PLATFORM_ENV_MAX)
        return false;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, value, -1, buf, static_cast<int>(size), nullptr, nullptr);
    if (bytes == 0) {
        // Too long for buf: cut it there, as every path the game forms is cut, but never
        // inside a character.
        const int whole = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
        if (whole <= 0)
            return false;
        std::size_t keep = 0;
        for (DWORD i = 0; i < n; ++i) {
            const int step = (value[i] >= 0xD800 && value[i] < 0xDC00 && i + 1 < n) ? 2 : 1;
            char piece[8];
            const int len = WideCharToMultiByte(CP_UTF8, 0, value + i, step, piece, sizeof piece, nullptr, nullptr);
            if (len <= 0 || keep + static_cast<std::size_t>(len) > size - 1)
                break;
            std::memcpy(buf + keep, piece, static_cast<std::size_t>(len));
            keep += static_cast<std::size_t>(len);
            i += static_cast<DWORD>(step - 1);
        }
        buf[keep] = '\0';
    }
    return buf[0] != '\0';
}

void PLATFORM_catch_quit_requests(void (*on_quit)())
{
    platform_on_quit = on_quit;
    SetConsoleCtrlHandler(platform_on_console_event, TRUE);
}

// The console's handler runs on a thread of its own and only raises the flag, which the
// set-up looks at: nothing needs holding.
void PLATFORM_hold_quit_requests(void (*on_quit)())
{
    PLATFORM_catch_quit_requests(on_quit);
}

void PLATFORM_begin_library_start() {}
void PLATFORM_end_library_start() {}

void PLATFORM_register_sound_drivers()
{
}

void PLATFORM_keep_freed_memory()
{
}

int PLATFORM_spread_renderer_threads()
{
    return 0;
}
