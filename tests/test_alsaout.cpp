// The game's ALSA driver: it comes first, opens the ring it is asked for, names the route
// the sound takes, keeps the card fed while Allegro's background thread is held (as a
// slow frame's flip holds it), mixes signed for a device that takes nothing else, lets go
// of a device that goes away or when the sound is removed, and is not held by a device
// that stops taking sound without going away. ALSA's file device writes into a pipe that a thread of the
// test reads at the stream's pace, as a card would play it.
// WRAP: snd_pcm_hw_params_set_format
#include <gtest/gtest.h>

#include <allegro.h>
#include <allegro/platform/aintunix.h>
#include <alsa/asoundlib.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "alsaout.h"
#include "testgl.h"
#include "testkit.h"

namespace {
// A device that takes only signed samples, as PulseAudio's plugin does, while this is set.
std::atomic<bool> refuse_unsigned{false};
} // namespace

extern "C" decltype(snd_pcm_hw_params_set_format) __real_snd_pcm_hw_params_set_format,
    __wrap_snd_pcm_hw_params_set_format;
extern "C" int __wrap_snd_pcm_hw_params_set_format(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, snd_pcm_format_t f)
{
    if (refuse_unsigned && f == SND_PCM_FORMAT_U16_LE)
        return -EINVAL;
    return __real_snd_pcm_hw_params_set_format(pcm, hw, f);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int BYTES_PER_SECOND = ALSAOUT_RATE * ALSAOUT_CHANNELS * 2;
constexpr int PIPE_BYTES = 8192;                 // what the pipe holds besides the ring
constexpr std::uint16_t UNSIGNED_SILENCE = 0x8000;

// Reads the device's pipe no faster than the stream plays; notes how much came and
// whether any of it was sound.
struct Card {
    std::string fifo;
    int fd = -1;
    std::thread reader;
    std::atomic<bool> stopping{false};
    std::atomic<long> bytes{0};
    std::atomic<long> sound_bytes{0};
    std::atomic<bool> closed{false};   // the writer went away after writing
    std::atomic<bool> paused{false};   // stops reading, the pipe still open: a hung server
    const std::uint16_t silence;

    explicit Card(const std::string& folder, std::uint16_t silence_word = UNSIGNED_SILENCE)
        : fifo(folder + "/pcm.fifo"), silence(silence_word)
    {
        std::filesystem::create_directories(folder);
        unlink(fifo.c_str());
        if (mkfifo(fifo.c_str(), 0600) != 0)
            return;
        fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0)
            fcntl(fd, F_SETPIPE_SZ, PIPE_BYTES);
        reader = std::thread([this] { run(); });
    }

    // The game lets go of the device before the card is taken away.
    ~Card()
    {
        remove_sound();
        stopping = true;
        if (reader.joinable())
            reader.join();
        unplug();
        unlink(fifo.c_str());
    }

    // The reading end goes away, as a sound server that quits.
    void unplug()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    void run()
    {
        std::uint16_t buf[2048];
        Clock::time_point first{};
        while (!stopping) {
            if (paused) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            long allowed = sizeof buf;
            if (bytes > 0) {
                const double played = std::chrono::duration<double>(Clock::now() - first).count();
                allowed = std::min<long>(allowed, static_cast<long>(played * BYTES_PER_SECOND) + PIPE_BYTES - bytes);
            }
            const int from = fd;
            const ssize_t n = allowed > 0 && from >= 0 ? read(from, buf, static_cast<size_t>(allowed & ~3L)) : -1;
            if (n > 0) {
                if (bytes == 0)
                    first = Clock::now();
                bytes += n;
                for (ssize_t i = 0; i < n / 2; ++i) {
                    if (buf[i] != silence) {
                        sound_bytes += n;
                        break;
                    }
                }
            } else if (n == 0 && bytes > 0) {
                closed = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

// The device and ring a player's configuration would name.
void configure(const std::string& device, const char* ring)
{
    const std::string data = "[sound]\nalsa_device = " + device + "\n" + ring;
    override_config_data(data.c_str(), static_cast<int>(data.size()));
}

std::string file_device(const Card& card)
{
    return "file:FILE=" + card.fifo + ",FORMAT=raw";
}

// Our driver installed on the given device, as the game installs it.
int install(const std::string& device, const char* ring = "")
{
    remove_sound();
    configure(device, ring);
    ALSAOUT_register();
    return install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
}

std::string scratch(const char* name)
{
    return (std::filesystem::temp_directory_path() / ("plumquist-alsaout-" + std::to_string(getpid())) / name)
        .string();
}

const char* alsaout_driver_name()
{
    for (const _DRIVER_INFO* d = _unix_digi_driver_list; d != nullptr && d->id != 0; ++d)
        if (d->id == ALSAOUT_ID)
            return static_cast<const DIGI_DRIVER*>(d->driver)->name;
    return "";
}

bool wait_for(const std::function<bool()>& done, int seconds)
{
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A loud square wave, looped.
SAMPLE* square_wave()
{
    SAMPLE* s = create_sample(16, FALSE, ALSAOUT_RATE, ALSAOUT_RATE / 10);
    auto* data = static_cast<std::uint16_t*>(s->data);
    for (unsigned long i = 0; i < s->len; ++i)
        data[i] = (i / 50) % 2 ? 0xC000 : 0x4000;
    return s;
}

class AlsaOut : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TESTGL_setup(); }
    void TearDown() override
    {
        remove_sound();
        override_config_data(nullptr, 0);
    }
};

TEST_F(AlsaOut, ComesFirstAndOpensTheRingItIsAskedFor)
{
    struct Case {
        const char* ring;
        int periods, frames;
    };
    const Case cases[] = {
        {"", ALSAOUT_PERIODS, ALSAOUT_PERIOD_FRAMES},               // ours, when the player says nothing
        {"alsa_numfrags = 5\nalsa_fragsize = 1024\n", 5, 1024},     // Allegro's own defaults, asked for
        {"alsa_numfrags = 0\nalsa_fragsize = -1\n", ALSAOUT_PERIODS, ALSAOUT_PERIOD_FRAMES},   // nonsense
        {"alsa_fragsize = 999999\n", ALSAOUT_PERIODS, ALSAOUT_PERIOD_FRAMES},                  // too large
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ring);
        Card card(scratch("ring"));
        ASSERT_GE(card.fd, 0);
        ASSERT_EQ(install(file_device(card), c.ring), 0);
        EXPECT_EQ(digi_card, ALSAOUT_ID);
        // The file device writes to its pipe and plays into ALSA's null device.
        EXPECT_EQ(std::string(digi_driver->name), "ALSA " + file_device(card) + " (Null)");
        EXPECT_EQ(get_mixer_frequency(), ALSAOUT_RATE);
        EXPECT_EQ(get_mixer_channels(), ALSAOUT_CHANNELS);
        EXPECT_EQ(get_mixer_bits(), 16);
        EXPECT_EQ(alsaout_periods, c.periods);
        EXPECT_EQ(alsaout_period_frames, c.frames);
        EXPECT_TRUE(wait_for([&] { return card.bytes > 0; }, 10)) << "nothing reached the device";
        remove_sound();
    }
}

TEST_F(AlsaOut, KeepsTheCardFedWhileAllegrosBackgroundThreadIsHeld)
{
    Card card(scratch("held"));
    ASSERT_GE(card.fd, 0);
    ASSERT_EQ(install(file_device(card)), 0);
    ASSERT_EQ(digi_card, ALSAOUT_ID);
    SAMPLE* wave = square_wave();
    ASSERT_GE(play_sample(wave, 255, 128, 1000, TRUE), 0);
    ASSERT_TRUE(wait_for([&] { return card.sound_bytes > 0; }, 10)) << "the sample was never heard";

    // Half a second without Allegro's background thread: its sound driver would write
    // nothing, and the card would play at most what the pipe and ring held.
    const long before = card.bytes, sound_before = card.sound_bytes;
    const unsigned long periods_before = alsaout_periods_written;
    _unix_bg_man->disable_interrupts();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long during = card.bytes - before, sound_during = card.sound_bytes - sound_before;
    const unsigned long periods_during = alsaout_periods_written - periods_before;
    _unix_bg_man->enable_interrupts();

    const long held = PIPE_BYTES + alsaout_periods * alsaout_period_frames * ALSAOUT_CHANNELS * 2;
    EXPECT_GT(during, held) << "the card played only what was queued before the hold";
    EXPECT_GT(sound_during, 0);
    EXPECT_GT(periods_during, 0u);
    stop_sample(wave);
    destroy_sample(wave);
}

TEST_F(AlsaOut, ADeviceThatTakesOnlySignedSamplesGetsThemMixedSigned)
{
    refuse_unsigned = true;
    Card card(scratch("signed"), 0x0000);
    ASSERT_GE(card.fd, 0);
    ASSERT_EQ(install(file_device(card)), 0);
    EXPECT_EQ(digi_card, ALSAOUT_ID);
    // Silence first: signed, it is all zeros; unsigned would have been taken for sound here.
    const long some = 4L * alsaout_period_frames * ALSAOUT_CHANNELS * 2;
    EXPECT_TRUE(wait_for([&] { return card.bytes > some; }, 10));
    EXPECT_EQ(card.sound_bytes, 0) << "silence came as unsigned samples";
    SAMPLE* wave = square_wave();
    ASSERT_GE(play_sample(wave, 255, 128, 1000, TRUE), 0);
    EXPECT_TRUE(wait_for([&] { return card.sound_bytes > 0; }, 10)) << "the sample was never heard";
    remove_sound();
    destroy_sample(wave);
    refuse_unsigned = false;
}

TEST_F(AlsaOut, LetsGoOfTheDeviceWhenTheSoundIsRemoved)
{
    Card card(scratch("removed"));
    ASSERT_GE(card.fd, 0);
    ASSERT_EQ(install(file_device(card)), 0);
    ASSERT_TRUE(wait_for([&] { return card.bytes > 0; }, 10));
    remove_sound();
    EXPECT_EQ(alsaout_periods, 0);
    EXPECT_STREQ(alsaout_driver_name(), "ALSA");
    EXPECT_TRUE(wait_for([&] { return card.closed.load(); }, 10)) << "the device was left open";
    const unsigned long written = alsaout_periods_written;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(alsaout_periods_written, written) << "the mixing thread went on after the sound was removed";
}

TEST_F(AlsaOut, ADeviceThatGoesAwayIsReportedAndTheGamePlaysOnSilent)
{
    Card card(scratch("unplugged"));
    ASSERT_GE(card.fd, 0);
    ASSERT_EQ(install(file_device(card)), 0);
    ASSERT_TRUE(wait_for([&] { return card.bytes > 0; }, 10));
    std::atomic<bool> reader_gone{false};
    const std::string err = TEST_capture_stderr([&] {
        card.stopping = true;
        card.reader.join();
        card.unplug();
        // The mixing thread stops writing once it has given the device up.
        unsigned long last = alsaout_periods_written;
        reader_gone = wait_for([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const bool still = alsaout_periods_written == last;
            last = alsaout_periods_written;
            return still;
        }, 10);
    });
    EXPECT_TRUE(reader_gone) << "the driver kept writing to a device that was gone";
    EXPECT_NE(err.find("src/alsaout, alsaout_write_period(), line 96"), std::string::npos) << err;
    EXPECT_NE(err.find(": sound device lost: "), std::string::npos) << err;
    SAMPLE* wave = square_wave();
    EXPECT_GE(play_sample(wave, 255, 128, 1000, FALSE), 0);
    remove_sound();
    destroy_sample(wave);
}

TEST_F(AlsaOut, ADeviceThatStopsTakingSoundCannotHoldTheExit)
{
    Card card(scratch("stalled"));
    ASSERT_GE(card.fd, 0);
    ASSERT_EQ(install(file_device(card)), 0);
    SAMPLE* wave = square_wave();
    ASSERT_GE(play_sample(wave, 255, 128, 1000, TRUE), 0);
    ASSERT_TRUE(wait_for([&] { return card.sound_bytes > 0; }, 10));
    // The card stops reading and keeps its end open: the device's own write now waits on
    // the full pipe for as long as that lasts, as a plugin waits on a stopped server.
    card.paused = true;
    unsigned long last = alsaout_periods_written;
    ASSERT_TRUE(wait_for([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const bool still = alsaout_periods_written == last;
        last = alsaout_periods_written;
        return still;
    }, 10)) << "the driver went on writing to a card that took nothing";

    std::future<void> removed;
    const Clock::time_point asked = Clock::now();
    bool returned = false;
    const std::string err = TEST_capture_stderr([&] {
        removed = std::async(std::launch::async, [] { remove_sound(); });
        // A ceiling, not a measure: a removal that waits on the card never returns.
        returned = removed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
    const double took_ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    RecordProperty("remove_sound_ms", static_cast<int>(took_ms));
    // Let the card read again either way, so that a removal still waiting can finish.
    card.paused = false;
    ASSERT_TRUE(returned) << "removing the sound waited on a card that took nothing";
    removed.get();
    EXPECT_NE(err.find("src/alsaout, alsaout_exit(), line 97"), std::string::npos) << err;
    EXPECT_NE(err.find(": sound device stopped answering: left behind"), std::string::npos) << err;
    EXPECT_EQ(alsaout_periods, 0);
    // Once its write gets through, the thread left behind lets go of the device itself.
    EXPECT_TRUE(wait_for([&] { return card.closed.load(); }, 10)) << "the device was never closed";
    destroy_sample(wave);

    // The sound can be installed again afterwards and plays.
    Card again(scratch("after-stall"));
    ASSERT_GE(again.fd, 0);
    ASSERT_EQ(install(file_device(again)), 0);
    SAMPLE* next = square_wave();
    ASSERT_GE(play_sample(next, 255, 128, 1000, TRUE), 0);
    EXPECT_TRUE(wait_for([&] { return again.sound_bytes > 0; }, 10)) << "nothing was heard after the stall";
    remove_sound();
    destroy_sample(next);
}

TEST(AlsaOutRoute, NamesWhatTheDeviceLeadsTo)
{
    struct Case {
        const char* dump;
        const char* leads_to;
    };
    const Case cases[] = {
        {"ALSA <-> PipeWire PCM I/O Plugin\nIts setup is:\n  stream       : PLAYBACK\n", "PipeWire"},
        {"ALSA <-> PulseAudio PCM I/O Plugin\nIts setup is:\n", "PulseAudio"},
        {"Hardware PCM card 0 'HDA Intel PCH' device 0 subdevice 0\nIts setup is:\n",
         "card 0 'HDA Intel PCH' device 0"},
        // A chain of plugins ends in its last slave.
        {"Plug PCM: Linear conversion PCM (S16_LE)\nIts setup is:\n  rate : 44100\n"
         "Slave: Hardware PCM card 1 'USB Audio' device 0 subdevice 0\nIts setup is:\n",
         "card 1 'USB Audio' device 0"},
        // A card's own mixer dumps the card after it without the word.
        {"Plug PCM: Rate conversion PCM (48000, sformat=S16_LE)\nIts setup is:\n"
         "Slave: Direct Stream Mixing PCM\nIts setup is:\n  stream : PLAYBACK\n"
         "Hardware PCM card 0 'HDA Intel PCH' device 0 subdevice 0\nIts setup is:\n",
         "card 0 'HDA Intel PCH' device 0"},
        {"File PCM (file=/dev/null)\nIts setup is:\n  format : S16_LE\nSlave: Null PCM\nIts setup is:\n", "Null"},
        {"Soft volume PCM\nSlave: ALSA <-> JACK PCM I/O Plugin\n", "JACK"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dump);
        char out[64] = "unchanged";
        ALSAOUT_leads_to(c.dump, out, sizeof out);
        EXPECT_STREQ(out, c.leads_to);
    }
    // Cut to the room given, and always ended.
    char small[5];
    ALSAOUT_leads_to("ALSA <-> PulseAudio PCM I/O Plugin\n", small, sizeof small);
    EXPECT_STREQ(small, "Puls");
}

TEST_F(AlsaOut, ADeviceThatCannotBeOpenedIsPassedOver)
{
    TEST_capture_stderr([&] { install("plumquist_no_such_device"); });
    EXPECT_NE(digi_card, ALSAOUT_ID);
    EXPECT_EQ(alsaout_periods, 0);
}

} // namespace
