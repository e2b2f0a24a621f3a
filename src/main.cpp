// The main loop and the screen table.
#include "main.h"

#include "backgrounds.h"
#include "common.h"
#include "common_gfx.h"
#include "gameplay.h"
#include "mainmenu.h"
#include "mouse_effects.h"
#include "particles.h"
#include "platform.h"
#include "screenwipe.h"
#include "splash.h"
#include "unlocks.h"
#include "xwindow.h"

#include <chrono>
#include <thread>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

const MAIN_screen main_screen_table[3] = {
    {SPLASH_init, SPLASH_load, SPLASH_unload, SPLASH_tick, SPLASH_draw},
    {MAINMENU_init, MAINMENU_load, MAINMENU_unload, MAINMENU_tick, MAINMENU_draw},
    {GAMEPLAY_init, GAMEPLAY_load, GAMEPLAY_unload, GAMEPLAY_tick, GAMEPLAY_draw},
};

namespace {

// How often the wait looks at the heartbeat flag: a small fraction of a tick.
constexpr auto MAIN_HEARTBEAT_LOOK = std::chrono::microseconds(500);

// Runs the pending hand-over; returns false when the game is to end.
bool main_hand_over(const MAIN_screen* table)
{
    if (common_curr_state == COMMON_STATE_QUIT)
        return false;   // the game has ended; there is no row to run
    // Asked from outside: the menu's Exit at once, since the asker will not wait for wipes.
    if (common_quit_requested) {
        common_next_state = COMMON_STATE_QUIT;
        common_curr_state_done = -1;
    }
    if (!common_curr_state_done)
        return true;
    table[common_curr_state].unload();
    if (common_next_state == COMMON_STATE_QUIT) {
        common_curr_state = COMMON_STATE_QUIT;
        return false;
    }
    table[common_next_state].load();
    table[common_next_state].init();
    common_curr_state_done = 0;
    // The new screen's load or init may itself have asked to quit.
    common_curr_state = common_next_state;
    return common_curr_state != COMMON_STATE_QUIT;
}

// A quit request from outside (a signal, or the console on Windows) and the close button
// (Allegro's input thread): a flag and nothing more.
void main_on_quit_request()
{
    common_quit_requested = 1;
}

} // namespace

void MAIN_wait_heartbeat()
{
    // The heartbeat arrives on the timer thread; the word is volatile. Between looks the thread
    // sleeps instead of spinning, so the core it would burn stays free for the renderer's
    // threads and the display server. The flag is still only a flag: a heartbeat that comes
    // while we sleep is seen at the next look (at most half a millisecond late), and any
    // further heartbeats before the tick clears it collapse into it, as they always did.
    while (common_time_for_logic == 0 && !common_quit_requested)
        std::this_thread::sleep_for(MAIN_HEARTBEAT_LOOK);
}

void MAIN_hold_quit_requests()
{
    PLATFORM_hold_quit_requests(main_on_quit_request);
}

void MAIN_catch_quit_requests()
{
    PLATFORM_catch_quit_requests(main_on_quit_request);
    set_close_button_callback(main_on_quit_request);
}

void MAIN_load_effects()
{
    MEFX_load();
    PARTICLE_load();
    PARTICLE_init();
    SCRNWIPE_load();
    BKGRND_load();
}

void MAIN_unload_effects()
{
    SCRNWIPE_unload();
    PARTICLE_unload();
    MEFX_unload();
    BKGRND_unload();
}

bool MAIN_start(const MAIN_screen* table)
{
    common_next_state = COMMON_STATE_SPLASH;
    table[COMMON_STATE_SPLASH].load();
    table[common_next_state].init();
    common_curr_state = common_next_state;
    return common_curr_state != COMMON_STATE_QUIT;
}

bool MAIN_pass(const MAIN_screen* table, void (*wait)())
{
    if (!main_hand_over(table))
        return false;
    wait();
    poll_keyboard();
    poll_mouse();
    COMMON_fixup_mouse_coords();
    table[common_curr_state].tick();
    common_time_for_logic = 0;
    COMMON_to_ortho();
    table[common_curr_state].draw();
    COMMON_flip_buffer();
    return true;
}

#ifndef PLUMQUIST_NO_ENTRY
int main()
{
    MAIN_hold_quit_requests();
    XWINDOW_wait_at_end_for(&unlocked_saves_under_way);
    if (COMMON_setup(-1)) {
        MAIN_catch_quit_requests();
        MAIN_load_effects();
        if (MAIN_start(main_screen_table)) {
            // A window destroyed under the game ends it as its close button does (the end
            // of each frame asks; see COMMON_flip_buffer).
            while (MAIN_pass(main_screen_table, MAIN_wait_heartbeat)) {
            }
        }
        MAIN_unload_effects();
    }
#if defined(__SANITIZE_ADDRESS__)
    // In a sanitizer build the leak check runs now, every screen and effect unloaded, and not
    // at exit: closing the display unloads the GL driver, whose own leaks could then no
    // longer be named, nor told from ours.
    __lsan_do_leak_check();
#endif
    COMMON_shutdown();
    return 0;
}
END_OF_MAIN()
#endif
