// Reports: the game's header form on stderr, written and flushed in one place.
#include "common_report.h"

#include <cstdarg>
#include <cstdio>

void COMMON_report(bool red, const char* src, const char* func, int line, const char* fmt, ...)
{
    if (red)
        std::fprintf(stderr, "\n\033[31m%s, %s(), line %i\033[0m: ", src, func, line);
    else
        std::fprintf(stderr, "\n%s, %s(), line %i: ", src, func, line);
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fflush(stderr);
}
