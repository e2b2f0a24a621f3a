// Sound output: the game's own ALSA driver under Allegro's mixer.
// Allegro's ALSA driver mixes on its background thread, the one that also reads the
// window's input and so waits for the X lock while a frame is flipped: a slow flip left the
// sound card without sound. This driver mixes on a thread of its own that waits only for
// room in the device's ring, so what is heard never waits for a frame. Its writes never
// block, and leaving waits for it only so long: a sound server that stops answering
// cannot hold the game. Everything else, the voices, samples and streams, is Allegro's
// mixer as before.
// COMMON_setup registers it just before install_sound; it then comes first when Allegro
// looks for a sound device, and Allegro's own drivers remain behind it.
// It reads Allegro's usual settings from the player's configuration file, [sound] section:
// alsa_device (default "default"), alsa_numfrags and alsa_fragsize (the ring, in periods
// and frames per period).
#pragma once

#include <allegro.h>

#include <atomic>

constexpr int ALSAOUT_ID = AL_ID('P', 'Q', 'A', 'L');
constexpr int ALSAOUT_RATE = 44100;
constexpr int ALSAOUT_CHANNELS = 2;
// The ring is how late a new sound is heard, since the whole ring is kept full: three
// periods of 512 frames are 35 ms. A period is mixed whenever one has played, so a stall
// of the mixing thread is ridden out up to the two periods still queued, 23 ms.
constexpr int ALSAOUT_PERIODS = 3;
constexpr int ALSAOUT_PERIOD_FRAMES = 512;
constexpr int ALSAOUT_MAX_PERIOD_FRAMES = 8192;   // a player's alsa_fragsize is kept below this

// Puts the driver at the head of Allegro's list of sound drivers, once per allegro_init.
// While a device is open, the driver's name is the route the sound takes: the device and
// what ALSA says it leads to ("ALSA default (PipeWire)"); "ALSA" otherwise.
void ALSAOUT_register();

// What a device leads to, from ALSA's description of it (snd_pcm_dump): the last plugin
// of its chain, a sound server's by the server's name ("PipeWire"), a card by its number
// and name, any other by its kind ("Null"); empty when the description says nothing.
void ALSAOUT_leads_to(const char* dump, char* out, int size);

// What the open device took (0 while none is open), and the periods handed to it so far.
extern int alsaout_period_frames;
extern int alsaout_periods;
extern std::atomic<unsigned long> alsaout_periods_written;
