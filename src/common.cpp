// Application frame, by topic: set-up and shut-down, the heartbeat and the end of each
// frame, the mouse and the keys.
#include "common.h"

#include "common_audio.h"
#include "common_gfx.h"
#include "common_report.h"
#include "common_text.h"
#include "datafile.h"
#include "platform.h"
#include "xwindow.h"

#include <allegro.h>
#include <alleggl.h>
#include <aldumb.h>
#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int common_next_state = COMMON_STATE_SPLASH;
int common_curr_state = COMMON_STATE_SPLASH;
int common_curr_state_done = 0;
int common_next_state_param = 0;
volatile std::sig_atomic_t common_quit_requested = 0;

volatile int common_time_for_logic = 0;
volatile int common_frames_this_sec = 0;
volatile int common_frames_per_sec = 0;

char common_user_home_path[4096] = {0};
int common_have_joysticks = 0;

// ---- set-up and shut-down ---------------------------------------------------------------

namespace {

constexpr const char* COMMON_SRC = "src/common";
constexpr int COMMON_NO_PROFILE_REPORT_LINE = 63;
constexpr int DISPLAY_W = 800;
constexpr int DISPLAY_H = 600;
constexpr float WINDOWED_ASPECT = 4.0f / 3.0f;
constexpr long FRAMERATE_COUNTS = 1193181;      // once a second

constexpr int LINE_FONT_MISSING = 189;
// The reports of what became of the sound device.
constexpr int COMMON_SOUND_REPORT_LINE = 178;
constexpr int COMMON_NO_SOUND_REPORT_LINE = 179;

// Whether the renderer's threads have been given their cores since the display opened.
bool common_renderer_threads_placed = false;

} // namespace

void COMMON_read_profile_path()
{
    char* home = common_user_home_path;
    if (!PLATFORM_getenv("USERPROFILE", home, sizeof common_user_home_path) &&
        !PLATFORM_getenv("HOME", home, sizeof common_user_home_path)) {
        std::strcpy(home, ".");
        COMMON_report(false, COMMON_SRC, __func__, COMMON_NO_PROFILE_REPORT_LINE,
                      "neither USERPROFILE nor HOME is set; keeping progress in the current folder.");
    }
}

namespace {

void common_request_display(int depth, int fullscreen)
{
    allegro_gl_set(AGL_Z_DEPTH, depth);
    allegro_gl_set(AGL_COLOR_DEPTH, depth);
    allegro_gl_set(AGL_FULLSCREEN, fullscreen ? TRUE : FALSE);
    allegro_gl_set(AGL_DOUBLEBUFFER, TRUE);
    allegro_gl_set(AGL_SUGGEST, AGL_Z_DEPTH | AGL_COLOR_DEPTH | AGL_DOUBLEBUFFER | AGL_FULLSCREEN);
}

// Full screen when asked and possible, else an 800x600 window; no display at all is fatal,
// since a game that cannot show anything has nothing to carry on with.
void common_open_display(int fullscreen, int depth)
{
    common_request_display(depth, fullscreen);
    if (set_gfx_mode(GFX_OPENGL, DISPLAY_W, DISPLAY_H, 0, 0) == 0)
        return;
    if (fullscreen) {
        common_aspect_ratio = WINDOWED_ASPECT;
        common_effective_display_width = COMMON_LOGICAL_HEIGHT * common_aspect_ratio;
        common_request_display(depth, FALSE);
        if (set_gfx_mode(GFX_OPENGL, DISPLAY_W, DISPLAY_H, 0, 0) == 0)
            return;
    }
    std::fprintf(stderr, "\nplumquist: cannot open an OpenGL display (%s). Is DISPLAY set?\n",
                 allegro_error);
    std::exit(1);
}

// The game carries on without a sound device; only say which way it went.
void common_install_sound()
{
    PLATFORM_register_sound_drivers();
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) == 0 && digi_card != DIGI_NONE &&
        digi_driver != nullptr) {
        COMMON_report(false, COMMON_SRC, __func__, COMMON_SOUND_REPORT_LINE, "sound: %s, %d Hz",
                      digi_driver->name, get_mixer_frequency());
    } else {
        COMMON_report(false, COMMON_SRC, __func__, COMMON_NO_SOUND_REPORT_LINE, "no sound device: playing silent");
    }
}

// The library puts handlers of its own on the quit signals; the game's catchers are put back
// at once, and requests held until then reach them from here on.
bool common_start_library()
{
    PLATFORM_begin_library_start();
    const bool started = allegro_init() == 0;
    PLATFORM_end_library_start();
    return started;
}

} // namespace

