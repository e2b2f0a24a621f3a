// Round end banner: win or loss picture, clear time and the prompts.
#pragma once
extern int RNDEND_done;    // non-zero once the banner accepts a click
void RNDEND_load_assets();
void RNDEND_unload_assets();
void RNDEND_start(int type);   // 1 win, anything else a loss
void RNDEND_reset();
void RNDEND_tick();
void RNDEND_paint();
