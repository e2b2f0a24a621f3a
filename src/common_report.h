// Reports: the one place every report of the game is written, in the game's header form.
// The lowest of the game's modules: it includes none of the others, so every module, down
// to the window and the sound driver, reports through it without an arrow running back up.
#pragma once

// "\n<src>, <func>(), line <n>: <message>" on stderr, red header when `red`, flushed at once.
// The line numbers are the game's fixed report codes, not __LINE__: each module names its
// codes (LINE_... or ..._LINE), one per report, so a report reads the same however the code
// around it moves. `func` is __func__, unless the report's text is a fixed one.
// The Windows build prints through mingw's C99 printf (__USE_MINGW_ANSI_STDIO), not the
// system's older one, and its format checks must judge by that.
#if defined(__MINGW32__)
#define COMMON_PRINTF_FORMAT gnu_printf
#else
#define COMMON_PRINTF_FORMAT printf
#endif
void COMMON_report(bool red, const char* src, const char* func, int line, const char* fmt, ...)
    __attribute__((format(COMMON_PRINTF_FORMAT, 5, 6)));
