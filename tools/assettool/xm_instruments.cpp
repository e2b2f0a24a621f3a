/*
 * Synthesises the sample data and playback settings for one XM voice at a time, entirely from
 * arithmetic and fixed noise seeds. The switch at the end picks a recipe: a generator fills a
 * buffer of doubles at whatever level it likes, then looped or one_shot scales it to 16-bit and
 * tunes it. Sustaining voices are short loops shaped by held_envelope. Struck and plucked voices
 * carry their decay in the data and get struck_envelope, while drums are plain one-shots. No state
 * is shared between calls, so voices can be built in any order.
 */
#include "xm_instruments.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double MIDDLE_C = 261.6255653;
// Despite the name, this is the recording rate of the plucked, electric piano and marimba voices
// too.
constexpr double DRUM_RATE = 44100;
constexpr double PEAK = 0.55;   // headroom: ten channels are summed by the player
constexpr double STRUCK_PEAK = 0.9;   // struck voices die away fast, so they may start louder

using Wave = std::vector<double>;

// Own noise source: the bytes must not depend on the C library.
struct Noise {
    // The seed must not be zero: shifts and XORs would keep it zero, and next() would return -1
    // for good.
    uint32_t s;
    explicit Noise(uint32_t seed) : s(seed) {}
    double next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Dividing by 2^31 maps the 32-bit state to 0 up to just under 2, so the result stays
        // within -1 and 1.
        return (s / 2147483648.0) - 1.0;
    }
};

// Scales by the loudest sample, so generators need not care about their absolute level. With the
// default peak the largest value becomes 0.55 * 32767, about 18022. A silent buffer gets gain 0
// instead of a division by zero.
std::vector<int16_t> to_pcm(const Wave& w, double peak = PEAK)
{
    double top = 0;
    for (double s : w)
        top = std::max(top, std::fabs(s));
    const double g = top > 0 ? peak / top : 0;
    std::vector<int16_t> out(w.size());
    for (std::size_t i = 0; i < w.size(); ++i)
        out[i] = (int16_t)std::lround(std::clamp(w[i] * g, -1.0, 1.0) * 32767);
    return out;
}

// Fades a one-shot into and out of silence so its first and last frames are zero.
void fade_ends(Wave& w, int in, int out)
{
    for (int i = 0; i < in && i < (int)w.size(); ++i)
        w[i] *= 0.5 - 0.5 * std::cos(PI * i / in);
    for (int i = 0; i < out && i < (int)w.size(); ++i)
        w[w.size() - 1 - i] *= 0.5 - 0.5 * std::cos(PI * i / out);
}

// One steady cycle of `period` frames from harmonic amplitudes (index 0 = fundamental);
// a whole number of cycles loops without a seam.
Wave harmonic_cycle(const std::vector<double>& amps, int period)
{
    Wave w(period, 0.0);
    for (int i = 0; i < period; ++i)
        for (std::size_t k = 0; k < amps.size(); ++k)
            w[i] += amps[k] * std::sin(2 * PI * (k + 1) * i / period);
    return w;
}

// A chorus of slightly detuned copies of a harmonic wave. Over `cycles` cycles of
// `period` frames each voice makes a whole number of cycles (cycles + detune), so the
// whole buffer loops seamlessly while the voices beat slowly against each other.
Wave chorus_loop(const std::vector<double>& amps, int period, int cycles,
                 const std::vector<int>& detunes)
{
    const int n = period * cycles;
    Wave w(n, 0.0);
    for (std::size_t v = 0; v < detunes.size(); ++v) {
        // With 128 cycles and detune 1 the second voice makes 129 turns, about 13 cents sharp. The
        // fundamentals drift apart and meet again exactly once per loop, so more cycles give both
        // a finer detune and a slower beat.
        const double turns = cycles + detunes[v];
        // The offset is in turns and is multiplied by the harmonic number below, which shifts the
        // whole wave in time and keeps its shape. Without it all voices would start in step and
        // the loop would open on a loud peak.
        const double offset = 0.37 * (double)v;   // spread the phases
        for (int i = 0; i < n; ++i)
            for (std::size_t k = 0; k < amps.size(); ++k)
                w[i] += amps[k] * std::sin(2 * PI * ((k + 1) * turns * i / n + offset * (k + 1)));
    }
    return w;
}

// Harmonic k gets level 1 / k^power, so a larger power sounds duller: the second harmonic is about
// 0.42 at power 1.25 and 0.31 at 1.7.
std::vector<double> rolloff(int count, double power, double odd_only = false)
{
    std::vector<double> a(count, 0.0);
    for (int k = 1; k <= count; ++k)
        if (!odd_only || k % 2 == 1)
            a[k - 1] = 1.0 / std::pow(k, power);
    return a;
}

