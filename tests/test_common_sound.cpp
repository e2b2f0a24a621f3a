// Sound effect loading: whole WAVs load as they say; missing, cut, empty, 0 Hz, format-less
// and non-file ones are reported under the caller's header and play as the silent sample.
#include <gtest/gtest.h>

#include <allegro.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common_audio.h"
#include "testgl.h"
#include "testkit.h"

namespace {

// Lowest byte first, as RIFF stores numbers: 22050 is 0x5622 and is written as 22 56 00 00.
void put32(std::string* s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s->push_back(static_cast<char>((v >> (8 * i)) & 255));
}

void put16(std::string* s, unsigned v)
{
    s->push_back(static_cast<char>(v & 255));
    s->push_back(static_cast<char>((v >> 8) & 255));
}

// The claimed size is separate from the body, so a header can promise more bytes than follow. The
// id must have at least four characters, as exactly four are copied.
std::string chunk(const char* id, const std::string& body, std::uint32_t claimed)
{
    std::string s(id, 4);
    put32(&s, claimed);
    return s + body;
}

std::string chunk(const char* id, const std::string& body)
{
    return chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

// Gives 16 bytes. For 16-bit mono at 22050 Hz the byte rate is 44100 and the frame size 2. The bit
// depth comes last, so cutting the body to 12 bytes loses it along with the frame size.
std::string fmt_body(unsigned format, unsigned channels, std::uint32_t rate, unsigned bits)
{
    std::string s;
    put16(&s, format);
    put16(&s, channels);
    put32(&s, rate);
    put32(&s, rate * channels * bits / 8);
    put16(&s, channels * bits / 8);
    put16(&s, bits);
    return s;
}

// The RIFF size leaves out its own 8-byte header but counts the four letters of WAVE, hence the 4.
std::string riff(const std::string& chunks)
{
    std::string s = "RIFF";
    put32(&s, static_cast<std::uint32_t>(4 + chunks.size()));
    return s + "WAVE" + chunks;
}

// 100 frames of 16-bit mono at 22,050 Hz, or as given.
std::string wav(unsigned channels = 1, std::uint32_t rate = 22050, unsigned bits = 16, std::size_t frames = 100)
{
    // The headers take 44 bytes, so the default file is 244 bytes long. Cut to 40, it ends right
    // after the data chunk's id, before its size.
    return riff(chunk("fmt ", fmt_body(1, channels, rate, bits)) +
                chunk("data", std::string(frames * channels * bits / 8, '\x10')));
}

// len counts frames, not bytes: 30 frames of 8-bit stereo are 60 bytes but load as 30. The four
// numbers are read only when whole is true.
struct SoundCase {
    const char* what;
    const char* name;
    std::string bytes;
    bool whole;
    int len, freq, bits, stereo;   // what a whole one loads as
};

// Allegro is started once for the suite, while each test gets its own folder.
class CommonSound : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(TEST_start_allegro_headless()); }
    TestDir dir;
};

} // namespace

