// Round start countdown: "Three...", "Two...", "One...", then go.
#pragma once
extern int RNDSTRT_done;   // non-zero once the countdown has finished
void RNDSTRT_load_assets();
void RNDSTRT_unload_assets();
void RNDSTRT_reset();
void RNDSTRT_tick();
void RNDSTRT_paint();
