// Progress save file: for each difficulty (index colours - 4) the highest unlocked level,
// kept in three bytes at "<profile>/.plumquist_unlocked".
// The main menu loads it on every entry; the gameplay screen saves after a win.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

extern std::array<std::uint8_t, 3> unlockables;

// Zero entries become 1 first. A missing, short or unreadable file (anything but a regular
// file: a FIFO there never blocks) is reported and keeps the entries it does not reach; a
// stored 0 is reported and read as 1. Reports name the path and what was wrong with it.
void UNLOCKED_load();
// Atomic, and safe with several copies of the game saving at once: each writes a temporary
// file of its own ("<save>.<pid>.<token>.tmp", created exclusively), syncs it and renames it
// over the save, which also replaces a FIFO or device there; the last whole save wins and
// the save is never anything but three bytes. Temporary files of writers that died before
// their rename are removed once they are a minute old. A failure is reported with the path
// and the reason (read-only, full, a folder in the way...), keeps the old file and leaves no
// temporary file.
void UNLOCKED_save();

// What the save file's bytes give, without touching the file or reporting: each of the first
// three bytes replaces its entry of *levels; a stored 0 becomes 1, so one damaged byte can
// never lock level 1. Values above the last level are kept (11 means every level won).
struct UnlockedRead {
    bool short_file;    // fewer than three bytes: the entries not reached keep their values
    int zero_entries;   // bit i set: entry i was stored as 0
};
UnlockedRead UNLOCKED_read(const unsigned char* bytes, std::size_t size, std::array<std::uint8_t, 3>* levels);
