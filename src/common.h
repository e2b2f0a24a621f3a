// Application frame: start-up and shut-down, timers, the end of each frame, the mouse
// mapping, the texture loader and sprite/text drawing, the background music, and the
// one place every report of the game is written.
// The main loop (src/main) drives it; every other module draws and reports through it.
#pragma once

#include <allegro.h>
#include <alleggl.h>
#include <aldumb.h>
#include <csignal>

// Hand-over between screens: a leaving screen sets the next state (and its parameter),
// then raises the done flag once its wipe-out and music fade have finished.
enum {
    COMMON_STATE_SPLASH = 0,
    COMMON_STATE_MAINMENU = 1,
    COMMON_STATE_GAMEPLAY = 2,
    COMMON_STATE_QUIT = 9999
};

extern int common_next_state;
extern int common_curr_state;
extern int common_curr_state_done;       // -1 raised, 0 clear
extern int common_next_state_param;      // the menu's difficulty (4, 5 or 6) for gameplay

// Raised from outside the screens: SIGTERM, SIGINT or SIGHUP, or the window's close button
// (src/main installs the catchers). Only ever set, by a signal handler or Allegro's input
// thread; the main loop and every wait notice it, and the game leaves as the menu's Exit does.
extern volatile std::sig_atomic_t common_quit_requested;

// Set to 1 by the heartbeat 60 times a second, cleared by the main loop after each tick.
// A flag, not a counter: heartbeats missed during a slow pass are not made up.
extern volatile int common_time_for_logic;
extern volatile int common_frames_this_sec;
extern volatile int common_frames_per_sec;

extern float common_aspect_ratio;             // logical width / 600 (4:3 windowed)
extern float common_effective_display_width;  // 600 * aspect: 800 at 4:3
extern char common_user_home_path[4096];      // profile folder of the save file, NUL-terminated
extern unsigned int common_gamefont;          // font sheet texture, 0 when missing
extern int common_have_joysticks;

// Music (tracks "./bgm/%02d.xm"; 99 the menu, 1 to 6 play).
extern int common_curr_bgm;
extern DUH* common_duh;
extern AL_DUH_PLAYER* common_duhplyr;
extern float common_duhvol;
extern int common_should_fade_bgm;
extern int common_bgm_fade_done;

// One-time set-up; fullscreen -1 asks for a full-screen display (falls back to an
// 800x600 window, and exits with status 1 when no display at all can be opened).
void COMMON_setup(int fullscreen);
// USERPROFILE, else HOME, else the current folder (reported): where the save file lives.
void COMMON_read_profile_path();
void COMMON_shutdown();
void game_heartbeat();
void sample_framerate();
void COMMON_flip_buffer();          // music step, present, clear, count the frame
void COMMON_fixup_mouse_coords();   // mouse_x from display pixels to logical units
void COMMON_show_fps();

// A pause that blocks the whole program like Allegro's rest(), taken in slices so that it
// ends within one slice of a quit request; the slices add up to exactly `ms`.
constexpr int COMMON_REST_SLICE_MS = 10;
void COMMON_rest(int ms);

// Drawing. (x, y) is the top-left corner in logical units; z is passed through.
unsigned int COMMON_load_texture(const char* path);   // never fails: green pixel if unreadable
void COMMON_bind_texture(unsigned int name);          // binds only when the name changes
void COMMON_draw_sprite(unsigned int name, float x, float y, float z, int w, int h);
void COMMON_draw_lit_sprite(unsigned int name, float x, float y, float z, int w, int h,
                            float l_tl, float l_tr, float l_br, float l_bl);
void COMMON_glprint(unsigned int font, float x, float y, float z, float size, float spacing,
                    const char* text);
void COMMON_to_ortho();
void COMMON_to_perspective();
void COMMON_look_at(float ex, float ey, float ez, float tx, float ty, float tz);

// Music.
void COMMON_set_bgm(int track);   // same track: nothing; missing file: silence
void COMMON_fade_bgm();           // with no player the fade is done at once
int COMMON_get_bgm();

// Reports: "\n<src>, <func>(), line <n>: <message>" on stderr, red header when `red`.
// The line numbers are the game's fixed report codes, not __LINE__.
void COMMON_report(bool red, const char* src, const char* func, int line, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

// A one-sample silent placeholder for a sound file that is missing.
SAMPLE* COMMON_silent_sample();

// Loads a sound effect. A missing file is reported as "missing sound: <path>" under the
// caller's header (red or plain, its module, function and line), an unreadable one as
// "unreadable sound: <path>"; both then play as silence, so no caller holds a null sample.
SAMPLE* COMMON_load_sample(const char* path, bool red, const char* src, const char* func, int line);

// Sound effects are always played once, at full volume, centred, at their own pitch.
void COMMON_play_sample(SAMPLE* smp);
