// Round clock and hourglass: time left in tenths of a second, counted down every 6 ticks.
#pragma once
extern int GMCLK_should_count_down;
void GMCLK_load();
void GMCLK_unload();
void GMCLK_reset(int start_units);
void GMCLK_tick();
void GMCLK_add(int units);                // cost (< 0) or reward (> 0, with a popup); never above 480
int GMCLK_get_time_remaining();
int GMCLK_get_total_time_elapsed();
void GMCLK_draw();
void GMCLK_spawn_announcement(const char* text);