TEST_F(CommonSound, BadWavsAreReportedAndPlayAsSilence)
{
    const std::string whole = wav();
    const std::string fmt = chunk("fmt ", fmt_body(1, 1, 22050, 16));
    // In list.wav, 8 data bytes at 2 bytes a frame make 4 frames. The half-frame file has a single
    // byte, so it holds no complete frame.
    const std::vector<SoundCase> cases = {
        {"16-bit mono", "mono16.wav", whole, true, 100, 22050, 16, 0},
        {"8-bit stereo at 44,100 Hz", "stereo8.wav", wav(2, 44100, 8, 30), true, 30, 44100, 8, 1},
        {"a chunk before the format", "list.wav",
         riff(chunk("LIST", "INFOxxxx") + fmt + chunk("data", std::string(8, '\x01'))), true, 4, 22050, 16, 0},
        {"cut to 40 bytes", "cut.wav", whole.substr(0, 40), false, 0, 0, 0, 0},
        {"cut in the data", "cut-data.wav", whole.substr(0, whole.size() - 10), false, 0, 0, 0, 0},
        {"0 Hz", "zero-hz.wav", wav(1, 0), false, 0, 0, 0, 0},
        {"no format chunk", "no-fmt.wav", riff(chunk("data", std::string(200, '\x10'))), false, 0, 0, 0, 0},
        {"a data chunk after a short format chunk", "short-fmt.wav",
         riff(chunk("fmt ", fmt_body(1, 1, 22050, 16).substr(0, 12)) + chunk("data", std::string(8, '\x01'))),
         false, 0, 0, 0, 0},
        {"no samples", "empty-data.wav", wav(1, 22050, 16, 0), false, 0, 0, 0, 0},
        {"half a frame", "half-frame.wav", riff(fmt + chunk("data", "x")), false, 0, 0, 0, 0},
        {"data claiming 4 GB", "huge.wav", riff(fmt + chunk("data", std::string(64, '\x01'), 0xFFFFFFF0u)),
         false, 0, 0, 0, 0},
        {"0 channels", "no-channels.wav", wav(0), false, 0, 0, 0, 0},
        {"6 channels", "six.wav", wav(6), false, 0, 0, 0, 0},
        {"12 bits", "twelve.wav", wav(1, 22050, 12), false, 0, 0, 0, 0},
        {"floating point", "float.wav", riff(chunk("fmt ", fmt_body(3, 1, 22050, 16)) + chunk("data", "abcd")),
         false, 0, 0, 0, 0},
        {"not a WAV", "text.wav", "this is not a sound", false, 0, 0, 0, 0},
        {"a folder", "folder.wav", "", false, 0, 0, 0, 0},
        {"a FIFO", "fifo.wav", "", false, 0, 0, 0, 0},
    };
    // The folder and the FIFO are made before the loop; their cases have empty bytes, which keeps
    // the loop from writing a file over them.
    std::filesystem::create_directory(dir.path + "/folder.wav");
    ASSERT_EQ(mkfifo((dir.path + "/fifo.wav").c_str(), 0600), 0);   // a plain open would wait forever
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path + "/" + c.name;
        if (!c.bytes.empty())
            TEST_write_file(path, c.bytes);
        SAMPLE* smp = nullptr;
        const std::string err = TEST_capture_stderr(
            [&] { smp = COMMON_load_sample(path.c_str(), false, "src/test", "load_it", 42); });
        // A refused file still yields a sample, so callers get something they can play and must
        // destroy.
        ASSERT_NE(smp, nullptr);
        if (c.whole) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(static_cast<int>(smp->len), c.len);
            EXPECT_EQ(smp->freq, c.freq);
            EXPECT_EQ(smp->bits, c.bits);
            EXPECT_EQ(smp->stereo != 0, c.stereo != 0);
        } else {
            // The false passed to the loader gives a header without colour codes; the test below
            // passes true and expects the red escape codes around it.
            EXPECT_EQ(err, "\nsrc/test, load_it(), line 42: unreadable sound: " + path);
            EXPECT_EQ(smp->len, 1u) << "the silent placeholder";
            // 0x80 is the midpoint of unsigned 8-bit sound, so this one sample is silent.
            EXPECT_EQ(static_cast<unsigned char*>(smp->data)[0], 0x80);
        }
        destroy_sample(smp);
    }
}

// A file that is not there gets its own wording, "missing" and not "unreadable", but ends in the
// same one-sample placeholder.
TEST_F(CommonSound, MissingWavIsReportedAsMissing)
{
    const std::string path = dir.path + "/none.wav";
    SAMPLE* smp = nullptr;
    const std::string err =
        TEST_capture_stderr([&] { smp = COMMON_load_sample(path.c_str(), true, "src/test", "load_it", 7); });
    EXPECT_EQ(err, "\n\033[31msrc/test, load_it(), line 7\033[0m: missing sound: " + path);
    ASSERT_NE(smp, nullptr);
    EXPECT_EQ(smp->len, 1u);
    destroy_sample(smp);
}
