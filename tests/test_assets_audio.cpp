// The generated sound effects and music, read back the way the game reads them:
// effects with Allegro's load_sample, tunes with DUMB. Checks what a player would hear
// as faults: clicks, silence, clipping, chimes that do not climb with the cascade, a tune
// that loops after a few seconds or only has one voice, tunes that sound alike.
#include <allegro.h>
#include <aldumb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "testgl.h"
#include "testkit.h"

namespace {

// Loads the game's sound effects and music modules from the run folder and turns each into numbers
// the tests can judge. An effect becomes a vector of values in -1..1 that is measured for length,
// peak, steps and pitch. A tune is taken along two paths: DUMB renders it so loudness and clipping
// can be measured per second, and a small parser reads the same file's bytes for channels, notes,
// envelopes and names. Both test suites must run start_libraries first, because loading goes
// through Allegro and through DUMB's file hooks.
constexpr double FULL_SCALE = 32768.0;
constexpr int RATE = 44100;

// Returns void because the ASSERT macros leave a function with a bare return. If Allegro fails to
// start, the DUMB file hooks are not registered; without them DUMB cannot open a module by file
// name.
void start_libraries()
{
    ASSERT_NO_FATAL_FAILURE(TEST_start_allegro_headless());
    dumb_register_stdfiles();
}

// ---------------------------------------------------------------- sound effects

const char* const SOUNDS[] = {"rotate", "match1", "match2", "match3", "match4", "match5",
                              "ready",  "go",     "win",    "loss",   "start"};

// Samples as signed values in -1..1 (Allegro keeps 16-bit data unsigned).
std::vector<double> sample_values(const SAMPLE* s)
{
    std::vector<double> v;
    // Allegro's len counts frames, so a stereo sample holds twice as many values, interleaved left
    // and right.
    const long n = (long)s->len * (s->stereo ? 2 : 1);
    for (long i = 0; i < n; ++i) {
        // Silence is the middle of the unsigned range, so 0x8000 gives 0, 0 gives -1 and 0xFFFF
        // gives 32767/32768, just short of 1. The 8-bit case works the same way around 0x80.
        if (s->bits == 16)
            v.push_back((static_cast<const unsigned short*>(s->data)[i] - 0x8000) / FULL_SCALE);
        else
            v.push_back((static_cast<const unsigned char*>(s->data)[i] - 0x80) / 128.0);
    }
    return v;
}

struct Effect {
    std::string name;
    int freq = 0, bits = 0, stereo = 0;
    std::vector<double> v;
};

// A file that cannot be loaded gives an Effect with an empty v and freq 0, not an error. Callers
// must therefore assert on v before they index it or divide by freq.
Effect load_effect(const std::string& name)
{
    Effect e;
    e.name = name;
    SAMPLE* s = load_sample(("./snd/" + name + ".wav").c_str());
    if (!s)
        return e;
    e.freq = s->freq;
    e.bits = s->bits;
    e.stereo = s->stereo;
    // The values are copied out before the sample is destroyed, so the Effect owns its data and
    // nothing has to be freed by the caller.
    e.v = sample_values(s);
    destroy_sample(s);
    return e;
}

class AssetSounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_libraries(); }
};

TEST_F(AssetSounds, EveryEffectLoadsAsAShortAudibleUnclippedSample)
{
    for (const char* name : SOUNDS) {
        SCOPED_TRACE(name);
        const Effect e = load_effect(name);
        ASSERT_FALSE(e.v.empty()) << "load_sample failed";
        EXPECT_TRUE(e.freq == 22050 || e.freq == 44100) << e.freq;
        EXPECT_EQ(e.stereo, 0);
        const double seconds = (double)e.v.size() / e.freq;
        EXPECT_GE(seconds, 0.05);
        EXPECT_LE(seconds, 2.5) << "effects are short";
        double peak = 0;
        long clipped = 0;
        for (double x : e.v) {
            peak = std::max(peak, std::fabs(x));
            // The comparison adds 0 or 1. The limit is the highest value a 16-bit sample can
            // reach, so a single value at either end of the range fails the test.
            clipped += std::fabs(x) >= 32767.0 / FULL_SCALE;
        }
        EXPECT_GE(peak, 0.2) << "too quiet to hear over the music";
        EXPECT_EQ(clipped, 0);
    }
}