// `period` is the length of one cycle, not of the buffer, since that alone sets the pitch. A
// 128-frame cycle must run at about 33488 frames per second to sound middle C; a chorus of
// 64-frame cycles needs half that, however many cycles it holds.
void looped(XmInstrument& ins, const Wave& w, int period)
{
    ins.data = to_pcm(w);
    ins.loop_start = 0;
    ins.loop_length = (int)w.size();
    xm_tune(ins, MIDDLE_C * period);
}

// A one-shot recorded at `rate` whose fundamental is `hz` (0: untuned percussion).
void one_shot(XmInstrument& ins, Wave w, double rate, double hz, double peak = PEAK)
{
    // Fading comes before scaling so that the peak is measured on what is really kept. The long
    // tail fade matters for voices cut off while still audible, such as the electric piano.
    fade_ends(w, 16, 256);
    ins.data = to_pcm(w, peak);
    // The rate passed on is the one at which the recording sounds middle C. Data an octave below
    // it must run twice as fast, 88200 instead of 44100; untuned drums keep their own rate.
    xm_tune(ins, hz > 0 ? rate * MIDDLE_C / hz : rate);
}

// Sustaining voices: attack, settle to a held level, and a fadeout after key-off.
void held_envelope(XmInstrument& ins, int attack, int settle, int level, int fadeout)
{
    // Points are position and volume, with 64 as full volume. Attack 6, settle 10 and level 52
    // give (0, 0), (6, 64), (16, 52), and the note holds at the last point until key-off.
    ins.envelope = {{0, 0}, {(uint16_t)attack, 64}, {(uint16_t)(attack + settle), (uint16_t)level}};
    ins.sustain_point = 2;
    ins.fadeout = fadeout;
}

// Struck voices: let the sample decay by itself, short release on key-off.
void struck_envelope(XmInstrument& ins, int fadeout)
{
    // Both points are at full volume, so the envelope leaves the decay in the sample untouched and
    // only the fadeout acts after key-off.
    ins.envelope = {{0, 64}, {1, 64}};
    ins.sustain_point = 1;
    ins.fadeout = fadeout;
}

// Karplus-Strong string: a noise burst in a delay line with a damped average.
Wave pluck(double hz, double seconds, double damping, double brightness, uint32_t seed)
{
    const int delay = (int)std::lround(DRUM_RATE / hz);
    Noise noise(seed);
    std::vector<double> line(delay);
    double lp = 0;
    // Low-passing the burst sets the tone of the pluck: a smaller brightness leaves less treble in
    // the string from the start.
    for (double& s : line) {
        lp += brightness * (noise.next() - lp);
        s = lp;
    }
    const int n = (int)(seconds * DRUM_RATE);
    Wave w(n);
    int pos = 0;
    for (int i = 0; i < n; ++i) {
        const int next = (pos + 1) % delay;
        const double out = line[pos];
        // Each frame becomes the damped mean of itself and its successor, ready for the next trip
        // round the line. Rapid changes between neighbours cancel in the mean, so treble dies
        // first; damping below 1 makes the low partials fade as well.
        line[pos] = damping * 0.5 * (line[pos] + line[next]);
        w[i] = out;
        pos = next;
    }
    return w;
}

double pluck_pitch(double hz)
{
    // The delay line is a whole number of frames, plus half a frame for the averaging.
    return DRUM_RATE / (std::lround(DRUM_RATE / hz) + 0.5);
}

Wave epiano()
{
    const int n = (int)(2.2 * DRUM_RATE);
    Wave w(n);
    for (int i = 0; i < n; ++i) {
        const double t = i / DRUM_RATE;
        const double index = 0.2 + 1.6 * std::exp(-t * 6);   // bright strike, mellow tail
        const double ph = 2 * PI * MIDDLE_C * t;
        // The modulator runs at the carrier's own frequency, so the sidebands fall on harmonics
        // and the tone stays in tune while the index drops from 1.8 towards 0.2.
        const double body = std::sin(ph + index * std::sin(ph)) * std::exp(-t * 1.3);
        const double tine = 0.25 * std::sin(ph * 7.02) * std::exp(-t * 18);
        w[i] = body + tine;
    }
    return w;
}

Wave marimba()
{
    const int n = (int)(0.9 * DRUM_RATE);
    Wave w(n);
    for (int i = 0; i < n; ++i) {
        const double t = i / DRUM_RATE;
        const double ph = 2 * PI * MIDDLE_C * t;
        w[i] = std::sin(ph) * std::exp(-t * 5.5) + 0.3 * std::sin(ph * 3.93) * std::exp(-t * 25) +
               0.08 * std::sin(ph * 9.9) * std::exp(-t * 60);
    }
    return w;
}

