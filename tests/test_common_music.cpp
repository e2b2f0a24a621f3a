// Background music: track switching and the fade, observed at the DUMB player calls so the
// results are the same with or without a sound card; and the modules refused before DUMB
// sees them. The modules are real (tiny) ones, read by the real DUMB from memory.
// WRAP: dumbfile_open_memory al_start_duh al_stop_duh al_poll_duh al_duh_set_volume
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common.h"
#include "common_audio.h"
#include "testgl.h"
#include "testkit.h"

namespace {
struct PlayerLog {
    std::vector<std::string> loads;   // the module names DUMB was handed
    int starts = 0, stops = 0, polls = 0;
    std::vector<float> volumes;
    float start_volume = 0;
};
PlayerLog plog;
// A distinct non-null player; the game never looks inside it.
char fake_player;
constexpr std::size_t XM_NAME_AT = 17, XM_NAME_LEN = 20;
} // namespace

extern "C" decltype(dumbfile_open_memory) __real_dumbfile_open_memory, __wrap_dumbfile_open_memory;
extern "C" DUMBFILE* __wrap_dumbfile_open_memory(const char* data, long size)
{
    if (size >= static_cast<long>(XM_NAME_AT + XM_NAME_LEN))
        plog.loads.push_back(std::string(data + XM_NAME_AT, XM_NAME_LEN).c_str());
    return __real_dumbfile_open_memory(data, size);
}
extern "C" decltype(al_start_duh) __wrap_al_start_duh;
extern "C" AL_DUH_PLAYER* __wrap_al_start_duh(DUH*, int, long, float volume, long, int)
{
    ++plog.starts;
    plog.start_volume = volume;
    return reinterpret_cast<AL_DUH_PLAYER*>(&fake_player);
}
extern "C" decltype(al_stop_duh) __wrap_al_stop_duh;
extern "C" void __wrap_al_stop_duh(AL_DUH_PLAYER* p)
{
    if (p != nullptr)
        ++plog.stops;
}
extern "C" decltype(al_poll_duh) __wrap_al_poll_duh;
extern "C" int __wrap_al_poll_duh(AL_DUH_PLAYER*) { ++plog.polls; return 0; }
extern "C" decltype(al_duh_set_volume) __wrap_al_duh_set_volume;
extern "C" void __wrap_al_duh_set_volume(AL_DUH_PLAYER*, float v) { plog.volumes.push_back(v); }

