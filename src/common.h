// Application frame: start-up and shut-down, timers, the end of each frame, the mouse
// mapping, the texture loader and sprite/text drawing, the background music, and the
// one place every report of the game is written.
// The main loop (src/main) drives it; every other module draws and reports through it.
#pragma once

#include <allegro.h>
#include <alleggl.h>
#include <aldumb.h>
#include <csignal>

#include <array>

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
constexpr long COMMON_HEARTBEAT_COUNTS = 19886;   // its period, in counts of the 1193181 Hz timer clock
extern volatile int common_frames_this_sec;
extern volatile int common_frames_per_sec;

extern float common_aspect_ratio;             // logical width / 600 (4:3 windowed)
extern float common_effective_display_width;  // 600 * aspect: 800 at 4:3
extern char common_user_home_path[4096];      // profile folder of the save file, NUL-terminated
extern unsigned int common_gamefont;          // font sheet texture, 0 when missing (reported once)
extern int common_have_joysticks;

// Music (tracks "./bgm/%02d.xm"; 99 the menu, 1 to 6 play).
extern int common_curr_bgm;
extern DUH* common_duh;
extern AL_DUH_PLAYER* common_duhplyr;
extern float common_duhvol;
extern int common_should_fade_bgm;
extern int common_bgm_fade_done;

// One-time set-up; fullscreen -1 asks for a full-screen display (falls back to an
// 800x600 window, and exits with status 1 when no display at all can be opened). False when
// a quit request came during it and it stopped early (nothing may be drawn then; the
// shut-down may still run).
bool COMMON_setup(int fullscreen);
// USERPROFILE, else HOME, else the current folder (reported): where the save file lives.
void COMMON_read_profile_path();
void COMMON_shutdown();
void game_heartbeat();
void sample_framerate();
// Music step, present, clear, count the frame; a window destroyed under the game
// (XWINDOW_gone) raises common_quit_requested instead of presenting or clearing.
void COMMON_flip_buffer();
void COMMON_fixup_mouse_coords();   // mouse_x from display pixels to logical units
// Fresh presses, the one rule of every screen that takes clicks: per mouse button, the number
// of consecutive counted ticks it has been seen down, 0 when up. A count of exactly 1 is a
// fresh press, so a held button acts once. Each screen counts only on the ticks it listens.
void COMMON_count_presses(int* left, int* right);   // from mouse_b as polled this pass
constexpr bool COMMON_fresh_press(int count) { return count == 1; }
// The same count for one key of the keyboard (key[scancode] as polled this pass), so a key is
// fresh on the first counted tick it is down and a held key acts once.
void COMMON_count_key(int scancode, int* count);
void COMMON_show_fps();

// A pause that blocks the whole program like Allegro's rest(), taken in slices so that it
// ends within one slice of a quit request or of the window's destruction (XWINDOW_gone);
// the slices add up to exactly `ms`.
constexpr int COMMON_REST_SLICE_MS = 10;
void COMMON_rest(int ms);

// extern "C" marks calls tests route through the linker (--wrap): plain names, unchanged by a new signature.
// Drawing. (x, y) is the top-left corner in logical units; z is passed through.
// Never fails: a missing picture, or one that is unreadable (not a regular file, larger than
// the GL context takes, or with less pixel data than its header promises), is reported and
// becomes one green pixel.
unsigned int COMMON_load_texture(const char* path);
// The same, with both wrap modes then set to `wrap` (GL_CLAMP or GL_CLAMP_TO_EDGE), for a
// picture drawn edge to edge or stretched, which must not pull in texels from its far edge.
unsigned int COMMON_load_clamped_texture(const char* path, GLint wrap);
void COMMON_bind_texture(unsigned int name);          // binds only when the name changes
extern "C" void COMMON_draw_sprite(unsigned int name, float x, float y, float z, int w, int h);
// Before drawing a loaded picture at w x h logical units (every draw here does it itself): when
// that size leaves the renderer no other choice than the full-size level, the picture is
// sampled from that level alone, which spares the software renderer its per-pixel choice of
// mipmap and gives the very same pixels; otherwise it is sampled from all its levels again.
// The loader's filter and mipmaps stay as they are. Binds the picture when it must change it.
void COMMON_choose_levels(unsigned int name, float w, float h);
extern "C" void COMMON_draw_lit_sprite(unsigned int name, float x, float y, float z, int w, int h,
                                       float l_tl, float l_tr, float l_br, float l_bl);
// The clear middle of a framing picture: a rectangle, as fractions of the picture, in which
// every texel of the picture and of its first mipmap is fully transparent, kept clear of the
// texels filtering could still blend in. Empty (u0 >= u1) when the picture has none, such as
// a picture without alpha or the missing-image placeholder.
struct COMMON_HOLE {
    float u0, v0, u1, v1;
    int width;   // the picture's, in texels
};
COMMON_HOLE COMMON_find_clear_middle(unsigned int name);
// COMMON_draw_sprite for a picture blended by its alpha, leaving out the pixels over its clear
// middle: they would blend nothing onto the screen, yet cost as much as the rest to fill.
// The current blend must be GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA (or none of the pixels
// over the hole may matter). A picture drawn at under half its size is drawn whole.
extern "C" void COMMON_draw_sprite_around(unsigned int name, float x, float y, float z, int w, int h,
                                          const COMMON_HOLE& hole);
// Many sprites of one picture as one draw: each small draw costs the renderer far more than
// its pixels do. Between begin and end, every added sprite is exactly what COMMON_draw_sprite
// would draw with `rgba` as the current colour, drawn in the order added; nothing else may be
// drawn in between. End leaves the colour array off, as COMMON_draw_sprite does.
extern "C" void COMMON_begin_sprites(unsigned int name);
extern "C" void COMMON_add_sprite(float x, float y, float z, int w, int h, const float rgba[4]);
void COMMON_end_sprites();
extern "C" void COMMON_glprint(unsigned int font, float x, float y, float z, float size, float spacing,
                               const char* text);
// Texture coordinates of a whole picture on a quad given top-left, top-right, bottom-right,
// bottom-left.
inline constexpr std::array<float, 8> COMMON_QUAD_UVS = {0, 0, 1, 0, 1, 1, 0, 1};
void COMMON_to_ortho();
void COMMON_to_perspective();
void COMMON_look_at(float ex, float ey, float ez, float tx, float ty, float tz);

// Music.
// Same track: nothing. A missing file gives silence; an unreadable one (not a regular file, a
// header with tempo or BPM 0 or sizes past the end, or what the music library refuses) is
// reported and gives silence too.
void COMMON_set_bgm(int track);
void COMMON_fade_bgm();           // with no player the fade is done at once
int COMMON_get_bgm();

// Reports: "\n<src>, <func>(), line <n>: <message>" on stderr, red header when `red`.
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
// Loads every picture, then every chime (COMMON_load_sample with the red header of `src`
// and `func`), in the order given.
void COMMON_load_cues(const COMMON_cue* cues, int count, const char* src, const char* func);
// Deletes the pictures, then destroys the chimes and nulls them.
void COMMON_unload_cues(const COMMON_cue* cues, int count);