bool COMMON_setup(int fullscreen)
{
    PLATFORM_keep_freed_memory();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // On X the library will not even start without a display, and every later call would
    // crash: say so plainly instead.
    if (!common_start_library()) {
        std::fprintf(stderr, "\nplumquist: cannot start: no display could be opened. Is DISPLAY set?\n");
        std::exit(1);
    }
    install_allegro_gl();
    common_install_sound();
    install_keyboard();
    install_mouse();
    // A quit request during the set-up is answered as soon as the set-up can stop: opening
    // the display is its longest step on a loaded machine.
    if (common_quit_requested)
        return false;
    common_have_joysticks = (install_joystick(JOY_TYPE_AUTODETECT) == 0) ? -1 : 0;
    std::atexit(&dumb_exit);
    dumb_register_stdfiles();

    COMMON_read_profile_path();

    int desk_w = 0, desk_h = 0;
    if (fullscreen && get_desktop_resolution(&desk_w, &desk_h) == 0 && desk_h > 0) {
        common_aspect_ratio = static_cast<float>(desk_w) / static_cast<float>(desk_h);
        common_effective_display_width = COMMON_LOGICAL_HEIGHT * common_aspect_ratio;
    } else {
        common_aspect_ratio = WINDOWED_ASPECT;
        common_effective_display_width = 800.0f;
    }

    int depth = desktop_color_depth();
    if (depth == 0)
        depth = 16;
    set_color_depth(depth);
    XWINDOW_name();
    common_open_display(fullscreen, depth);
    common_renderer_threads_placed = false;
    XWINDOW_dress();
    if (common_quit_requested)
        return false;

    // Without the sheet every text draws as a plain bar; the player should learn why.
    if (DATAFILE_status(COMMON_FONT_PATH) == DATAFILE_MISSING) {
        COMMON_report(true, COMMON_SRC, __func__, LINE_FONT_MISSING, "missing image: %s", COMMON_FONT_PATH);
    } else {
        common_gamefont = COMMON_load_texture(COMMON_FONT_PATH);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }

    glFogf(GL_FOG_MODE, GL_LINEAR);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glHint(GL_FOG_HINT, GL_FASTEST);

    common_time_for_logic = 0;
    LOCK_VARIABLE(common_time_for_logic);
    LOCK_VARIABLE(common_frames_this_sec);
    LOCK_VARIABLE(common_frames_per_sec);
    LOCK_FUNCTION(game_heartbeat);
    LOCK_FUNCTION(sample_framerate);
    install_int_ex(game_heartbeat, COMMON_HEARTBEAT_COUNTS);
    install_int_ex(sample_framerate, FRAMERATE_COUNTS);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glAlphaFunc(GL_GREATER, 0.5f);
    return !common_quit_requested;
}

void COMMON_shutdown()
{
    std::fputc('\n', stderr);
    clear_keybuf();
    remove_int(game_heartbeat);
    remove_int(sample_framerate);
    if (common_gamefont != 0)   // a set-up stopped early has no font, and may have no context
        glDeleteTextures(1, &common_gamefont);
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
}

// ---- the heartbeat, the frame and the frame rate ----------------------------------------

void game_heartbeat()
{
    common_time_for_logic = 1;
}
END_OF_FUNCTION(game_heartbeat)

void sample_framerate()
{
    common_frames_per_sec = common_frames_this_sec;
    common_frames_this_sec = 0;
}
END_OF_FUNCTION(sample_framerate)

void COMMON_flip_buffer()
{
    COMMON_step_bgm();
    // A window destroyed under the game leaves the renderer a drawable of no known size:
    // presenting or clearing it can then take seconds. The game ends instead.
    if (XWINDOW_gone()) {
        common_quit_requested = 1;
        return;
    }
    allegro_gl_flip();
    if (XWINDOW_gone()) {
        common_quit_requested = 1;
        return;
    }
    // A frame shown is one the renderer's threads have all drawn a part of, so by now they
    // have all started and can be found.
    if (!common_renderer_threads_placed) {
        PLATFORM_spread_renderer_threads();
        common_renderer_threads_placed = true;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    common_frames_this_sec = common_frames_this_sec + 1;
}

void COMMON_show_fps()
{
    const int fps = common_frames_per_sec;
    if (fps <= 29)
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    else if (fps <= 39)
        glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    else
        glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    char buf[16];
    std::snprintf(buf, sizeof buf, "FPS: %03d", fps);
    COMMON_glprint(common_gamefont, 8.0f, 8.0f, 0.0f, 16.0f, 0.0f, buf);
}

void COMMON_rest(int ms)
{
    // A window destroyed under the game ends it as a quit request does, and must not wait
    // for the pause either.
    for (int left = ms; left > 0 && !common_quit_requested && !XWINDOW_gone(); left -= COMMON_REST_SLICE_MS)
        rest(static_cast<unsigned int>(std::min(left, COMMON_REST_SLICE_MS)));
}

// ---- the mouse and the keys -------------------------------------------------------------

void COMMON_fixup_mouse_coords()
{
    // The logical width over the 800 display pixels.
    mouse_x = static_cast<int>(static_cast<float>(mouse_x) * (0.75f * common_aspect_ratio));
}

void COMMON_count_presses(int* left, int* right)
{
    *left = (mouse_b & 1) ? *left + 1 : 0;
    *right = (mouse_b & 2) ? *right + 1 : 0;
}

void COMMON_count_key(int scancode, int* count)
{
    *count = key[scancode] ? *count + 1 : 0;
}
