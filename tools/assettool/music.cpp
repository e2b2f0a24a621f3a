// Background music: seven tracker modules composed by rule from hand-chosen material.
// Each song fixes a key, a mode, a tempo, an instrument set, chord progressions for its
// sections and a form; the composer then writes, per four-bar section, a melody built
// from a two-bar motif and its answer, a bass line, a voice-led three-part pad, a
// counter part (echo, arpeggio or thirds) and a drum groove with fills. Sections that
// come back bring back their melody, so each tune has a tune a player can recognise.
#include <sys/stat.h>
#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "gen.h"
#include "xm_instruments.h"
#include "xm_writer.h"

namespace {

constexpr int ROWS = 64;   // one section: four bars of four beats of four rows
constexpr int BAR = 16;
constexpr int CHANNELS = 10;
enum { CH_LEAD, CH_COUNTER, CH_BASS, CH_PAD1, CH_PAD2, CH_PAD3, CH_KICK, CH_SNARE, CH_HAT, CH_PERC };

enum Counter { COUNTER_ECHO, COUNTER_ARP8, COUNTER_ARP16, COUNTER_THIRDS };
enum BassStyle { BASS_PULSE, BASS_DRIVE, BASS_WALK, BASS_SYNC };
enum DrumStyle { DRUMS_BOSSA, DRUMS_ROCK, DRUMS_FOUR, DRUMS_SHUFFLE, DRUMS_HALF };

constexpr std::array<int, 7> MAJOR = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> MINOR = {0, 2, 3, 5, 7, 8, 10};
constexpr std::array<int, 7> DORIAN = {0, 2, 3, 5, 7, 9, 10};
constexpr std::array<int, 7> MIXOLYDIAN = {0, 2, 4, 5, 7, 9, 10};

constexpr int RAISED = 10;   // chord code: 4 + RAISED is the major dominant of a minor key

struct Song {
    int number;
    const char* title;
    int key;   // MIDI note of the tonic in the melody's octave
    std::array<int, 7> scale;
    int bpm;
    bool swing;
    XmVoice lead, counter_voice, bass_voice, pad_voice, snare_voice;
    Counter counter;
    BassStyle bass;
    DrumStyle drums;
    std::array<int, 4> prog_a, prog_b, prog_c;
    const char* form;   // I intro, A verse, B chorus, C bridge; the loop restarts after I
    int rhythm_a, rhythm_b;
    uint32_t seed;
    bool lush = false;   // the pad plays third, fifth and seventh over the bass's root
};

const Song SONGS[] = {
    {99, "Starlit Hall", 65, MAJOR, 92, false, VOICE_FLUTE, VOICE_EPIANO, VOICE_BASS_SINE,
     VOICE_CHOIR, VOICE_RIM, COUNTER_ARP8, BASS_PULSE, DRUMS_BOSSA, {0, 5, 3, 4}, {3, 4, 2, 5},
     {1, 4, 0, 5}, "IABABCAB", 4, 1, 0x51A7, true},
    {1, "Garden Path", 62, MAJOR, 118, false, VOICE_SQUARE, VOICE_SQUARE, VOICE_BASS_SYNTH,
     VOICE_STRINGS, VOICE_SNARE, COUNTER_ECHO, BASS_DRIVE, DRUMS_ROCK, {0, 4, 5, 3}, {3, 0, 4, 5},
     {5, 3, 0, 4}, "IAABABCAB", 0, 5, 0x6A2D},
    {2, "Crystal Caves", 69, MINOR, 126, false, VOICE_EPIANO, VOICE_HARP, VOICE_BASS_PLUCK,
     VOICE_CHOIR, VOICE_CLAP, COUNTER_ARP16, BASS_SYNC, DRUMS_FOUR, {0, 5, 2, 6}, {3, 6, 2, 5},
     {5, 6, 4 + RAISED, 4 + RAISED}, "IAABABCCAB", 2, 1, 0x0C4E},
    {3, "Clockwork Tea", 70, MAJOR, 108, true, VOICE_ORGAN, VOICE_MARIMBA, VOICE_BASS_SINE,
     VOICE_STRINGS, VOICE_SNARE, COUNTER_THIRDS, BASS_WALK, DRUMS_SHUFFLE, {0, 5, 1, 4}, {3, 4, 2, 5},
     {1, 4, 0, 0}, "IABABCAB", 3, 0, 0x7EA3, true},
    {4, "Tower Run", 64, MINOR, 144, false, VOICE_SAW, VOICE_SQUARE, VOICE_BASS_SYNTH,
     VOICE_STRINGS, VOICE_CLAP, COUNTER_ARP16, BASS_DRIVE, DRUMS_ROCK, {0, 5, 3, 4 + RAISED},
     {0, 6, 5, 4 + RAISED}, {3, 0, 5, 4 + RAISED}, "IAABABCCABB", 2, 5, 0x70E2},
    {5, "Sunny Isles", 67, MIXOLYDIAN, 104, false, VOICE_MARIMBA, VOICE_FLUTE, VOICE_BASS_PLUCK,
     VOICE_ORGAN, VOICE_RIM, COUNTER_THIRDS, BASS_SYNC, DRUMS_BOSSA, {0, 6, 3, 0}, {3, 0, 6, 4},
     {5, 3, 6, 0}, "IABABCAB", 5, 3, 0x15E5},
    {6, "Moonlit Maze", 60, DORIAN, 98, false, VOICE_HARP, VOICE_HARP, VOICE_BASS_SINE,
     VOICE_CHOIR, VOICE_SNARE, COUNTER_ECHO, BASS_PULSE, DRUMS_HALF, {0, 3, 0, 3}, {6, 3, 4, 0},
     {2, 3, 6, 4}, "IAABABCAB", 1, 4, 0x3A2E, true},
};

// Instruments of every module, in this order (1-based XM instrument numbers).
enum { INS_LEAD = 1, INS_COUNTER, INS_BASS, INS_PAD, INS_KICK, INS_SNARE, INS_HAT, INS_OPEN_HAT,
       INS_PERC, INS_CRASH };

// Where each channel sits in the stereo field (XM effect 8xx on every note, since a new
// note takes its sample's centre panning): the pad spread wide, hats and counter apart.
constexpr std::array<int, CHANNELS> PANNING = {0x80, 0x58, 0x80, 0x40, 0x80, 0xC0, 0x80, 0x74, 0xA8, 0x60};

struct Rng {
    uint32_t s;
    uint32_t next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    int below(int n) { return (int)(next() % (uint32_t)n); }
};

struct Note {
    int row, length, step;
};

// Two-bar motif rhythms: (first row, length) pairs within 32 rows.
const std::vector<std::vector<std::array<int, 2>>> MOTIFS = {
    {{0, 4}, {4, 4}, {8, 6}, {14, 2}, {16, 4}, {20, 4}, {24, 8}},
    {{0, 6}, {6, 2}, {8, 4}, {12, 4}, {16, 6}, {22, 2}, {24, 8}},
    {{0, 3}, {3, 3}, {6, 4}, {10, 2}, {12, 4}, {16, 3}, {19, 3}, {22, 2}, {24, 8}},
    {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 4}, {12, 4}, {16, 2}, {18, 2}, {20, 4}, {24, 8}},
    {{0, 8}, {8, 4}, {12, 4}, {16, 12}, {28, 4}},
    {{2, 2}, {4, 2}, {6, 2}, {8, 8}, {18, 2}, {20, 2}, {22, 2}, {24, 8}},
};
// The answering last bar: a few approach notes and a long landing.
const std::vector<std::vector<std::array<int, 2>>> CADENCES = {
    {{0, 12}},
    {{0, 4}, {4, 4}, {8, 8}},
    {{0, 2}, {2, 2}, {4, 12}},
    {{0, 6}, {6, 2}, {8, 8}},
};

