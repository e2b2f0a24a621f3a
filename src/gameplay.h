// Gameplay screen (row 2 of the screen table): the rounds of one difficulty. It sets up a
// level, slides the board in, waits for the countdown, runs the time economy of play, finds
// the win (princess beside the exit) before the loss (clock at 0), shows the banner, and
// continues, retries or returns to the menu. It records progress and rotates the music.
// The menu chooses the level (gameplay_curr_level) and the difficulty (common_next_state_param).
#pragma once

#include <csignal>

enum {
    GAMEPLAY_PHASE_NONE = 0,
    GAMEPLAY_PHASE_SLIDE_IN = 1,
    GAMEPLAY_PHASE_PLAYING = 2,
    GAMEPLAY_PHASE_LOST = 3,
    GAMEPLAY_PHASE_WON = 4,
    GAMEPLAY_PHASE_SLIDE_OUT = 5,
    GAMEPLAY_PHASE_NEXT_LEVEL = 6,
    GAMEPLAY_PHASE_LEAVING = 7,
    GAMEPLAY_PHASE_FINISHED = 8   // no level left: the difficulty's finish (src/finish)
};

constexpr int GAMEPLAY_LEVELS = 10;
constexpr int GAMEPLAY_BOARD_TOP = 48;
constexpr int GAMEPLAY_SLIDE_STEP = 8;          // units per tick while the board slides
constexpr int GAMEPLAY_HIDDEN_X = -512;         // the board wholly off the left edge
constexpr int GAMEPLAY_ROUNDS_PER_TRACK = 3;    // continues or retries between changes of track
constexpr int GAMEPLAY_TRACKS = 6;              // gameplay tracks 1..6

extern int gameplay_phase;
extern int gameplay_puzzle_slide_val;          // x of the board's left edge
extern int gameplay_curr_level;                // 1..10 playable; 11 once the tenth is won (the finish)
extern int gameplay_prev_outcome;              // 1 won, -1 lost, 0 no round yet this visit
extern int gameplay_next_bgm;                  // the track wanted, 1..6
extern int gameplay_rounds_till_bgm_switch;
// The round's only count of the buttons (COMMON_count_presses); the end banner is handed its
// fresh presses. Counted only in the playing phase after the countdown, in the banner phases
// and while paused.
extern int gameplay_left_clicked, gameplay_right_clicked;

// Pause, only in the playing phase (the countdown included): P or Pause, F1 or H (the rules
// page), or the window losing focus pause the round; P, Pause or a left press resume it. While
// paused the clock, the board, the countdown, announcements and particles stand still, the
// board is hidden behind a card, and the music plays on quietly. Escape leaves as ever.
extern int gameplay_paused;   // -1 paused, 0 not
// Raised by the display's switch-out callback (Allegro's input thread): only ever set there.
// Acted on once the round is in play, so a switch during the slide-in still pauses it.
extern volatile std::sig_atomic_t gameplay_focus_lost;
constexpr float GAMEPLAY_PAUSED_VOLUME = 0.25f;   // of the music's volume while paused

// Clock, countdown, banner, board, announcement and rules page assets; installs the focus
// callback (reported once if the display cannot tell of focus changes).
void GAMEPLAY_load();
void GAMEPLAY_unload();
// Starts a visit: cleared outcome, first track, wipe-in, difficulty from the menu.
void GAMEPLAY_init();
// Escape leaves from any phase; once leaving, the screen reaches the menu without a
// second press even if a wipe-in or a change of track was still under way.
void GAMEPLAY_tick();
void GAMEPLAY_draw();
