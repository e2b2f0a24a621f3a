// The music header check, and behind it the music library: whatever the check passes, DUMB
// must load (or refuse) and render without a crash. The check must refuse every module whose
// tempo or BPM is 0 or whose sizes point past the end.
#include "datafile.h"

#include <aldumb.h>

#include <cstdlib>

namespace {

constexpr long RENDER_FRAMES = 256;

void render_a_little(DUH* duh)
{
    DUH_SIGRENDERER* sr = duh_start_sigrenderer(duh, 0, 2, 0);
    if (sr == nullptr)
        return;
    static short buf[RENDER_FRAMES * 2];
    duh_render(sr, 16, 0, 1.0f, 65536.0f / 44100, RENDER_FRAMES, buf);
    duh_end_sigrenderer(sr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const bool playable = DATAFILE_xm_is_playable(data, size);
    if (size >= 80 && playable && (data[76] | data[77]) == 0)
        std::abort();   // tempo 0 passed
    if (size >= 80 && playable && (data[78] | data[79]) == 0)
        std::abort();   // BPM 0 passed
    if (!playable)
        return 0;
    DUMBFILE* f = dumbfile_open_memory(reinterpret_cast<const char*>(data), static_cast<long>(size));
    if (f == nullptr)
        return 0;
    DUH* duh = dumb_read_xm_quick(f);
    dumbfile_close(f);
    if (duh == nullptr)
        return 0;
    render_a_little(duh);
    unload_duh(duh);
    return 0;
}