struct Composer {
    const Song& song;
    XmPattern* pat = nullptr;
    std::array<int, 3> pad_voicing{};
    std::array<double, 16> gain{};   // per instrument number: evens out loud and quiet voices
    int sections_written = 0;

    explicit Composer(const Song& s) : song(s) {}

    int degree_of(int chord) const { return chord % RAISED; }

    // MIDI pitch of scale step `step` (0 = tonic in the melody octave) over `chord`;
    // the seventh degree is raised under a raised dominant (harmonic minor).
    int pitch(int step, int chord) const
    {
        const int octave = step >= 0 ? step / 7 : -((-step + 6) / 7);
        const int degree = step - 7 * octave;
        int p = song.key + 12 * octave + song.scale[degree];
        if (chord >= RAISED && degree == 6)
            ++p;
        return p;
    }

    bool chord_tone(int step, int chord) const
    {
        const int d = ((step % 7) + 7) % 7, r = degree_of(chord);
        return d == r || d == (r + 2) % 7 || d == (r + 4) % 7;
    }

    int nearest_chord_tone(int step, int chord, int direction) const
    {
        for (int dist = 0; dist <= 4; ++dist) {
            const int a = step + (direction >= 0 ? dist : -dist);
            const int b = step - (direction >= 0 ? dist : -dist);
            if (chord_tone(a, chord)) return a;
            if (chord_tone(b, chord)) return b;
        }
        return step;
    }

