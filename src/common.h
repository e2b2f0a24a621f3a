// Application frame: start-up and shut-down, the heartbeat and the frame rate, the end of
// each frame, the pause that a quit request cuts short, the mouse and the keys, and the
// hand-over between screens.
// The main loop (src/main) drives it. Pictures, text, sound and reports are modules of their
// own below it (src/common_gfx, src/common_text, src/common_audio, src/common_report): the
// set-up starts them and the end of each frame steps the music.
#pragma once

#include <csignal>

// ---- set-up and shut-down ---------------------------------------------------------------

// One-time set-up; fullscreen -1 asks for a full-screen display (falls back to an
// 800x600 window, and exits with status 1 when no display at all can be opened). False when
// a quit request came during it and it stopped early (nothing may be drawn then; the
// shut-down may still run).
bool COMMON_setup(int fullscreen);
// USERPROFILE, else HOME, else the current folder (reported): where the save file lives.
void COMMON_read_profile_path();
void COMMON_shutdown();

extern char common_user_home_path[4096];      // profile folder of the save file, NUL-terminated
extern int common_have_joysticks;

// Raised from outside the screens: SIGTERM, SIGINT or SIGHUP, or the window's close button
// (src/main installs the catchers). Only ever set, by a signal handler or Allegro's input
// thread; the main loop and every wait notice it, and the game leaves as the menu's Exit does.
extern volatile std::sig_atomic_t common_quit_requested;

// ---- the heartbeat, the frame and the frame rate ----------------------------------------

// Set to 1 by the heartbeat 60 times a second, cleared by the main loop after each tick.
// A flag, not a counter: heartbeats missed during a slow pass are not made up.
extern volatile int common_time_for_logic;
constexpr long COMMON_HEARTBEAT_COUNTS = 19886;   // its period, in counts of the 1193181 Hz timer clock
extern volatile int common_frames_this_sec;
extern volatile int common_frames_per_sec;
void game_heartbeat();
void sample_framerate();
// Music step, present, clear, count the frame; a window destroyed under the game
// (XWINDOW_gone) raises common_quit_requested instead of presenting or clearing. The first
// frame shown after the display opens also gives the renderer's threads their cores
// (PLATFORM_spread_renderer_threads).
void COMMON_flip_buffer();
void COMMON_show_fps();

// A pause that blocks the whole program like Allegro's rest(), taken in slices so that it
// ends within one slice of a quit request or of the window's destruction (XWINDOW_gone);
// the slices add up to exactly `ms`.
constexpr int COMMON_REST_SLICE_MS = 10;
void COMMON_rest(int ms);

// ---- the mouse and the keys -------------------------------------------------------------

void COMMON_fixup_mouse_coords();   // mouse_x from display pixels to logical units
// Fresh presses, the one rule of every screen that takes clicks: per mouse button, the number
// of consecutive counted ticks it has been seen down, 0 when up. A count of exactly 1 is a
// fresh press, so a held button acts once. Each screen counts only on the ticks it listens.
void COMMON_count_presses(int* left, int* right);   // from mouse_b as polled this pass
constexpr bool COMMON_fresh_press(int count) { return count == 1; }
// The same count for one key of the keyboard (key[scancode] as polled this pass), so a key is
// fresh on the first counted tick it is down and a held key acts once.
void COMMON_count_key(int scancode, int* count);

// ---- the hand-over between screens ------------------------------------------------------

// A leaving screen sets the next state (and its parameter), then raises the done flag once
// its wipe-out and music fade have finished.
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