TEST_F(AssetSounds, EveryEffectStartsAndEndsAtSilenceSoItCannotClick)
{
    for (const char* name : SOUNDS) {
        SCOPED_TRACE(name);
        const Effect e = load_effect(name);
        // Eight values are the least that let the four at the start and the four at the end be
        // checked without overlapping or running out of bounds.
        ASSERT_GE(e.v.size(), 8u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_LE(std::fabs(e.v[i]), 0.01) << "sample " << i;
            EXPECT_LE(std::fabs(e.v[e.v.size() - 1 - i]), 0.01) << "sample " << i << " from the end";
        }
        // No sudden step anywhere either: neighbouring samples never jump by half the range.
        double jump = 0;
        for (std::size_t i = 1; i < e.v.size(); ++i)
            jump = std::max(jump, std::fabs(e.v[i] - e.v[i - 1]));
        EXPECT_LT(jump, 0.5);
    }
}

// Pitch estimate over the held tail of a chime: rising zero crossings per second of the
// second half, where only the main tone still sounds.
double tail_pitch(const Effect& e)
{
    long ups = 0;
    // The window runs from 50% to 90% of the sample, which leaves out the attack and the final
    // fade. With 44100 values at 44100 Hz it spans 17640 values, or 0.4 s, so 352 rising crossings
    // give 880 Hz, and one crossing more or less shifts the result by 2.5 Hz.
    const std::size_t from = e.v.size() / 2, to = e.v.size() * 9 / 10;
    for (std::size_t i = from + 1; i < to; ++i)
        ups += e.v[i - 1] < 0 && e.v[i] >= 0;
    return ups * (double)e.freq / (double)(to - from);
}

TEST_F(AssetSounds, MatchChimesClimbWithTheCombination)
{
    double previous = 0;
    for (int combo = 1; combo <= 5; ++combo) {
        SCOPED_TRACE(combo);
        const Effect e = load_effect("match" + std::to_string(combo));
        ASSERT_FALSE(e.v.empty());
        const double hz = tail_pitch(e);
        // A semitone is a factor of about 1.059, so a step of one semitone passes while a repeated
        // pitch does not. After 440 Hz the next chime must exceed 457.6 Hz. For the first chime
        // previous is 0, and the 200 Hz floor below is the real test.
        EXPECT_GT(hz, previous * 1.04) << "match" << combo << " is not higher than match" << combo - 1;
        EXPECT_GT(hz, 200.0);
        EXPECT_LT(hz, 4000.0);
        previous = hz;
    }
}

// ---------------------------------------------------------------- music

const int TRACKS[] = {99, 1, 2, 3, 4, 5, 6};

std::string track_path(int n)
{
    char path[32];
    std::snprintf(path, sizeof path, "./bgm/%02d.xm", n);
    return path;
}

// Just enough of the XM layout to read what the composer wrote: tempo, channels, the
// notes of every pattern and each instrument's name and envelope.
struct XmNote {
    // 0 means the cell has no such entry. Notes 1 to 96 are pitches, and 97 is a key-off.
    int note = 0, instrument = 0;
};
struct XmIns {
    std::string name;
    int envelope_points = 0, envelope_flags = 0;
    long sample_bytes = 0;
};
struct XmFile {
    int channels = 0, tempo = 0, bpm = 0;
    std::vector<int> orders;
    std::vector<std::vector<XmNote>> patterns;   // rows x channels
    std::vector<XmIns> instruments;
};

unsigned u16(const std::string& b, std::size_t o)
{
    // Little-endian: the bytes 14 01 (hex) give 0x0114, or 276. The casts matter because plain
    // char may be signed, and a byte such as 0x83 would then spread its sign bit over the high
    // byte.
    return (unsigned char)b[o] | (unsigned char)b[o + 1] << 8;
}
unsigned long u32(const std::string& b, std::size_t o)
{
    return u16(b, o) | (unsigned long)u16(b, o + 2) << 16;
}