    XmCell& cell(int row, int channel) { return pat->cells[row * CHANNELS + channel]; }

    void put(int row, int channel, int midi, int instrument, int volume)
    {
        if (row < 0 || row >= ROWS) return;
        XmCell& c = cell(row, channel);
        while (midi - 11 > 96) midi -= 12;
        while (midi - 11 < 1) midi += 12;
        c.note = (uint8_t)(midi - 11);   // XM C-4 is 49, MIDI middle C 60
        c.instr = (uint8_t)instrument;
        set_volume(c, instrument, volume);
        pan(c, channel);
    }

    void set_volume(XmCell& c, int instrument, int volume)
    {
        const int v = (int)(volume * gain[instrument] + 0.5);
        c.volume = (uint8_t)(0x10 + std::min(64, std::max(0, v)));
    }

    void pan(XmCell& c, int channel)
    {
        if (c.effect == 0 && PANNING[channel] != 0x80) {
            c.effect = 0x08;
            c.param = (uint8_t)PANNING[channel];
        }
    }

    void key_off(int row, int channel)
    {
        if (row >= 0 && row < ROWS && cell(row, channel).note == 0)
            cell(row, channel).note = XM_KEY_OFF;
    }

    // Bars one and two: the motif. Strong beats and long notes take chord tones, the rest
    // move by step; the line turns at its middle, now and then on a whim, and at its range.
    void motif(std::vector<Note>& notes, const std::array<int, 4>& chords, int rhythm, int center,
               Rng& rng) const
    {
        const auto& rows = MOTIFS[rhythm];
        int prev = nearest_chord_tone(center, chords[0], 1);
        int dir = rng.below(2) ? 1 : -1;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = rows[i][0], len = rows[i][1];
            int step = prev;
            if (i > 0 && (row % 8 == 0 || len >= 6))
                step = nearest_chord_tone(prev + dir * (1 + rng.below(2)), chords[row / BAR], dir);
            else if (i > 0)
                step = prev + dir * (rng.below(4) == 0 ? 2 : 1);
            if (step > center + 6 || step < center - 5) {
                dir = -dir;
                step = prev + dir;
            }
            if (i == rows.size() / 2 || rng.below(4) == 0)
                dir = -dir;
            notes.push_back({row, len, step});
            prev = step;
        }
    }

    // Bar three answers bar one, moved with the harmony.
    void answer(std::vector<Note>& notes, const std::array<int, 4>& chords) const
    {
        int shift = degree_of(chords[2]) - degree_of(chords[0]);
        if (shift > 3) shift -= 7;
        if (shift < -3) shift += 7;
        const std::size_t first_bar = notes.size();
        for (std::size_t i = 0; i < first_bar && notes[i].row < BAR; ++i) {
            int step = notes[i].step + shift;
            if (notes[i].row % 8 == 0)
                step = nearest_chord_tone(step, chords[2], 1);
            notes.push_back({notes[i].row + 2 * BAR, std::min(notes[i].length, BAR - notes[i].row), step});
        }
    }

    // Bar four lands on a chord tone, the root when it is near, approached by step.
    void cadence(std::vector<Note>& notes, const std::array<int, 4>& chords, int kind, int center) const
    {
        const int prev = notes.back().step;
        const auto& rows = CADENCES[kind % CADENCES.size()];
        int target = nearest_chord_tone(prev, chords[3], -1);
        const int root = center - ((center - degree_of(chords[3])) % 7 + 7) % 7;
        for (int r : {root, root + 7})
            if (std::abs(r - prev) <= 3) target = r;
        const int n = (int)rows.size();
        const int from = prev > target ? 1 : -1;
        for (int k = 0; k < n; ++k)
            notes.push_back({3 * BAR + rows[k][0], rows[k][1], target + from * (n - 1 - k)});
    }

    // The melody of one section; `center` is the scale step it circles around.
    std::vector<Note> melody(const std::array<int, 4>& chords, int rhythm, int center, Rng& rng) const
    {
        std::vector<Note> notes;
        motif(notes, chords, rhythm, center, rng);
        answer(notes, chords);
        cadence(notes, chords, rhythm + rng.below(2), center);
        return notes;
    }

    // The same melody when its section comes round again: the long note that closes the
    // motif steps on halfway toward what follows, and the last bar ends another way.
    std::vector<Note> vary(const std::vector<Note>& tune, const std::array<int, 4>& chords, int rhythm,
                           int center, Rng& rng) const
    {
        std::vector<Note> notes;
        for (std::size_t i = 0; i < tune.size() && tune[i].row < 3 * BAR; ++i) {
            const Note& n = tune[i];
            if (n.length >= 8 && n.row < 2 * BAR && i + 1 < tune.size()) {
                const int towards = tune[i + 1].step > n.step ? 1 : -1;
                const int half = n.length / 2;
                notes.push_back({n.row, half, n.step});
                notes.push_back({n.row + half, n.length - half, n.step + towards});
            } else {
                notes.push_back(n);
            }
        }
        cadence(notes, chords, rhythm + 2 + rng.below(2), center);
        return notes;
    }

    void write_melody(const std::vector<Note>& notes, const std::array<int, 4>& chords, int channel,
                      int instrument, int volume, int delay, int step_shift)
    {
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const Note& n = notes[i];
            const int row = n.row + delay;
            if (row >= ROWS) continue;
            const int accent = n.row % 8 == 0 ? 4 : 0;
            put(row, channel, pitch(n.step + step_shift, chords[n.row / BAR]), instrument, volume + accent);
            const int end = n.row + n.length;
            const bool gap = i + 1 == notes.size() || notes[i + 1].row > end;
            if (gap)
                key_off(end + delay, channel);
        }
    }

    std::array<int, 3> chord_pitches(int chord) const
    {
        const int r = degree_of(chord);
        return {pitch(r, chord), pitch(r + 2, chord), pitch(r + 4, chord)};
    }

    std::array<int, 3> pad_tones(int chord) const
    {
        if (!song.lush)
            return chord_pitches(chord);
        const int r = degree_of(chord);
        return {pitch(r + 2, chord), pitch(r + 4, chord), pitch(r + 6, chord)};
    }

    // Each chord tone in the pad's middle range, arranged to move as little as possible.
    void voice_lead(int chord)
    {
        const auto tones = pad_tones(chord);
        static constexpr int PERMS[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        int best = 1 << 30;
        std::array<int, 3> chosen = pad_voicing;
        for (const auto& perm : PERMS) {
            std::array<int, 3> v{};
            int cost = 0;
            for (int k = 0; k < 3; ++k) {
                int p = tones[perm[k]];
                while (p < 53) p += 12;
                while (p > 64 + 4 * k) p -= 12;
                while (std::abs(p + 12 - pad_voicing[k]) < std::abs(p - pad_voicing[k]) && p + 12 <= 76) p += 12;
                while (std::abs(p - 12 - pad_voicing[k]) < std::abs(p - pad_voicing[k]) && p - 12 >= 50) p -= 12;
                v[k] = p;
                cost += std::abs(p - pad_voicing[k]);
            }
            if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) cost += 100;
            if (cost < best) {
                best = cost;
                chosen = v;
            }
        }
        pad_voicing = chosen;
    }

    void write_pad(const std::array<int, 4>& chords, int volume)
    {
        for (int bar = 0; bar < 4; ++bar) {
            const auto before = pad_voicing;
            voice_lead(chords[bar]);
            for (int k = 0; k < 3; ++k)
                if (bar == 0 || pad_voicing[k] != before[k])
                    put(bar * BAR, CH_PAD1 + k, pad_voicing[k], INS_PAD, volume);
        }
    }

    int bass_root(int chord) const
    {
        int p = pitch(degree_of(chord), chord);
        while (p > 47) p -= 12;
        while (p < 36) p += 12;
        return p;
    }

    // The last two eighths of a section climb by step into the next section's root.
    void approach_bass(int next_chord)
    {
        const int target = bass_root(next_chord), degree = degree_of(next_chord);
        int below = target;
        for (int k = 0; k < 2; ++k) {
            int p = pitch(degree - 1 - k, next_chord);
            while (p >= below) p -= 12;
            while (p + 12 < below) p += 12;
            put(ROWS - 2 - 2 * k, CH_BASS, p, INS_BASS, 40);
            below = p;
        }
    }

    void write_bass(const std::array<int, 4>& chords, bool light)
    {
        for (int bar = 0; bar < 4; ++bar) {
            const int chord = chords[bar], root = bass_root(chord), base = bar * BAR;
            const int next_root = bass_root(chords[(bar + 1) % 4]);
            const int third = bass_root(chord) + (chord_pitches(chord)[1] - chord_pitches(chord)[0] + 12) % 12;
            if (light) {
                put(base, CH_BASS, root, INS_BASS, 44);
                key_off(base + 12, CH_BASS);
                continue;
            }
            switch (song.bass) {
            case BASS_PULSE:
                put(base, CH_BASS, root, INS_BASS, 50);
                put(base + 6, CH_BASS, root, INS_BASS, 36);
                put(base + 8, CH_BASS, root + 7, INS_BASS, 44);
                key_off(base + 14, CH_BASS);
                break;
            case BASS_DRIVE:
                for (int r = 0; r < BAR; r += 2)
                    put(base + r, CH_BASS, root + (r == 6 || r == 14 ? 12 : 0), INS_BASS, r % 4 ? 38 : 48);
                break;
            case BASS_WALK: {
                const int walk[3] = {root, third, root + 7};
                for (int beat = 0; beat < 3; ++beat)
                    put(base + 4 * beat, CH_BASS, walk[beat], INS_BASS, beat ? 40 : 50);
                const int approach = next_root > root ? next_root - 1 : next_root + 1;
                put(base + 12, CH_BASS, next_root == root ? root + 9 : approach, INS_BASS, 40);
                break;
            }
            case BASS_SYNC:
                put(base, CH_BASS, root, INS_BASS, 50);
                put(base + 3, CH_BASS, root, INS_BASS, 36);
                put(base + 6, CH_BASS, root + 7, INS_BASS, 42);
                put(base + 10, CH_BASS, root + 12, INS_BASS, 38);
                put(base + 12, CH_BASS, root + 7, INS_BASS, 40);
                key_off(base + 15, CH_BASS);
                break;
            }
        }
    }

    void write_arpeggio(const std::array<int, 4>& chords, int step_rows, int volume)
    {
        static constexpr int ORDER[8] = {0, 1, 2, 3, 4, 3, 2, 1};
        for (int row = 0; row < ROWS; row += step_rows) {
            const auto tones = chord_pitches(chords[row / BAR]);
            const int i = ORDER[(row / step_rows) % 8];
            int p = tones[i % 3] + 12 * (i / 3);
            while (p < 64) p += 12;
            while (p > 84) p -= 12;
            put(row, CH_COUNTER, p, INS_COUNTER, volume + (row % 4 == 0 ? 6 : 0));
        }
    }

    void drum(int row, int channel, int instrument, int volume)
    {
        if (row < 0 || row >= ROWS) return;
        XmCell& c = cell(row, channel);
        c.note = 49;   // C-4: percussion plays as recorded
        c.instr = (uint8_t)instrument;
        set_volume(c, instrument, volume);
        pan(c, channel);
    }

    void write_drums(char section, int occurrence)
    {
        const bool intro = section == 'I';
        for (int bar = 0; bar < 4; ++bar) {
            const int base = bar * BAR;
            const bool fill = bar == 3 && !intro;
            for (int r = 0; r < BAR; ++r) {
                const int row = base + r;
                if (intro) {
                    if (r % 4 == 2) drum(row, CH_HAT, INS_HAT, 22);
                    if (bar >= 2 && r == 0) drum(row, CH_KICK, INS_KICK, 40);
                    if (bar == 3 && r >= 12) drum(row, CH_SNARE, INS_SNARE, 16 + 6 * (r - 12));
                    continue;
                }
                const bool bridge = section == 'C';
                groove(row, r, bar, bridge, fill && r >= 12);
                if (fill && r >= 12)
                    fill_step(row, r, sections_written % 3);
            }
        }
        // A crash marks every new section; the second verse and chorus hit it harder.
        if (!intro)
            drum(0, CH_PERC, INS_CRASH, section == 'C' ? 28 : occurrence > 0 ? 42 : 36);
    }

    // Three fills in turn, so the end of every section is marked without the same roll
    // each time: a crescendo roll, a broken figure with the kick, and a sparse pickup.
    void fill_step(int row, int r, int kind)
    {
        switch (kind) {
        case 0:
            drum(row, CH_SNARE, INS_SNARE, 28 + 8 * (r - 12));
            break;
        case 1:
            if (r != 13) drum(row, CH_SNARE, INS_SNARE, 34 + 6 * (r - 12));
            else drum(row, CH_KICK, INS_KICK, 44);
            break;
        default:
            if (r == 12 || r == 14) drum(row, CH_SNARE, INS_SNARE, r == 12 ? 36 : 46);
            if (r == 14) drum(row, CH_HAT, INS_OPEN_HAT, 30);
            break;
        }
    }

    void groove(int row, int r, int bar, bool bridge, bool in_fill)
    {
        const int snare_ins = INS_SNARE;
        switch (bridge ? DRUMS_HALF : song.drums) {
        case DRUMS_BOSSA:
            if (r == 0 || r == 8) drum(row, CH_KICK, INS_KICK, 48);
            if (r == 6 || r == 14) drum(row, CH_KICK, INS_KICK, 30);
            if (!in_fill && ((bar % 2 == 0 && (r == 0 || r == 6 || r == 12)) ||
                             (bar % 2 == 1 && (r == 4 || r == 8))))
                drum(row, CH_SNARE, snare_ins, 40);
            if (r % 2 == 0) drum(row, CH_HAT, INS_PERC, r % 4 == 0 ? 30 : 20);
            break;
        case DRUMS_ROCK:
            if (r == 0 || r == 8 || (r == 10 && bar % 2 == 1)) drum(row, CH_KICK, INS_KICK, 54);
            if (!in_fill && (r == 4 || r == 12)) drum(row, CH_SNARE, snare_ins, 46);
            if (r % 2 == 0) drum(row, CH_HAT, r == 14 && bar % 2 == 1 ? INS_OPEN_HAT : INS_HAT, r % 4 == 0 ? 30 : 22);
            break;
        case DRUMS_FOUR:
            if (r % 4 == 0) drum(row, CH_KICK, INS_KICK, 54);
            if (!in_fill && (r == 4 || r == 12)) drum(row, CH_SNARE, snare_ins, 44);
            if (r % 4 == 2) drum(row, CH_HAT, INS_OPEN_HAT, 22);
            else drum(row, CH_HAT, INS_HAT, r % 4 == 0 ? 16 : 12);
            break;
        case DRUMS_SHUFFLE:
            if (r == 0 || r == 8 || r == 11) drum(row, CH_KICK, INS_KICK, r == 11 ? 36 : 50);
            if (!in_fill && (r == 4 || r == 12)) drum(row, CH_SNARE, snare_ins, 44);
            if (r % 2 == 0) drum(row, CH_HAT, INS_HAT, r % 4 == 0 ? 30 : 20);
            break;
        case DRUMS_HALF:
            if (r == 0 || r == 10) drum(row, CH_KICK, INS_KICK, 50);
            if (!in_fill && r == 8) drum(row, CH_SNARE, snare_ins, 46);
            if (r % 2 == 0) drum(row, CH_HAT, INS_HAT, r % 4 == 0 ? 26 : 16);
            if (r % 4 == 2) drum(row, CH_PERC, INS_PERC, 18);
            break;
        }
    }

    // Gentle shuffle: each pair of rows on a beat's first eighth lasts 7 ticks, the
    // second pair 5, so eighths swing about 58:42 while a beat keeps its length.
    void write_swing()
    {
        for (int row = 0; row < ROWS; row += 2) {
            XmCell& c = cell(row, CH_KICK);
            c.effect = 0x0F;
            c.param = (row % 4 == 0) ? 7 : 5;
        }
    }
};

