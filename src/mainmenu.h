// Main menu (row 1): title prompt, then play / difficulty / level / exit.
// Hands the difficulty to gameplay in common_next_state_param, the level in gameplay_curr_level.
#pragma once
void MAINMENU_init();
void MAINMENU_load();
void MAINMENU_unload();
void MAINMENU_tick();
void MAINMENU_draw();
void MAINMENU_check_highlighted();
