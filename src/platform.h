// The few places where the game meets its operating system: opening a data file, writing a
// file so that it replaces another atomically, the profile folder's name, requests to quit
// from outside the window, which sound drivers Allegro may pick, how the C library's heap
// gives memory back and where the software renderer's threads run. Everything above these
// primitives (what counts as readable, what the save holds, what a report says) is the
// game's own and the same everywhere.
// src/platform_posix.cpp is built for Linux, src/platform_win.cpp for Windows; every path is
// UTF-8 (wide names on Windows are made here).
#pragma once
#include <sys/stat.h>

#include <cstddef>

// stat by name: 0, or -1 with errno (ENOENT or ENOTDIR when nothing is there).
int PLATFORM_stat(const char* path, struct stat* st);

// A descriptor open for reading bytes as they are (no text conversion), which never blocks
// on whatever is at the path and is not inherited by child programs; -1 with errno.
int PLATFORM_open_read(const char* path);

// Creates `path` with these bytes, on disk before it returns. Exclusive: when anything is
// already at the name (a file, a FIFO, a link, a folder) it fails with errno EEXIST and
// leaves that as it was, never removing, opening or following it, so a file made here
// holds the bytes of this one call and of no other writer. On any other failure, errno
// tells why and the file this call created, if it got that far, is removed again.
bool PLATFORM_write_new_file(const char* path, const void* bytes, std::size_t size);

// Puts `from` in place of `to` in one step (the old file or the new, never neither), also
// over an existing file, and durably. False with errno set on failure; both are then as
// they were.
bool PLATFORM_replace_file(const char* from, const char* to);

// Removes a file if it is there; silent either way.
void PLATFORM_remove_file(const char* path);

// Removes the entries of `folder` named `prefix`, at least one more character, then
// `suffix`, that are not folders and were last written more than `min_age_s` seconds ago; a
// link is removed, never followed. Silent, errno kept. For files a killed writer left.
void PLATFORM_remove_old_files(const char* folder, const char* prefix, const char* suffix, long min_age_s);

// This process's id, for names no other running copy of the game uses.
long PLATFORM_process_id();

// The environment variable `name` as UTF-8 into buf (NUL-terminated, cut at size - 1
// bytes); false when it is unset or empty. On Windows the value is read as UTF-16, so a
// profile folder such as "C:\Users\山田" keeps its name.
bool PLATFORM_getenv(const char* name, char* buf, std::size_t size);

// Calls on_quit (which must only set a flag) when asked to stop from outside the window:
// SIGTERM, SIGINT or SIGHUP on Linux; Ctrl-C, Ctrl-Break or the console's closing on
// Windows, where a console is attached. The window's close button is Allegro's own.
void PLATFORM_catch_quit_requests(void (*on_quit)());
// The same from the first instruction of main, with the requests held (on Linux the signals
// are blocked) until PLATFORM_end_library_start lets them through, so one that comes while
// the library starts is neither lost nor taken by the library's own handlers.
void PLATFORM_hold_quit_requests(void (*on_quit)());
// Around the library's start: the library puts handlers of its own on the quit signals,
// which shut it down inside the signal; the end puts the game's catchers back and lets the
// held requests through to them. Nothing to keep on Windows, where the console's handler
// is the game's alone.
void PLATFORM_begin_library_start();
void PLATFORM_end_library_start();

// Registers the sound drivers of our own, if any, before Allegro's autodetection: the ALSA
// driver on Linux; none on Windows, where Allegro's DirectSound driver comes first.
void PLATFORM_register_sound_drivers();

// Has the C library's heap keep the memory a frame frees for the next frame, instead of
// handing it back to the system and having every page of it faulted in and zeroed again.
// The software renderer builds each frame's scene in fresh blocks (some 1.7 MB for a round at
// 800 wide) and frees them once the frame is shown; glibc gave that back at every frame
// (brk calls and some 400 page faults a frame, on the thread that draws, while the
// renderer's own threads wait for it). On Linux: nothing under 64 MB at the heap's top is
// given back, and blocks under 32 MB come from the heap rather than a mapping of their own.
// On Windows the heap is left as it is: its rules are its own, and not measured here.
void PLATFORM_keep_freed_memory();

// Gives each of the software renderer's rasterizing threads (Mesa's llvmpipe names them
// "llvmpipe-N") a core of its own: thread N runs only on the Nth core this process may use,
// counting round when there are more threads than cores. Each frame wakes them together and
// they share its tiles, so the frame lasts as long as the slower; left to the scheduler, a
// woken thread was often queued behind its busy twin while the other core idled, for up to
// 6 ms a frame. Only when there are at least as many such threads as usable cores, so that
// every core gets one and none is left out; fewer (LP_NUM_THREADS set low), a single core, a
// renderer of another name, or Windows: nothing changes. Call once the renderer has drawn a
// frame, when its threads have all started and named themselves. Returns how many it placed.
int PLATFORM_spread_renderer_threads();
