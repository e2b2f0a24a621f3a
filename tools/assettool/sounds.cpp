// Sound effects: small additive synthesiser for mallet and bell tones, written as 16-bit
// mono WAV through Allegro's own sample writer. Every voice has an attack and a release,
// and the mix is faded at both ends, so no effect starts or stops with a click.
#include <allegro.h>
#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "gen.h"

namespace {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;
constexpr double EDGE_FADE = 0.004;   // seconds of raised-cosine fade at each end

using Wave = std::vector<double>;

// One partial of a tone: frequency ratio to the fundamental, loudness, and how fast it
// dies away (1/s). Higher partials die faster, as they do in struck bars and bells.
struct Partial {
    double ratio, amp, decay;
};

const std::vector<Partial> MARIMBA = {{1, 1.0, 6}, {4.0, 0.25, 22}, {9.9, 0.06, 40}};
const std::vector<Partial> BELL = {{1, 1.0, 3.2}, {2.0, 0.45, 5}, {3.0, 0.22, 8}, {4.16, 0.12, 11},
                                   {5.43, 0.06, 16}};
const std::vector<Partial> GLASS = {{1, 1.0, 4}, {2.0, 0.3, 7}, {3.0, 0.1, 12}, {5.0, 0.05, 20}};
const std::vector<Partial> SOFT = {{1, 1.0, 1.4}, {2.0, 0.18, 2.5}, {3.0, 0.07, 4}};

double note_hz(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

void ensure(Wave& w, double seconds)
{
    const std::size_t n = (std::size_t)(seconds * RATE) + 1;
    if (w.size() < n)
        w.resize(n, 0.0);
}

// A struck tone starting at `at` seconds, lasting `len` seconds (the last 30% is a smooth
// release to silence), with an optional glide from `hz` to `hz_end` and gentle vibrato.
void strike(Wave& w, double at, double len, double hz, double amp,
            const std::vector<Partial>& partials, double hz_end = 0, double vibrato = 0)
{
    ensure(w, at + len);
    const double attack = 0.004;
    const int start = (int)(at * RATE), count = (int)(len * RATE);
    std::vector<double> phase(partials.size(), 0.0);
    for (int i = 0; i < count; ++i) {
        const double t = (double)i / RATE;
        double f = hz_end > 0 ? hz * std::pow(hz_end / hz, t / len) : hz;
        f *= 1.0 + vibrato * std::sin(2 * PI * 5.5 * t) * std::min(1.0, t / 0.2);
        double env = t < attack ? 0.5 - 0.5 * std::cos(PI * t / attack) : 1.0;
        const double rel = (double)(count - i) / (0.3 * count);
        if (rel < 1)
            env *= 0.5 - 0.5 * std::cos(PI * rel);
        double s = 0;
        for (std::size_t p = 0; p < partials.size(); ++p) {
            const double pf = f * partials[p].ratio;
            if (pf >= RATE * 0.45)
                continue;
            phase[p] += 2 * PI * pf / RATE;
            s += partials[p].amp * std::exp(-partials[p].decay * t) * std::sin(phase[p]);
        }
        w[start + i] += amp * env * s;
    }
}

// A soft breath of band-limited noise (the swish of turning gems); own generator so the
// bytes never depend on the C library's rand. Four one-pole low-passes, minus a slower
// pair, leave a gentle band with no hiss above it.
void swish(Wave& w, double at, double len, double amp, double brightness)
{
    ensure(w, at + len);
    std::uint32_t seed = 0x2545F491u;
    double lp[4] = {0, 0, 0, 0}, slow[2] = {0, 0};
    const int start = (int)(at * RATE), count = (int)(len * RATE);
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        double x = ((seed >> 8) / 8388608.0) - 1.0;
        for (double& stage : lp) {
            stage += brightness * (x - stage);
            x = stage;
        }
        slow[0] += 0.1 * brightness * (x - slow[0]);
        slow[1] += 0.1 * brightness * (slow[0] - slow[1]);
        const double band = x - slow[1];
        const double t = (double)i / count;
        const double env = std::sin(PI * t) * std::sin(PI * t) * (1 - 0.5 * t);
        w[start + i] += amp * env * band;
    }
}

// Peak to `peak` of full scale, then a raised-cosine fade at both ends, so the first and
// last samples are exactly zero whatever the voices did.
void finish(Wave& w, double peak)
{
    double top = 0;
    for (double s : w)
        top = std::max(top, std::fabs(s));
    const int fade = (int)(EDGE_FADE * RATE);
    for (std::size_t i = 0; i < w.size(); ++i) {
        double g = top > 0 ? peak / top : 0;
        const std::size_t from_end = w.size() - 1 - i;
        if (i < (std::size_t)fade)
            g *= 0.5 - 0.5 * std::cos(PI * i / fade);
        if (from_end < (std::size_t)fade)
            g *= 0.5 - 0.5 * std::cos(PI * from_end / fade);
        w[i] *= g;
    }
}

// Allegro 4.4 reads WAV but has no writer for it (save_sample finds the built-in "wav"
// type first, and that one cannot save), so this is the plain PCM form its load_wav reads:
// 16-bit or 8-bit, mono or stereo, as the SAMPLE holds.
int save_wav(const char* filename, SAMPLE* spl)
{
    PACKFILE* f = pack_fopen(filename, F_WRITE);
    if (!f)
        return -1;
    const int channels = spl->stereo ? 2 : 1, bytes = spl->bits / 8;
    const long data_size = (long)spl->len * channels * bytes;
    pack_fputs("RIFF", f);
    pack_iputl(36 + data_size, f);
    pack_fputs("WAVEfmt ", f);
    pack_iputl(16, f);
    pack_iputw(1, f);   // PCM
    pack_iputw(channels, f);
    pack_iputl(spl->freq, f);
    pack_iputl(spl->freq * channels * bytes, f);
    pack_iputw(channels * bytes, f);
    pack_iputw(spl->bits, f);
    pack_fputs("data", f);
    pack_iputl(data_size, f);
    const long values = (long)spl->len * channels;
    for (long i = 0; i < values; ++i) {
        if (bytes == 2)   // WAV is signed; Allegro keeps 16-bit data unsigned
            pack_iputw(static_cast<unsigned short*>(spl->data)[i] ^ 0x8000, f);
        else
            pack_putc(static_cast<unsigned char*>(spl->data)[i], f);
    }
    const int failed = pack_ferror(f);
    pack_fclose(f);
    return failed ? -1 : 0;
}

void save(const std::string& path, Wave w, double peak)
{
    finish(w, peak);
    SAMPLE* spl = create_sample(16, 0, RATE, (int)w.size());
    if (!spl) {
        std::fprintf(stderr, "assettool: cannot create sample for %s\n", path.c_str());
        std::exit(1);
    }
    // Allegro keeps 16-bit samples unsigned, centred on 0x8000.
    auto* data = static_cast<unsigned short*>(spl->data);
    for (std::size_t i = 0; i < w.size(); ++i) {
        const long v = std::lround(std::clamp(w[i], -1.0, 1.0) * 32767.0);
        data[i] = (unsigned short)(v + 0x8000);
    }
    if (save_wav(path.c_str(), spl) != 0) {
        std::fprintf(stderr, "assettool: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    destroy_sample(spl);
}

// Heard on every turn of the board: short, soft and low so hundreds of them never tire.
Wave rotate_sound()
{
    Wave w;
    swish(w, 0.0, 0.16, 1.6, 0.25);
    strike(w, 0.0, 0.10, note_hz(72), 0.35, MARIMBA, note_hz(79));
    return w;
}

// A chime that climbs the major pentatonic with the cascade: each further link of the
// combination starts higher and adds one more quick grace note before the main tone.
Wave match_sound(int combo)
{
    constexpr int PENTA[] = {0, 2, 4, 7, 9, 12, 14, 16, 19, 21};
    const int base = 72;   // C5
    Wave w;
    const int top = combo + 2;   // index of the main tone
    double at = 0;
    for (int k = top - combo; k < top; ++k) {
        strike(w, at, 0.22, note_hz(base + PENTA[k]), 0.45, GLASS);
        at += 0.045;
    }
    strike(w, at, 0.6, note_hz(base + PENTA[top]), 0.8, BELL);
    strike(w, at, 0.6, note_hz(base + PENTA[top] + 12), 0.18, GLASS);
    return w;
}

// Countdown "ready", heard once a second three times: one clear struck note on the
// dominant, so the major chord of "go" resolves it.
Wave ready_sound()
{
    Wave w;
    strike(w, 0.0, 0.45, note_hz(79), 0.7, MARIMBA);
    strike(w, 0.0, 0.45, note_hz(79), 0.35, GLASS);
    strike(w, 0.0, 0.45, note_hz(67), 0.3, SOFT);
    return w;
}

// Countdown "go": a bright major chord struck almost together.
Wave go_sound()
{
    Wave w;
    const int chord[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i)
        strike(w, i * 0.012, 0.7, note_hz(chord[i]), 0.5, BELL);
    strike(w, 0.0, 0.7, note_hz(60), 0.5, SOFT);
    swish(w, 0.0, 0.25, 1.5, 0.3);
    return w;
}

// Level won: a rising arpeggio into a held, shimmering major chord.
Wave win_sound()
{
    Wave w;
    const int arp[] = {72, 76, 79, 84, 88};
    for (int i = 0; i < 5; ++i)
        strike(w, i * 0.09, 0.5, note_hz(arp[i]), 0.5, BELL);
    const int chord[] = {60, 67, 76, 79, 84};
    for (int i = 0; i < 5; ++i)
        strike(w, 0.45, 1.3, note_hz(chord[i]), 0.35, SOFT, 0, 0.004);
    return w;
}

// Level lost: a slow falling minor line with a sinking glide on its last note.
Wave loss_sound()
{
    Wave w;
    strike(w, 0.00, 0.45, note_hz(67), 0.6, SOFT);
    strike(w, 0.28, 0.45, note_hz(63), 0.6, SOFT);
    strike(w, 0.56, 0.95, note_hz(60), 0.7, SOFT, note_hz(59), 0.006);
    strike(w, 0.56, 0.95, note_hz(48), 0.4, SOFT);
    return w;
}

// Menu "play": a quick upward sweep of glassy notes that lands on a bell.
Wave start_sound()
{
    Wave w;
    const int run[] = {67, 69, 72, 74, 76, 79, 81};
    for (int i = 0; i < 7; ++i)
        strike(w, i * 0.035, 0.25, note_hz(run[i]), 0.4, GLASS);
    strike(w, 0.25, 0.7, note_hz(84), 0.7, BELL);
    strike(w, 0.25, 0.7, note_hz(72), 0.3, SOFT);
    swish(w, 0.0, 0.3, 1.2, 0.25);
    return w;
}

}  // namespace

void gen_sounds(const std::string& out)
{
    const std::string dir = out + "/snd/";
    mkdir(dir.c_str(), 0755);
    save(dir + "rotate.wav", rotate_sound(), 0.45);
    for (int combo = 1; combo <= 5; ++combo) {
        char name[32];
        std::snprintf(name, sizeof name, "match%d.wav", combo);
        save(dir + name, match_sound(combo), 0.7);
    }
    save(dir + "ready.wav", ready_sound(), 0.7);
    save(dir + "go.wav", go_sound(), 0.75);
    save(dir + "win.wav", win_sound(), 0.8);
    save(dir + "loss.wav", loss_sound(), 0.7);
    save(dir + "start.wav", start_sound(), 0.75);
}