Wave kick()
{
    const int n = (int)(0.42 * DRUM_RATE);
    Wave w(n);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / DRUM_RATE;
        const double hz = 46 + 110 * std::exp(-t * 28);
        // Phase is accumulated because the pitch moves, from 156 Hz at the start to about 53 Hz
        // after 0.1 s. Computing sin(2 * PI * hz * t) would bend the sweep to wrong frequencies.
        phase += 2 * PI * hz / DRUM_RATE;
        // The second term is the beater click, which falls to a third within about 3 ms.
        w[i] = std::sin(phase) * std::exp(-t * 7.5) + 0.25 * std::exp(-t * 300) * std::sin(phase * 5);
    }
    return w;
}

Wave snare(double tone_amt, double noise_decay, uint32_t seed)
{
    const int n = (int)(0.32 * DRUM_RATE);
    Wave w(n);
    Noise noise(seed);
    double lp = 0, prev = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / DRUM_RATE;
        const double white = noise.next();
        lp += 0.45 * (white - lp);
        // The low-pass dulls the top and the difference removes the bottom, leaving a band between
        // them.
        const double hp = lp - prev;   // keep the crisp middle of the noise
        prev = lp;
        const double tone = std::sin(2 * PI * 185 * t) * std::exp(-t * 30) +
                            0.5 * std::sin(2 * PI * 330 * t) * std::exp(-t * 40);
        w[i] = tone_amt * tone + 1.6 * hp * std::exp(-t * noise_decay);
    }
    return w;
}

Wave clap()
{
    const int n = (int)(0.3 * DRUM_RATE);
    Wave w(n);
    Noise noise(99);
    double lp = 0, prev = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / DRUM_RATE;
        lp += 0.5 * (noise.next() - lp);
        const double band = lp - prev;
        prev = lp;
        // The remainder restarts every 11 ms, giving three bursts at 0, 11 and 22 ms that each
        // fall to about 0.11 before the next. From 33 ms the line below takes over with one longer
        // tail.
        double env = std::exp(-std::fmod(t, 0.011) * 200) * (t < 0.033 ? 1.0 : 0.0);
        env += 0.7 * std::exp(-std::max(0.0, t - 0.033) * 18) * (t >= 0.033 ? 1.0 : 0.0);
        w[i] = band * env;
    }
    return w;
}

// Metallic noise: the difference of successive samples keeps only the hiss.
Wave hat(double seconds, double decay, uint32_t seed)
{
    const int n = (int)(seconds * DRUM_RATE);
    Wave w(n);
    Noise noise(seed);
    double prev = 0, prev2 = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / DRUM_RATE;
        const double white = noise.next();
        // A second difference cancels constants and straight ramps, so it cuts the lows harder
        // than a single difference would.
        const double hp = white - 2 * prev + prev2;
        prev2 = prev;
        prev = white;
        const double ring = 0.15 * std::sin(2 * PI * 7400 * t) + 0.1 * std::sin(2 * PI * 10350 * t);
        w[i] = (hp * 0.5 + ring) * std::exp(-t * decay);
    }
    return w;
}

Wave shaker()
{
    const int n = (int)(0.12 * DRUM_RATE);
    Wave w(n);
    Noise noise(7);
    double prev = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / DRUM_RATE;
        const double white = noise.next();
        const double hp = white - prev;
        prev = white;
        // The half sine makes the grains swell instead of strike; with the decay the loudest point
        // comes near 35 ms.
        const double env = std::sin(PI * std::min(1.0, t / 0.12)) * std::exp(-t * 20);
        w[i] = hp * env;
    }
    return w;
}

Wave rim()
{
    const int n = (int)(0.12 * DRUM_RATE);
    Wave w(n);
    for (int i = 0; i < n; ++i) {
        const double t = i / DRUM_RATE;
        w[i] = (std::sin(2 * PI * 1650 * t) + 0.6 * std::sin(2 * PI * 520 * t)) * std::exp(-t * 60);
    }
    return w;
}

}  // namespace