namespace {

void put(std::string* s, std::size_t at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        (*s)[at + i] = static_cast<char>((v >> (8 * i)) & 255);
}

// Where the fields a test spoils lie in tiny_xm's module.
constexpr std::size_t XM_HEADER_SIZE = 60, XM_TEMPO = 76, XM_BPM = 78, XM_VERSION = 58;
constexpr std::size_t XM_PATTERN = 336, XM_INSTRUMENT = XM_PATTERN + 9 + 2;
constexpr std::size_t XM_SAMPLE_HEADER = XM_INSTRUMENT + 263;

// The smallest whole module: two channels, one pattern of one empty row, one instrument with
// one 16-byte sample. `name` is its module name (the path, so the log reads like one).
std::string tiny_xm(const std::string& name)
{
    std::string b(XM_SAMPLE_HEADER + 40 + 16, '\0');
    b.replace(0, 17, "Extended Module: ");
    b.replace(XM_NAME_AT, name.size(), name);
    b[37] = '\x1a';
    put(&b, XM_VERSION, 0x0104, 2);
    put(&b, XM_HEADER_SIZE, 276, 4);
    put(&b, 64, 1, 2);     // song length
    put(&b, 68, 2, 2);     // channels
    put(&b, 70, 1, 2);     // patterns
    put(&b, 72, 1, 2);     // instruments
    put(&b, 74, 1, 2);     // linear frequencies
    put(&b, XM_TEMPO, 6, 2);
    put(&b, XM_BPM, 125, 2);
    put(&b, XM_PATTERN, 9, 4);
    put(&b, XM_PATTERN + 5, 1, 2);   // one row
    put(&b, XM_PATTERN + 7, 2, 2);   // of two empty packed cells
    b[XM_PATTERN + 9] = b[XM_PATTERN + 10] = '\x80';
    put(&b, XM_INSTRUMENT, 263, 4);
    put(&b, XM_INSTRUMENT + 27, 1, 2);    // one sample
    put(&b, XM_INSTRUMENT + 29, 40, 4);   // of a 40-byte header
    put(&b, XM_SAMPLE_HEADER, 16, 4);     // and 16 bytes
    b[XM_SAMPLE_HEADER + 12] = 64;
    b[XM_SAMPLE_HEADER + 15] = '\x80';
    return b;
}

std::string track(int n)
{
    char path[32];
    std::snprintf(path, sizeof path, "./bgm/%02d.xm", n);
    return path;
}

// Runs in a scratch folder holding whole modules ./bgm/01.xm and ./bgm/02.xm; track 3 is
// missing. Tests that need other files write them as tracks 10 and up.
class CommonMusic : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static TestDir dir;
        std::filesystem::create_directories(dir.path + "/bgm");
        TEST_write_file(dir.path + "/bgm/01.xm", tiny_xm(track(1)));
        TEST_write_file(dir.path + "/bgm/02.xm", tiny_xm(track(2)));
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        TESTGL_setup();
    }
    void SetUp() override
    {
        // Silence and forget the track, so every test starts from the game's start state.
        COMMON_set_bgm(3);
        common_curr_bgm = 0;
        common_should_fade_bgm = 0;
        common_bgm_fade_done = 0;
        plog = PlayerLog();
    }
    static void flip(int n)
    {
        for (int i = 0; i < n; ++i)
            COMMON_flip_buffer();
    }
};

} // namespace

TEST_F(CommonMusic, FadeEndsOnTheHundredAndTwelfthStep)
{
    COMMON_set_bgm(1);
    ASSERT_EQ(plog.starts, 1);
    EXPECT_FLOAT_EQ(plog.start_volume, 0.96f);
    EXPECT_EQ(plog.loads, std::vector<std::string>{"./bgm/01.xm"});
    COMMON_fade_bgm();
    flip(111);
    EXPECT_EQ(common_bgm_fade_done, 0);
    EXPECT_GE(common_duhvol, 0.01f);
    flip(1);
    EXPECT_NE(common_bgm_fade_done, 0);
    EXPECT_LT(common_duhvol, 0.01f);
    EXPECT_EQ(plog.volumes.size(), 112u);
    EXPECT_EQ(plog.polls, 112);

    // The fade goes on shrinking, and a new track starts fresh.
    flip(3);
    EXPECT_LT(plog.volumes.back(), plog.volumes[111]);
    COMMON_set_bgm(2);
    EXPECT_FLOAT_EQ(common_duhvol, 0.96f);
    EXPECT_EQ(common_bgm_fade_done, 0);
    EXPECT_EQ(common_should_fade_bgm, 0);
    EXPECT_EQ(COMMON_get_bgm(), 2);
}

TEST_F(CommonMusic, SameTrackIsNotRestartedAndTheFadeGoesOn)
{
    COMMON_set_bgm(1);
    COMMON_fade_bgm();
    flip(10);
    const float vol = common_duhvol;
    COMMON_set_bgm(1);
    EXPECT_EQ(plog.starts, 1);
    EXPECT_EQ(plog.stops, 0);
    EXPECT_FLOAT_EQ(common_duhvol, vol);
    EXPECT_NE(common_should_fade_bgm, 0);
    flip(102);
    EXPECT_NE(common_bgm_fade_done, 0);
}

TEST_F(CommonMusic, MissingTrackSilencesAndKeepsItsNumber)
{
    COMMON_set_bgm(1);
    const std::string err = TEST_capture_stderr([] { COMMON_set_bgm(3); });
    EXPECT_EQ(err, "") << "a missing track is not reported";
    EXPECT_EQ(plog.stops, 1);
    EXPECT_EQ(common_duhplyr, nullptr);
    EXPECT_EQ(COMMON_get_bgm(), 3);
    flip(5);
    EXPECT_EQ(plog.polls, 0) << "nothing is streamed without a player";
}

