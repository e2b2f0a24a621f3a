// Star field and galaxy backdrop behind the menu and gameplay.
#pragma once
void BKGRND_load();
void BKGRND_unload();
void BKGRND_tick();
void BKGRND_draw();
void BKGRND_set_next(int which);   // the galaxy after the current one, modulo 6
