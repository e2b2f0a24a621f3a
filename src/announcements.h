// Announcements: pictures for time lost, combinations and special matches.
#pragma once
void ANCMT_load();
void ANCMT_unload();
void ANCMT_spawn(int kind, int value);   // 1..7; value is the combination length for kind 3
void ANCMT_spawn_time_lost(int four);    // 0 minus one, otherwise minus four
void ANCMT_spawn_combo(int length);
void ANCMT_spawn_special(int kind);
void ANCMT_tick();
void ANCMT_draw();
