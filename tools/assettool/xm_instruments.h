// The music's instrument bank: every sample is synthesised here (looped harmonic waves,
// chorused pads, plucked strings, mallets and a drum kit) and tuned so that XM note C-4
// sounds middle C; percussion sounds as recorded on C-4.
#pragma once
#include "xm_writer.h"

enum XmVoice {
    VOICE_FLUTE,
    VOICE_SQUARE,
    VOICE_SAW,
    VOICE_EPIANO,
    VOICE_MARIMBA,
    VOICE_HARP,
    VOICE_ORGAN,
    VOICE_STRINGS,
    VOICE_CHOIR,
    VOICE_BASS_SINE,
    VOICE_BASS_SYNTH,
    VOICE_BASS_PLUCK,
    VOICE_KICK,
    VOICE_SNARE,
    VOICE_CLAP,
    VOICE_RIM,
    VOICE_HAT,
    VOICE_OPEN_HAT,
    VOICE_SHAKER,
    VOICE_CRASH,
    VOICE_COUNT
};

XmInstrument xm_make_instrument(XmVoice voice);