TEST_F(CommonMusic, FadeWithoutAPlayerIsDoneAtOnce)
{
    COMMON_set_bgm(3);
    ASSERT_EQ(common_duhplyr, nullptr);
    common_bgm_fade_done = 0;
    COMMON_fade_bgm();
    EXPECT_NE(common_bgm_fade_done, 0);
}

TEST_F(CommonMusic, UnreadableModulesAreReportedAndPlayNothing)
{
    struct Case {
        const char* what;
        std::string bytes;   // empty: a folder or FIFO is made there instead
        bool dumb_sees_it;   // refused by DUMB itself, not before
    };
    const std::string whole = tiny_xm("spoilt");
    auto with = [&](std::size_t at, std::uint32_t v, int bytes) {
        std::string b = whole;
        put(&b, at, v, bytes);
        return b;
    };
    const std::vector<Case> cases = {
        {"tempo 0", with(XM_TEMPO, 0, 2), false},
        {"BPM 0", with(XM_BPM, 0, 2), false},
        {"tempo 0 and BPM 0", with(XM_TEMPO, 0, 4), false},
        {"BPM 256, which DUMB keeps as 0", with(XM_BPM, 256, 2), false},
        {"tempo 32000 and BPM 1536 (found by fuzzing)", with(XM_TEMPO, 32000 | (1536u << 16), 4), false},
        {"a header size past the end", with(XM_HEADER_SIZE, 0x10000, 4), false},
        {"cut in the pattern", whole.substr(0, XM_PATTERN + 10), false},
        {"a pattern header past the end", whole.substr(0, XM_PATTERN + 4), false},
        {"an instrument header size past the end", with(XM_INSTRUMENT, 100000, 4), false},
        {"a sample length past the end", with(XM_SAMPLE_HEADER, 1000000, 4), false},
        {"cut in the sample data", whole.substr(0, whole.size() - 1), false},
        {"the header alone", whole.substr(0, XM_PATTERN), false},
        {"an empty file", "", false},
        {"a folder", "", false},
        {"a FIFO", "", false},
        {"a version DUMB refuses", with(XM_VERSION, 0x0103, 2), true},
        {"an ID text DUMB refuses", "Extended Mudule: " + whole.substr(17), true},
    };
    int n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = track(n);
        if (std::string(c.what) == "a folder")
            std::filesystem::create_directory(path);
        else if (std::string(c.what) == "a FIFO")
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);   // a plain open would wait forever
        else
            TEST_write_file(path, c.bytes);
        COMMON_set_bgm(1);
        ASSERT_NE(common_duhplyr, nullptr);
        plog = PlayerLog();
        const std::string err = TEST_capture_stderr([&] { COMMON_set_bgm(n); });
        EXPECT_EQ(err, "\n\033[31msrc/common, common_load_music(), line 417\033[0m: unreadable music: " + path);
        EXPECT_EQ(plog.loads.size(), c.dumb_sees_it ? 1u : 0u);
        // As a missing track: the music stops, the number stays, a fade ends at once.
        EXPECT_EQ(common_duhplyr, nullptr);
        EXPECT_EQ(plog.stops, 1);
        EXPECT_EQ(plog.starts, 0);
        EXPECT_EQ(COMMON_get_bgm(), n);
        COMMON_fade_bgm();
        EXPECT_NE(common_bgm_fade_done, 0);
        ++n;
    }
}

TEST_F(CommonMusic, WholeModulePassesTheCheckAndLoadsInDumb)
{
    const std::string whole = tiny_xm("whole");
    TEST_write_file(track(4), whole);
    const std::string err = TEST_capture_stderr([] { COMMON_set_bgm(4); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(plog.loads, std::vector<std::string>{"whole"});
    EXPECT_NE(common_duh, nullptr);
    EXPECT_EQ(plog.starts, 1);
    // Bytes after the module are no size pointing past the end.
    TEST_write_file(track(5), whole + "trailing bytes");
    COMMON_set_bgm(5);
    EXPECT_EQ(plog.starts, 2);
}
