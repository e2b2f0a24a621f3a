// Gameplay screen (row 2): the phase machine of a round and its time economy.
#pragma once
extern int gameplay_curr_level;   // 1 to 10, chosen in the menu; advanced after a win
void GAMEPLAY_init();
void GAMEPLAY_load();
void GAMEPLAY_unload();
void GAMEPLAY_tick();
void GAMEPLAY_draw();
