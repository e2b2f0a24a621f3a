// Progress save file: for each difficulty (index colours - 4) the highest unlocked level,
// kept in three bytes at "<profile>/.plumquist_unlocked".
// The main menu loads it on every entry; the gameplay screen saves after a win.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

extern std::array<std::uint8_t, 3> unlockables;

// Zero entries become 1 first. A missing, short or unreadable file (anything but a regular
// file: a FIFO there never blocks) is reported and keeps the entries it does not reach; a
// stored 0 is reported and read as 1.
void UNLOCKED_load();
// Atomic, also with several copies of the game saving at once: each save writes a file of
// its own beside the save ("<save>.<pid>.<serial>.tmp", created exclusively: a name that is
// taken, such as one left by a killed copy, is stepped over, never reused), flushes it to
// disk, then puts it in place of the save in one step, which also replaces a FIFO or device
// there. A failure is reported with the file and the reason, keeps the old file and removes
// only this save's own temporary file. A successful save also removes temporary files over
// ten minutes old, left by copies killed in the middle of a save.
void UNLOCKED_save();
// Saves being written now (0 or 1: the main thread saves). A thread that must end the game
// at once waits for it to drop to 0, so the save file is never left half renamed (src/main
// hands it to the window, XWINDOW_wait_at_end_for).
extern std::atomic<int> unlocked_saves_under_way;

// What the save file's bytes give, without touching the file or reporting: each of the first
// three bytes replaces its entry of *levels; a stored 0 becomes 1, so one damaged byte can
// never lock level 1. Values above the last level are kept (11 means every level won).
struct UnlockedRead {
    bool short_file;    // fewer than three bytes: the entries not reached keep their values
    int zero_entries;   // bit i set: entry i was stored as 0
};
UnlockedRead UNLOCKED_read(const unsigned char* bytes, std::size_t size, std::array<std::uint8_t, 3>* levels);
