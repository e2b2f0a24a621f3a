// Mouse cursor effects: the cursor, its trail and the shock rings of clicks.
#pragma once
void MEFX_load();
void MEFX_unload();
void MEFX_reset(float x, float y);
void MEFX_spawn_shockring(float x, float y);
void MEFX_tick(float x, float y);
void MEFX_draw();   // leaves texturing on, colour array off, vertex and texcoord arrays on
