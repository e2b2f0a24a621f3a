// Sound: the background music, the sound effects, and the round's cues (a picture and the
// chime played when it shows).
// Screens choose a track, ask for its fade and wait for the fade to end; COMMON_flip_buffer
// (src/common) steps the music once a frame. Main thread only.
#pragma once

#include <allegro.h>
#include <aldumb.h>

// Music (tracks "./bgm/%02d.xm"; 99 the menu, 1 to 6 play).
extern int common_curr_bgm;
extern DUH* common_duh;
extern AL_DUH_PLAYER* common_duhplyr;
extern float common_duhvol;
extern int common_should_fade_bgm;
extern int common_bgm_fade_done;

// Same track: nothing. A missing file gives silence; an unreadable one (not a regular file, a
// header with tempo or BPM 0 or sizes past the end, or what the music library refuses) is
// reported and gives silence too.
void COMMON_set_bgm(int track);
void COMMON_fade_bgm();           // with no player the fade is done at once
int COMMON_get_bgm();
// Once a frame, from COMMON_flip_buffer: a step of the fade when one was asked for (raising
// common_bgm_fade_done once the music is all but silent), then the player fed. Nothing
// without a player.
void COMMON_step_bgm();

// A one-sample silent placeholder for a sound file that is missing.
SAMPLE* COMMON_silent_sample();

// Loads a sound effect. A missing file is reported as "missing sound: <path>" under the
// caller's header (red or plain, its module, function and line), an unreadable one as
// "unreadable sound: <path>" (not a regular file, no format chunk, a rate of 0, no samples);
// both then play as silence, so no caller holds a null sample.
SAMPLE* COMMON_load_sample(const char* path, bool red, const char* src, const char* func, int line);

// Sound effects are always played once, at full volume, centred, at their own pitch.
void COMMON_play_sample(SAMPLE* smp);

// A picture and the chime played when it shows, as the round's banners hold them: the
// countdown (ready, go) and the round end (win, loss).
struct COMMON_cue {
    unsigned int* picture;
    const char* picture_path;
    SAMPLE** chime;
    const char* chime_path;
    int report_line;   // the chime's report code under the caller's red header
};
// Loads every picture (COMMON_load_texture), then every chime (COMMON_load_sample with the
// red header of `src` and `func`), in the order given.
void COMMON_load_cues(const COMMON_cue* cues, int count, const char* src, const char* func);
// Deletes the pictures, then destroys the chimes and nulls them.
void COMMON_unload_cues(const COMMON_cue* cues, int count);
