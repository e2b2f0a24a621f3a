// Placeholder until the module is built.
#include "mainmenu.h"

void MAINMENU_init() {}
void MAINMENU_load() {}
void MAINMENU_unload() {}
void MAINMENU_tick() {}
void MAINMENU_draw() {}
void MAINMENU_check_highlighted() {}
