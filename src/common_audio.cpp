// Sound, by topic: the background music, the sound effects, and the round's cues.
#include "common_audio.h"

#include "common_gfx.h"
#include "common_report.h"
#include "datafile.h"

#include <GL/gl.h>
#include <cstdio>
#include <vector>

int common_curr_bgm = 0;
DUH* common_duh = nullptr;
AL_DUH_PLAYER* common_duhplyr = nullptr;
float common_duhvol = 0.96f;
int common_should_fade_bgm = 0;
int common_bgm_fade_done = 0;

// ---- music ------------------------------------------------------------------------------

namespace {

// Reports keep the name of the module this file was split from: what stderr says stays fixed.
constexpr const char* COMMON_SRC = "src/common";
constexpr float BGM_START_VOLUME = 0.96f;
constexpr float BGM_FADE_FACTOR = 0.96f;
constexpr float BGM_SILENT = 0.01f;
constexpr int BGM_BUFFER_SAMPLES = 4096;
constexpr int BGM_RATE = 44100;
constexpr int LINE_MUSIC_UNREADABLE = 417;

// The module as the music library reads it, or nullptr: after the report for an unreadable
// one, silently for a missing one. The header is checked first: a tempo or BPM of 0 makes
// the library divide by zero, and sizes past the end make it load nothing.
DUH* common_load_music(const char* path)
{
    std::vector<unsigned char> bytes;
    const int got = DATAFILE_read(path, &bytes);
    if (got == DATAFILE_MISSING)
        return nullptr;
    DUH* duh = nullptr;
    if (got == DATAFILE_OK && DATAFILE_xm_is_playable(bytes.data(), bytes.size())) {
        DUMBFILE* f = dumbfile_open_memory(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<long>(bytes.size()));
        if (f != nullptr) {
            duh = dumb_read_xm_quick(f);
            dumbfile_close(f);
        }
    }
    if (duh == nullptr)
        COMMON_report(true, COMMON_SRC, __func__, LINE_MUSIC_UNREADABLE, "unreadable music: %s", path);
    return duh;
}

} // namespace

void COMMON_set_bgm(int track)
{
    if (track == common_curr_bgm)
        return;
    common_curr_bgm = track;
    char path[64];
    std::snprintf(path, sizeof path, "./bgm/%02d.xm", track);

    al_stop_duh(common_duhplyr);
    common_duhplyr = nullptr;
    // An unreadable track goes on as a missing one: silence, the fade flags left as they are.
    DUH* duh = common_load_music(path);
    if (duh == nullptr)
        return;
    if (common_duh != nullptr)
        unload_duh(common_duh);
    common_duh = duh;
    common_duhplyr = al_start_duh(common_duh, 2, 0, BGM_START_VOLUME, BGM_BUFFER_SAMPLES, BGM_RATE);
    common_bgm_fade_done = 0;
    common_duhvol = BGM_START_VOLUME;
    common_should_fade_bgm = 0;
}

void COMMON_fade_bgm()
{
    common_should_fade_bgm = -1;
    // The fade is stepped only while a player exists; without one (no sound device, a
    // missing track) nothing would ever raise the flag and the screens would wait forever.
    if (common_duhplyr == nullptr)
        common_bgm_fade_done = -1;
}

int COMMON_get_bgm()
{
    return common_curr_bgm;
}

void COMMON_step_bgm()
{
    if (common_duhplyr == nullptr)
        return;
    if (common_should_fade_bgm) {
        common_duhvol *= BGM_FADE_FACTOR;
        al_duh_set_volume(common_duhplyr, common_duhvol);
        if (common_duhvol < BGM_SILENT)
            common_bgm_fade_done = -1;
    }
    al_poll_duh(common_duhplyr);
}

// ---- sound effects ----------------------------------------------------------------------

SAMPLE* COMMON_silent_sample()
{
    SAMPLE* smp = create_sample(8, FALSE, 1, 1);
    if (smp != nullptr)
        static_cast<unsigned char*>(smp->data)[0] = 0x80;   // unsigned 8-bit: 0x80 is silence
    return smp;
}

SAMPLE* COMMON_load_sample(const char* path, bool red, const char* src, const char* func, int line)
{
    std::vector<unsigned char> bytes;
    const int got = DATAFILE_read(path, &bytes);
    if (got == DATAFILE_MISSING) {
        COMMON_report(red, src, func, line, "missing sound: %s", path);
        return COMMON_silent_sample();
    }
    // Checked before decoding: the library would take a file with no format chunk as 8-bit
    // 22,050 Hz, and make empty or 0 Hz samples of others, all without a word.
    SAMPLE* smp = (got == DATAFILE_OK) ? DATAFILE_decode_wav(bytes.data(), bytes.size()) : nullptr;
    if (smp == nullptr) {
        COMMON_report(red, src, func, line, "unreadable sound: %s", path);
        return COMMON_silent_sample();
    }
    return smp;
}

void COMMON_play_sample(SAMPLE* smp)
{
    if (smp != nullptr)
        play_sample(smp, 255, 128, 1000, 0);
}

// ---- cues -------------------------------------------------------------------------------

void COMMON_load_cues(const COMMON_cue* cues, int count, const char* src, const char* func)
{
    for (int i = 0; i < count; ++i)
        *cues[i].picture = COMMON_load_texture(cues[i].picture_path);
    for (int i = 0; i < count; ++i)
        *cues[i].chime = COMMON_load_sample(cues[i].chime_path, true, src, func, cues[i].report_line);
}

void COMMON_unload_cues(const COMMON_cue* cues, int count)
{
    for (int i = 0; i < count; ++i)
        glDeleteTextures(1, cues[i].picture);
    for (int i = 0; i < count; ++i) {
        destroy_sample(*cues[i].chime);
        *cues[i].chime = nullptr;
    }
}