// Appends to xm without clearing it, so pass a fresh XmFile when the contents matter. On false, xm
// keeps whatever was read up to that point.
bool parse_xm(const std::string& b, XmFile& xm)
{
    // 336 bytes are the fixed fields up to offset 80 plus the 256-byte order table.
    if (b.size() < 336 || b.compare(0, 17, "Extended Module: ") != 0)
        return false;
    const unsigned song_length = u16(b, 64), patterns = u16(b, 70), instruments = u16(b, 72);
    xm.channels = (int)u16(b, 68);
    xm.tempo = (int)u16(b, 76);
    xm.bpm = (int)u16(b, 78);
    for (unsigned i = 0; i < song_length; ++i)
        xm.orders.push_back((unsigned char)b[80 + i]);
    // The stored header size counts from offset 60, so the usual 276 puts the first pattern at
    // 336.
    std::size_t o = 60 + u32(b, 60);
    for (unsigned p = 0; p < patterns; ++p) {
        if (o + 9 > b.size())
            return false;
        const unsigned rows = u16(b, o + 5), size = u16(b, o + 7);
        // The row count and packed size must be read first, because this moves o past the pattern
        // header to the cell data.
        o += u32(b, o);
        std::vector<XmNote> cells;
        const std::size_t end = o + size;
        while (o < end && o < b.size()) {
            const unsigned char flags = b[o++];
            unsigned char f[5] = {};
            // A byte with the top bit set is a mask saying which of the five fields follow.
            // Without that bit it is already the note and all five fields are present, so o steps
            // back to read it again.
            const unsigned mask = (flags & 0x80) ? flags : 0x1F;
            if (!(flags & 0x80))
                --o;
            for (int k = 0; k < 5; ++k)
                if (mask & (1u << k))
                    f[k] = b[o++];
            // Volume, effect and effect parameter are read only to move o along; just note and
            // instrument are kept.
            cells.push_back({f[0], f[1]});
        }
        // Rows times channels must match exactly. Later code relies on this when it finds a cell's
        // row and channel from its index.
        if (cells.size() != rows * (std::size_t)xm.channels)
            return false;
        xm.patterns.push_back(cells);
    }
    for (unsigned i = 0; i < instruments; ++i) {
        if (o + 29 > b.size())
            return false;
        XmIns ins;
        const std::size_t start = o;
        // Going through c_str() cuts the 22-byte field at its first zero byte, so padding does not
        // become part of the name.
        ins.name = b.substr(o + 4, 22).c_str();
        const unsigned samples = u16(b, o + 27);
        // The envelope fields belong to the part of the header that exists only when the
        // instrument has samples. Otherwise the counts stay 0.
        if (samples > 0) {
            ins.envelope_points = (unsigned char)b[o + 225];
            ins.envelope_flags = (unsigned char)b[o + 233];
        }
        o = start + u32(b, start);
        // All 40-byte sample headers of an instrument come before its sample data, so the lengths
        // are collected first and the data skipped afterwards.
        std::vector<unsigned long> lengths;
        for (unsigned s = 0; s < samples; ++s, o += 40)
            lengths.push_back(u32(b, o));
        for (unsigned long len : lengths) {
            ins.sample_bytes += (long)len;
            o += len;
        }
        xm.instruments.push_back(ins);
    }
    // Ending exactly on the last byte shows that the sizes added up; leftover bytes count as a
    // failure too.
    return o == b.size();
}

// The checks here are non-fatal, so after a missing or malformed file the caller still gets an
// XmFile, perhaps empty or partly filled.
XmFile read_track(int n)
{
    XmFile xm;
    bool exists = false;
    const std::string bytes = TEST_read_file(track_path(n), &exists);
    EXPECT_TRUE(exists) << track_path(n);
    EXPECT_TRUE(parse_xm(bytes, xm)) << track_path(n) << " is not a well-formed XM file";
    return xm;
}

struct Rendered {
    std::vector<double> rms_per_second;
    long clipped = 0;
};

// Renders `seconds` of a track with DUMB from order `order`; `solo` >= 0 mutes every
// channel but that one.
Rendered render(DUH* duh, int order, int seconds, int solo, int channels)
{
    Rendered out;
    // The 2 asks for stereo output. If no renderer can be made, the result has no seconds in it,
    // which the callers see as a wrong size or as silence.
    DUH_SIGRENDERER* sr = dumb_it_start_at_order(duh, 2, order);
    if (!sr)
        return out;
    DUMB_IT_SIGRENDERER* it = duh_get_it_sigrenderer(sr);
    if (solo >= 0)
        for (int c = 0; c < channels; ++c)
            dumb_it_sr_set_channel_muted(it, c, c != solo);
    std::vector<short> buf(RATE * 2);
    for (int s = 0; s < seconds; ++s) {
        // One call renders one second: RATE frames, each advancing 65536 / RATE of DUMB's time
        // units, of which 65536 make a second. n is the number of frames delivered, so n * 2
        // shorts are valid in buf.
        const long n = duh_render(sr, 16, 0, 1.0f, 65536.0f / RATE, RATE, buf.data());
        double sum = 0;
        for (long i = 0; i < n * 2; ++i) {
            sum += (double)buf[i] * buf[i];
            out.clipped += buf[i] >= 32767 || buf[i] <= -32768;
        }
        // A second in which nothing was rendered counts as silence, which also avoids dividing by
        // zero.
        out.rms_per_second.push_back(n > 0 ? std::sqrt(sum / (2.0 * n)) / FULL_SCALE : 0.0);
    }
    // The renderer plays from the DUH's data, so it has to end before the caller unloads the DUH.
    duh_end_sigrenderer(sr);
    return out;
}

