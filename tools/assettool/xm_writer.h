// A small writer for FastTracker 2 extended modules (XM 1.04), enough for our composer:
// packed patterns, instruments with one 16-bit sample each and a volume envelope.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int XM_KEY_OFF = 97;

struct XmCell {
    uint8_t note = 0;     // 1..96 (C-0..B-7), XM_KEY_OFF, 0 none
    uint8_t instr = 0;    // 1-based, 0 none
    uint8_t volume = 0;   // volume column: 0x10 + 0..64 sets the volume, 0 none
    uint8_t effect = 0, param = 0;
};

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells;   // rows x channels, row after row
};

struct XmEnvelopePoint {
    uint16_t tick;
    uint16_t value;   // 0..64
};

struct XmInstrument {
    std::string name;
    std::vector<int16_t> data;   // the sample, plain PCM (the writer delta-codes it)
    int loop_start = 0, loop_length = 0;   // in frames; length 0 = one-shot
    int volume = 64;
    int relative_note = 0, finetune = 0;
    int panning = 128;
    std::vector<XmEnvelopePoint> envelope;   // empty: no volume envelope
    int sustain_point = -1;                   // index into envelope, -1 = none
    int fadeout = 0;
    int vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

struct XmModule {
    std::string name;
    int channels = 8;
    int tempo = 6, bpm = 125;
    int restart = 0;
    std::vector<int> orders;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// Pitch fields so that note C-4 plays a sample recorded at `rate` frames per second at
// the pitch it was recorded with (a sample whose fundamental is C-4 then sounds true).
void xm_tune(XmInstrument& ins, double rate);

// Writes the module; false when the file cannot be written.
bool xm_write(const XmModule& mod, const std::string& path);