// Drums set neither envelope nor vibrato and keep whatever XmInstrument starts with. VOICE_COUNT
// returns an instrument with nothing filled in.
XmInstrument xm_make_instrument(XmVoice voice)
{
    XmInstrument ins;
    switch (voice) {
    case VOICE_FLUTE:
        ins.name = "flute";
        looped(ins, harmonic_cycle({1.0, 0.32, 0.12, 0.05, 0.02}, 128), 128);
        held_envelope(ins, 6, 10, 52, 0x200);
        ins.vibrato_sweep = 40, ins.vibrato_depth = 5, ins.vibrato_rate = 10;
        break;
    case VOICE_SQUARE: {
        // A 25% pulse, gently rounded so it sings rather than buzzes.
        std::vector<double> amps(20);
        // These are the harmonic levels of a 25% pulse, where every fourth harmonic vanishes; the
        // extra k^0.35 softens the top.
        for (int k = 1; k <= 20; ++k)
            amps[k - 1] = std::sin(PI * k * 0.25) / k / std::pow(k, 0.35);
        ins.name = "pulse";
        looped(ins, harmonic_cycle(amps, 128), 128);
        held_envelope(ins, 2, 16, 40, 0x300);
        ins.vibrato_sweep = 60, ins.vibrato_depth = 4, ins.vibrato_rate = 12;
        break;
    }
    case VOICE_SAW:
        ins.name = "saw lead";
        looped(ins, chorus_loop(rolloff(18, 1.25), 64, 128, {0, 1}), 64);
        held_envelope(ins, 2, 20, 44, 0x280);
        ins.vibrato_sweep = 50, ins.vibrato_depth = 4, ins.vibrato_rate = 11;
        break;
    case VOICE_EPIANO:
        ins.name = "electric piano";
        one_shot(ins, epiano(), DRUM_RATE, MIDDLE_C, STRUCK_PEAK);
        struck_envelope(ins, 0x180);
        break;
    case VOICE_MARIMBA:
        ins.name = "marimba";
        one_shot(ins, marimba(), DRUM_RATE, MIDDLE_C, STRUCK_PEAK);
        struck_envelope(ins, 0x200);
        break;
    case VOICE_HARP: {
        ins.name = "harp";
        const double hz = 261.6;
        one_shot(ins, pluck(hz, 1.8, 0.998, 0.5, 11), DRUM_RATE, pluck_pitch(hz), STRUCK_PEAK);
        struck_envelope(ins, 0x100);
        break;
    }
    case VOICE_ORGAN:
        ins.name = "organ";
        // The zeros silence harmonics 5 and 7, leaving 1, 2, 3, 4, 6 and 8.
        looped(ins, harmonic_cycle({1.0, 0.55, 0.35, 0.25, 0, 0.12, 0, 0.08}, 128), 128);
        held_envelope(ins, 3, 6, 56, 0x400);
        ins.vibrato_sweep = 0, ins.vibrato_depth = 2, ins.vibrato_rate = 14;
        break;
    case VOICE_STRINGS:
        ins.name = "strings";
        // The buffer holds 256 cycles, twice the saw's, so one step of detune is only about 7
        // cents and the beating is half as fast.
        looped(ins, chorus_loop(rolloff(14, 1.3), 64, 256, {-1, 0, 1}), 64);
        held_envelope(ins, 30, 20, 50, 0x120);
        break;
    case VOICE_CHOIR:
        ins.name = "choir";
        looped(ins, chorus_loop({1.0, 0.2, 0.28, 0.05, 0.08, 0.02}, 64, 256, {-1, 0, 1, 2}), 64);
        held_envelope(ins, 36, 24, 50, 0x100);
        break;
    case VOICE_BASS_SINE:
        ins.name = "round bass";
        looped(ins, harmonic_cycle({1.0, 0.35, 0.12, 0.04}, 128), 128);
        held_envelope(ins, 1, 24, 46, 0x600);
        break;
    case VOICE_BASS_SYNTH:
        ins.name = "synth bass";
        looped(ins, harmonic_cycle(rolloff(16, 1.7), 128), 128);
        held_envelope(ins, 1, 12, 36, 0x700);
        break;
    case VOICE_BASS_PLUCK: {
        ins.name = "plucked bass";
        const double hz = 130.8;
        one_shot(ins, pluck(hz, 1.6, 0.996, 0.25, 23), DRUM_RATE, pluck_pitch(hz), 0.75);
        struck_envelope(ins, 0x300);
        break;
    }
    case VOICE_KICK:
        ins.name = "kick";
        one_shot(ins, kick(), DRUM_RATE, 0, 0.7);
        break;
    case VOICE_SNARE:
        ins.name = "snare";
        one_shot(ins, snare(0.9, 16, 5), DRUM_RATE, 0);
        break;
    case VOICE_CLAP:
        ins.name = "clap";
        one_shot(ins, clap(), DRUM_RATE, 0);
        break;
    case VOICE_RIM:
        ins.name = "rim";
        one_shot(ins, rim(), DRUM_RATE, 0);
        break;
    case VOICE_HAT:
        ins.name = "closed hat";
        one_shot(ins, hat(0.09, 55, 3), DRUM_RATE, 0);
        break;
    case VOICE_OPEN_HAT:
        ins.name = "open hat";
        one_shot(ins, hat(0.45, 9, 4), DRUM_RATE, 0);
        break;
    case VOICE_SHAKER:
        ins.name = "shaker";
        one_shot(ins, shaker(), DRUM_RATE, 0);
        break;
    case VOICE_CRASH:
        ins.name = "crash";
        // The crash is the hat recipe with a longer buffer, a slower decay and its own seed.
        one_shot(ins, hat(1.6, 2.6, 8), DRUM_RATE, 0);
        break;
    case VOICE_COUNT:
        break;
    }
    return ins;
}