class AssetMusic : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_libraries(); }
};

TEST_F(AssetMusic, EveryTrackLoadsWithDumbAndPlaysAtLeastAMinuteBeforeItLoops)
{
    for (int n : TRACKS) {
        SCOPED_TRACE(track_path(n));
        DUH* duh = dumb_load_xm_quick(track_path(n).c_str());
        ASSERT_NE(duh, nullptr);
        // The quick loader skips the pass that works out the playing time, so this must run before
        // duh_get_length is asked for it.
        dumb_it_do_initial_runthrough(duh);
        const double seconds = duh_get_length(duh) / 65536.0;
        EXPECT_GE(seconds, 60.0);
        EXPECT_LE(seconds, 600.0);
        unload_duh(duh);
    }
}

TEST_F(AssetMusic, RenderedMusicIsNeverSilentAndNeverClips)
{
    for (int n : TRACKS) {
        SCOPED_TRACE(track_path(n));
        DUH* duh = dumb_load_xm_quick(track_path(n).c_str());
        ASSERT_NE(duh, nullptr);
        // A solo of -1 mutes nothing, so the channel count is not used and can be 0.
        const Rendered r = render(duh, 0, 45, -1, 0);
        ASSERT_EQ(r.rms_per_second.size(), 45u);
        for (std::size_t s = 0; s < r.rms_per_second.size(); ++s)
            EXPECT_GT(r.rms_per_second[s], 0.02) << "second " << s << " is (nearly) silent";
        EXPECT_EQ(r.clipped, 0) << "samples at full scale";
        unload_duh(duh);
    }
}

TEST_F(AssetMusic, AtLeastThreeChannelsSoundAfterTheIntro)
{
    for (int n : TRACKS) {
        SCOPED_TRACE(track_path(n));
        const XmFile xm = read_track(n);
        ASSERT_GE(xm.channels, 3);
        DUH* duh = dumb_load_xm_quick(track_path(n).c_str());
        ASSERT_NE(duh, nullptr);
        int sounding = 0;
        for (int c = 0; c < xm.channels; ++c) {
            // Starts at order 1 to leave out the first entry of the order list. The 12 seconds
            // must match the divisor below, which turns the sum into a mean loudness.
            const Rendered r = render(duh, 1, 12, c, xm.channels);
            double sum = 0;
            for (double x : r.rms_per_second)
                sum += x;
            sounding += sum / 12 > 0.005;
        }
        EXPECT_GE(sounding, 3);
        unload_duh(duh);
    }
}

TEST_F(AssetMusic, SustainedInstrumentsHaveVolumeEnvelopesThatRelease)
{
    for (int n : TRACKS) {
        SCOPED_TRACE(track_path(n));
        const XmFile xm = read_track(n);
        ASSERT_FALSE(xm.instruments.empty());
        // An instrument that gets a key-off needs an enabled envelope, or the note is cut dead.
        std::set<int> released;
        for (const auto& pat : xm.patterns)
            for (std::size_t i = 0; i < pat.size(); ++i)
                if (pat[i].note == 97) {
                    // Cells lie row after row, so stepping back by the channel count climbs one
                    // row in the same channel. With 4 channels, a key-off at index 9 looks at 5
                    // and then 1. The search ends at the top of the pattern, and the loop
                    // condition keeps the unsigned index from wrapping below zero.
                    for (std::size_t j = i; j >= (std::size_t)xm.channels; j -= xm.channels)
                        if (pat[j - xm.channels].instrument) {
                            released.insert(pat[j - xm.channels].instrument);
                            break;
                        }
                }
        for (std::size_t i = 0; i < xm.instruments.size(); ++i) {
            SCOPED_TRACE(xm.instruments[i].name);
            EXPECT_GT(xm.instruments[i].sample_bytes, 0) << "no waveform";
            // Cells number instruments from 1, so index 0 in the list is instrument 1.
            if (released.count((int)i + 1)) {
                EXPECT_GE(xm.instruments[i].envelope_points, 2);
                // Bit 0 of the flags switches the volume envelope on; points alone have no effect
                // without it.
                EXPECT_TRUE(xm.instruments[i].envelope_flags & 1) << "envelope off";
            }
        }
    }
}

// The key a tune is in, as its composer shapes it: every tune opens on its tonic chord,
// so the lowest note of the first row is the tonic; with the set of pitch classes used by
// pitched instruments (those that play more than one note) it tells key and mode apart.
struct Key {
    int tonic = -1;
    std::set<int> pitch_classes;
    // Gives std::set an order in which two keys are equal only when tonic and pitch classes both
    // match. C major and A minor share their pitch classes but differ in tonic.
    bool operator<(const Key& o) const
    {
        return tonic != o.tonic ? tonic < o.tonic : pitch_classes < o.pitch_classes;
    }
};

