// Progress save file: for each difficulty (index colours - 4) the highest unlocked level,
// kept in three bytes at "<profile>/.plumquist_unlocked".
// The main menu loads it on every entry; the gameplay screen saves after a win.
#pragma once
#include <array>
#include <cstdint>

extern std::array<std::uint8_t, 3> unlockables;

void UNLOCKED_load();   // zero entries become 1 first; a missing or short file is reported
void UNLOCKED_save();   // atomic: temporary file, fsync, rename; a failure keeps the old file