// Loudness as heard, not as sampled: full organ and sawtooth basses carry far, a decaying
// pluck or mallet needs more to sit beside them.
double voice_gain(XmVoice v)
{
    switch (v) {
    case VOICE_ORGAN: return 0.6;
    case VOICE_BASS_SINE: return 0.8;
    case VOICE_BASS_SYNTH: return 0.75;
    case VOICE_BASS_PLUCK: return 1.1;
    case VOICE_SQUARE: return 0.9;
    case VOICE_EPIANO: return 0.8;
    case VOICE_HARP: case VOICE_MARIMBA: return 1.25;
    case VOICE_CHOIR: return 1.1;
    case VOICE_SNARE: case VOICE_CLAP: case VOICE_RIM: return 1.15;
    default: return 1.0;
    }
}

const std::array<int, 4>& progression(const Song& s, char section)
{
    return section == 'B' ? s.prog_b : section == 'C' ? s.prog_c : s.prog_a;
}

// A song's melodies: verse and chorus each with a variant for their returns, and the bridge.
struct Tunes {
    std::vector<Note> a, a2, b, b2, c;
};

XmPattern compose_section(Composer& c, char section, int occurrence, char next_section, const Tunes& tunes)
{
    const Song& s = c.song;
    XmPattern pat;
    pat.rows = ROWS;
    pat.cells.assign(ROWS * CHANNELS, XmCell{});
    c.pat = &pat;
    const auto& chords = progression(s, section);
    const bool again = occurrence % 2 == 1;
    const std::vector<Note>& tune = section == 'B'   ? (again ? tunes.b2 : tunes.b)
                                    : section == 'C' ? tunes.c
                                                     : (again ? tunes.a2 : tunes.a);
    const bool intro = section == 'I';

    c.write_pad(chords, intro ? 30 : 24);
    c.write_bass(chords, intro);
    if (!intro && s.bass != BASS_WALK)
        c.approach_bass(progression(s, next_section)[0]);
    c.write_drums(section, occurrence);
    if (s.swing)
        c.write_swing();
    if (!intro)
        c.write_melody(tune, chords, CH_LEAD, INS_LEAD, section == 'C' ? 40 : 46, 0, 0);

    const bool counter_on = intro || section != 'A' || occurrence > 0;
    switch (s.counter) {
    case COUNTER_ECHO:
        if (!intro)
            c.write_melody(tune, chords, CH_COUNTER, INS_COUNTER, 18, 3, 0);
        else
            c.write_arpeggio(chords, 4, 20);
        break;
    case COUNTER_ARP8:
        if (counter_on) c.write_arpeggio(chords, 2, 20);
        break;
    case COUNTER_ARP16:
        if (counter_on) c.write_arpeggio(chords, 1, 16);
        break;
    case COUNTER_THIRDS:
        if (intro)
            c.write_arpeggio(chords, 2, 22);
        else if (counter_on)
            c.write_melody(tune, chords, CH_COUNTER, INS_COUNTER, 24, 0, -2);
        break;
    }
    c.pat = nullptr;
    ++c.sections_written;
    return pat;
}