Key key_of(const XmFile& xm)
{
    Key key;
    // An instrument number is one byte, so 256 sets cover each possible value, including 0 for
    // cells that name no instrument.
    std::vector<std::set<int>> notes_of(256);
    for (const auto& pat : xm.patterns)
        for (const XmNote& c : pat)
            if (c.note >= 1 && c.note <= 96)
                notes_of[c.instrument].insert(c.note);
    // The first row is that of the pattern played first, which need not be pattern 0. at() throws
    // if a failed parse left no orders or patterns.
    const auto& first = xm.patterns.at(xm.orders.at(0));
    int lowest = 1000;
    for (int ch = 0; ch < xm.channels; ++ch) {
        const XmNote& c = first[ch];
        // An instrument heard on a single note, such as a drum, says nothing about the key and
        // must not set the tonic.
        if (c.note >= 1 && c.note <= 96 && notes_of[c.instrument].size() > 1)
            lowest = std::min(lowest, c.note);
    }
    if (lowest < 1000)
        key.tonic = (lowest - 1) % 12;
    for (const auto& notes : notes_of)
        if (notes.size() > 1)
            for (int note : notes)
                key.pitch_classes.insert((note - 1) % 12);
    return key;
}

TEST_F(AssetMusic, EveryTuneHasItsOwnKeyTempoAndInstrumentSet)
{
    std::set<Key> keys;
    std::set<int> tempos;
    std::set<std::vector<std::string>> instrument_sets;
    for (int n : TRACKS) {
        SCOPED_TRACE(track_path(n));
        const XmFile xm = read_track(n);
        const Key key = key_of(xm);
        EXPECT_GE(key.tonic, 0) << "the first row sounds no pitched note";
        EXPECT_GE(key.pitch_classes.size(), 7u) << "a tune needs a full scale";
        // insert reports false in second when an equal entry is already there, so each tune is
        // compared with all the earlier ones.
        EXPECT_TRUE(keys.insert(key).second) << "same key as an earlier tune";
        EXPECT_TRUE(tempos.insert(xm.bpm).second) << "same tempo as an earlier tune: " << xm.bpm;
        std::vector<std::string> names;
        for (const XmIns& ins : xm.instruments)
            names.push_back(ins.name);
        EXPECT_TRUE(instrument_sets.insert(names).second) << "same instruments as an earlier tune";
    }
}

TEST_F(AssetMusic, ModuleParserReadsAKnownTinyModule)
{
    // Guards the checks above: a broken reader would let every tune pass as "different".
    std::string b = "Extended Module: tiny";
    b.resize(37, '\0');
    b += '\x1a';
    b.resize(58, '\0');
    // Writes the low byte first, matching what u16 and u32 read back.
    auto put16 = [&](unsigned v) { b += (char)(v & 0xFF); b += (char)(v >> 8); };
    auto put32 = [&](unsigned long v) { put16(v & 0xFFFF); put16(v >> 16); };
    put16(0x0104);
    // 20 bytes of fields from offset 60 to 79 plus 256 orders make 276.
    put32(276);
    // In order: song length 1, a value the parser ignores, 2 channels, 1 pattern, 0 instruments,
    // another ignored value, tempo 6 and 131 bpm.
    for (unsigned v : {1u, 0u, 2u, 1u, 0u, 1u, 6u, 131u})
        put16(v);
    b += std::string(256, '\0');
    // A 9-byte pattern header announcing 1 row and 4 bytes of packed cells.
    put32(9);
    b += '\0';
    put16(1);
    put16(4);
    b += "\x83\x31\x01\x80";   // note C-4 with instrument 1, then an empty cell
    XmFile xm;
    ASSERT_TRUE(parse_xm(b, xm));
    EXPECT_EQ(xm.channels, 2);
    EXPECT_EQ(xm.bpm, 131);
    ASSERT_EQ(xm.patterns.size(), 1u);
    EXPECT_EQ(xm.patterns[0][0].note, 49);
    EXPECT_EQ(xm.patterns[0][0].instrument, 1);
    EXPECT_EQ(xm.patterns[0][1].note, 0);
    // Without the last byte only one cell is read where 1 row x 2 channels needs two. Reusing xm
    // is harmless here because only the return value is checked.
    EXPECT_FALSE(parse_xm(b.substr(0, b.size() - 1), xm)) << "a truncated pattern must not parse";
}

}  // namespace
