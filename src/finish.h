// The end of a difficulty: what the gameplay screen shows once there is no further level,
// when the tenth level has been won and continued, or when the menu starts the level after
// the tenth. "<Difficulty> complete!", the ten levels cleared (a gem for each, popping in one
// after another with sparks), the princess, falling confetti and a pulsing prompt. No board,
// clock or countdown. A fresh press leaves; the screen's Escape leaves as from any phase.
// Drawn with the board's pictures (src/puzgrid) and the game font, so the gameplay screen's
// assets must be loaded.
#pragma once

constexpr int FINISH_LEVELS = 10;
constexpr int FINISH_GEM_EVERY = 8;     // ticks between two gems popping in
constexpr int FINISH_PRESS_AFTER = 90;  // ticks before a press is taken: a click held from the
                                        // banner or the menu must not leave at once

extern int finish_difficulty;   // 4, 5 or 6 gem colours
extern int finish_clock;        // ticks since the finish began
extern int FINISH_done;         // -1 once a fresh press has asked to leave, else 0

// "Easy complete!", "Medium complete!" or "Hard complete!"; an unknown difficulty is named
// by its number of colours.
const char* FINISH_title(int difficulty, char* buf, int size);
void FINISH_start(int difficulty);
// Once a tick while shown; a fresh press counts only after FINISH_PRESS_AFTER ticks.
void FINISH_tick(bool fresh_press);
// Sets its own blending and colour; leaves alpha blending on and the colour white.
void FINISH_draw();