XmModule compose(const Song& s)
{
    XmModule mod;
    mod.name = s.title;
    mod.channels = CHANNELS;
    mod.tempo = s.swing ? 7 : 6;
    mod.bpm = s.bpm;
    const XmVoice voices[] = {s.lead, s.counter_voice, s.bass_voice, s.pad_voice, VOICE_KICK,
                              s.snare_voice, VOICE_HAT, VOICE_OPEN_HAT,
                              VOICE_SHAKER, VOICE_CRASH};
    for (XmVoice v : voices)
        mod.instruments.push_back(xm_make_instrument(v));

    Rng rng{s.seed};
    Composer c(s);
    for (std::size_t i = 0; i < std::size(voices); ++i)
        c.gain[i + 1] = voice_gain(voices[i]);
    c.pad_voicing = {57, 62, 67};
    // Every tune sings around the D above middle C, whatever its key; the chorus sits
    // higher and the bridge lower.
    int center = 0;
    while (c.pitch(center + 1, 0) <= 74)
        ++center;
    while (c.pitch(center, 0) > 74)
        --center;
    Tunes tunes;
    tunes.a = c.melody(s.prog_a, s.rhythm_a, center, rng);
    tunes.b = c.melody(s.prog_b, s.rhythm_b, center + 2, rng);
    tunes.c = c.melody(s.prog_c, 4, center - 1, rng);
    tunes.a2 = c.vary(tunes.a, s.prog_a, s.rhythm_a, center, rng);
    tunes.b2 = c.vary(tunes.b, s.prog_b, s.rhythm_b, center + 2, rng);

    // The intro plays once; the loop goes back to the first verse.
    mod.restart = s.form[0] == 'I' ? 1 : 0;
    int seen[128] = {};
    for (const char* p = s.form; *p; ++p) {
        const char section = *p, next = p[1] ? p[1] : s.form[mod.restart];
        mod.orders.push_back((int)mod.patterns.size());
        mod.patterns.push_back(
            compose_section(c, section, seen[(int)section]++, next, tunes));
    }
    return mod;
}

}  // namespace

void gen_music(const std::string& out)
{
    const std::string dir = out + "/bgm/";
    mkdir(dir.c_str(), 0755);
    for (const Song& s : SONGS) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.xm", s.number);
        if (!xm_write(compose(s), dir + name)) {
            std::fprintf(stderr, "assettool: cannot write %s%s\n", dir.c_str(), name);
            std::exit(1);
        }
    }
}
