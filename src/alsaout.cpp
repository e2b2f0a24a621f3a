// The game's ALSA driver for Allegro's mixer: see alsaout.h.
#include "alsaout.h"

#include "common_report.h"

#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <alsa/asoundlib.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

int alsaout_period_frames = 0;
int alsaout_periods = 0;
std::atomic<unsigned long> alsaout_periods_written{0};

namespace {

constexpr const char* ALSAOUT_SRC = "src/alsaout";
constexpr int LINE_DEVICE_LOST = 96;   // report code: the device failed while playing
constexpr int LINE_DEVICE_HUNG = 97;   // report code: the device stopped answering at exit
constexpr int ALSAOUT_VOICES_MAX = 64;
constexpr int ALSAOUT_VOICES_DEFAULT = 8;
constexpr int ALSAOUT_RETRIES = 3;     // failed writes in a row before the device counts as gone
// The writes never block: the thread waits for room this long at a time, and between two
// waits sees whether it is to stop.
constexpr int ALSAOUT_WAIT_MS = 50;
// How long leaving waits for the thread to let go of the device. A sound server that
// stopped answering (stopped, not gone) can hold a plugin's own calls for ever: then the
// thread is left to it, and the game leaves without it.
constexpr int ALSAOUT_EXIT_WAIT_MS = 400;
constexpr int ALSAOUT_ROUTE_MAX = 160;

snd_pcm_t* alsaout_pcm = nullptr;
int alsaout_signed = 0;
// One period, mixed and then written. A thread left to a hung device may still be writing
// its buffer when the sound is installed again: the next thread takes the other one.
using alsaout_buffer = std::array<std::uint16_t, ALSAOUT_MAX_PERIOD_FRAMES * ALSAOUT_CHANNELS>;
std::array<alsaout_buffer, 2> alsaout_buffers;
std::thread alsaout_thread;
// Each thread plays while the generation is the one it was started in; leaving moves it on.
std::atomic<unsigned> alsaout_generation{0};
// Whether the thread of a generation has let go of its device, by the generation's parity
// (as its buffer), so that a thread left behind before cannot answer for the current one.
std::array<std::atomic<bool>, 2> alsaout_thread_done{};
unsigned alsaout_thread_generation = 0;
// The device's name and what ALSA says it leads to, as the driver's name in the report.
char alsaout_route[ALSAOUT_ROUTE_MAX] = "ALSA";

const char* alsaout_device_name()
{
    return get_config_string("sound", "alsa_device", "default");
}

// ---- the device ------------------------------------------------------------------------

// Allegro's mixer works in unsigned samples; a device that takes only signed ones (the
// PulseAudio plugin) gets them mixed signed.
bool alsaout_choose_format(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw)
{
    if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_U16_LE) == 0) {
        alsaout_signed = 0;
        return true;
    }
    if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) == 0) {
        alsaout_signed = 1;
        return true;
    }
    return false;
}

void alsaout_name_route(snd_pcm_t* pcm)
{
    char leads_to[ALSAOUT_ROUTE_MAX] = "";
    snd_output_t* dump = nullptr;
    if (snd_output_buffer_open(&dump) == 0) {
        char* text = nullptr;
        if (snd_pcm_dump(pcm, dump) == 0 && snd_output_buffer_string(dump, &text) > 0)
            ALSAOUT_leads_to(text, leads_to, sizeof leads_to);
        snd_output_close(dump);
    }
    if (leads_to[0] != '\0')
        std::snprintf(alsaout_route, sizeof alsaout_route, "ALSA %s (%s)", alsaout_device_name(), leads_to);
    else
        std::snprintf(alsaout_route, sizeof alsaout_route, "ALSA %s", alsaout_device_name());
}

// 16-bit stereo at 44.1 kHz in a ring of the configured size; false leaves nothing open.
// Opened not to block: a write takes what fits, and the thread waits for room itself.
bool alsaout_open()
{
    const int periods = get_config_int("sound", "alsa_numfrags", ALSAOUT_PERIODS);
    const int frames = get_config_int("sound", "alsa_fragsize", ALSAOUT_PERIOD_FRAMES);
    if (snd_pcm_open(&alsaout_pcm, alsaout_device_name(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        alsaout_pcm = nullptr;
        return false;
    }
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(
        frames > 0 && frames < ALSAOUT_MAX_PERIOD_FRAMES ? frames : ALSAOUT_PERIOD_FRAMES);
    unsigned int count = static_cast<unsigned int>(periods >= 2 ? periods : ALSAOUT_PERIODS);
    unsigned int rate = ALSAOUT_RATE;
    int dir = 0;
    const bool ok = snd_pcm_hw_params_any(alsaout_pcm, hw) >= 0 &&
                    snd_pcm_hw_params_set_access(alsaout_pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
                    alsaout_choose_format(alsaout_pcm, hw) &&
                    snd_pcm_hw_params_set_channels(alsaout_pcm, hw, ALSAOUT_CHANNELS) == 0 &&
                    snd_pcm_hw_params_set_rate_near(alsaout_pcm, hw, &rate, &dir) == 0 &&
                    snd_pcm_hw_params_set_period_size_near(alsaout_pcm, hw, &period, &dir) == 0 &&
                    snd_pcm_hw_params_set_periods_near(alsaout_pcm, hw, &count, &dir) == 0 &&
                    snd_pcm_hw_params(alsaout_pcm, hw) == 0 &&
                    snd_pcm_hw_params_get_period_size(hw, &period, &dir) == 0 &&
                    snd_pcm_hw_params_get_rate(hw, &rate, &dir) == 0 &&
                    period > 0 && period <= ALSAOUT_MAX_PERIOD_FRAMES && snd_pcm_prepare(alsaout_pcm) == 0;
    if (!ok) {
        snd_pcm_close(alsaout_pcm);
        alsaout_pcm = nullptr;
        return false;
    }
    alsaout_period_frames = static_cast<int>(period);
    alsaout_periods = static_cast<int>(count);
    alsaout_name_route(alsaout_pcm);
    return _mixer_init(alsaout_period_frames * ALSAOUT_CHANNELS, static_cast<int>(rate), TRUE, TRUE,
                       &digi_driver->voices) == 0;
}

void alsaout_close(snd_pcm_t* pcm)
{
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
}

// ---- the mixing thread -----------------------------------------------------------------

// The whole period, or false when the device is gone for good (reported) or the thread is
// to stop. An underrun is recovered from at once; a device that fails again and again has
// gone away (a sound server that quit), and the game plays on silent. A device that only
// takes nothing for a while (a server that stopped answering) is waited for, a little at
// a time.
bool alsaout_write_period(snd_pcm_t* pcm, const std::uint16_t* at, unsigned generation)
{
    snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(alsaout_period_frames);
    int failures = 0;
    while (left > 0) {
        if (alsaout_generation.load() != generation)
            return false;
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, at, left);
        if (n == -EAGAIN) {
            const int ready = snd_pcm_wait(pcm, ALSAOUT_WAIT_MS);
            if (ready >= 0)
                continue;
            n = ready;
        }
        if (n < 0) {
            const int err = static_cast<int>(n);
            if (++failures > ALSAOUT_RETRIES || snd_pcm_recover(pcm, err, 1) < 0) {
                COMMON_report(true, ALSAOUT_SRC, __func__, LINE_DEVICE_LOST, "sound device lost: %s",
                              snd_strerror(err));
                return false;
            }
            continue;
        }
        failures = 0;
        at += n * ALSAOUT_CHANNELS;
        left -= static_cast<snd_pcm_uframes_t>(n);
    }
    ++alsaout_periods_written;
    return true;
}

// Each period is mixed once the one before it is all in the ring, so the ring stays full
// and each period is mixed as late as it can be: a sound started now is in the next one.
// The thread lets go of the device itself when it stops.
void alsaout_run(snd_pcm_t* pcm, unsigned generation)
{
    // A device behind a pipe or socket that closes would otherwise end the whole game
    // with SIGPIPE; blocked here, the write fails and is handled above.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::uint16_t* period = alsaout_buffers[generation % alsaout_buffers.size()].data();
    while (alsaout_generation.load() == generation) {
        _mix_some_samples(reinterpret_cast<std::uintptr_t>(period), 0, alsaout_signed);
        if (!alsaout_write_period(pcm, period, generation))
            break;
    }
    alsaout_close(pcm);
    alsaout_thread_done[generation % alsaout_thread_done.size()].store(true);
}

// ---- Allegro's side --------------------------------------------------------------------

int alsaout_detect(int input)
{
    if (input)
        return FALSE;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, alsaout_device_name(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return FALSE;
    snd_pcm_close(pcm);
    return TRUE;
}

int alsaout_init(int input, int voices)
{
    if (input)
        return -1;
    digi_driver->voices = voices;
    if (!alsaout_open()) {
        if (alsaout_pcm != nullptr)
            alsaout_close(alsaout_pcm);
        alsaout_pcm = nullptr;
        alsaout_period_frames = alsaout_periods = 0;
        return -1;
    }
    // Allegro names the driver from its configuration text before it starts it.
    digi_driver->name = alsaout_route;
    alsaout_periods_written = 0;
    alsaout_thread_generation = alsaout_generation.load();
    alsaout_thread_done[alsaout_thread_generation % alsaout_thread_done.size()].store(false);
    alsaout_thread = std::thread(alsaout_run, alsaout_pcm, alsaout_thread_generation);
    return 0;
}

void alsaout_exit(int input)
{
    if (input)
        return;
    ++alsaout_generation;
    if (alsaout_thread.joinable()) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(ALSAOUT_EXIT_WAIT_MS);
        const std::atomic<bool>& done = alsaout_thread_done[alsaout_thread_generation % alsaout_thread_done.size()];
        while (!done.load() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (done.load()) {
            alsaout_thread.join();
        } else {
            // It is inside the device's own code, past any mixing: it touches nothing
            // of the game's again but its own buffer, and closes the device if it ever
            // gets it back.
            COMMON_report(true, ALSAOUT_SRC, __func__, LINE_DEVICE_HUNG,
                          "sound device stopped answering: left behind");
            alsaout_thread.detach();
        }
    }
    alsaout_pcm = nullptr;
    alsaout_period_frames = alsaout_periods = 0;
    std::snprintf(alsaout_route, sizeof alsaout_route, "ALSA");
    digi_driver->name = alsaout_route;
    _mixer_exit();
}

// What Allegro's streams size their buffers by.
int alsaout_buffer_size()
{
    return alsaout_period_frames;
}

// Its name is the route while a device is open (set at its start, see alsaout_init): the
// report of what became of the sound gives the driver's name.
DIGI_DRIVER alsaout_driver = {
    ALSAOUT_ID, alsaout_route, "ALSA, mixed on a thread of its own", "ALSA",
    0, 0, ALSAOUT_VOICES_MAX, ALSAOUT_VOICES_DEFAULT,
    alsaout_detect, alsaout_init, alsaout_exit, nullptr, nullptr,
    nullptr, nullptr, alsaout_buffer_size,
    _mixer_init_voice, _mixer_release_voice, _mixer_start_voice, _mixer_stop_voice, _mixer_loop_voice,
    _mixer_get_position, _mixer_set_position,
    _mixer_get_volume, _mixer_set_volume, _mixer_ramp_volume, _mixer_stop_volume_ramp,
    _mixer_get_frequency, _mixer_set_frequency, _mixer_sweep_frequency, _mixer_stop_frequency_sweep,
    _mixer_get_pan, _mixer_set_pan, _mixer_sweep_pan, _mixer_stop_pan_sweep,
    _mixer_set_echo, _mixer_set_tremolo, _mixer_set_vibrato,
    0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

bool alsaout_listed()
{
    for (const _DRIVER_INFO* d = _unix_digi_driver_list; d != nullptr && d->id != 0; ++d)
        if (d->id == ALSAOUT_ID)
            return true;
    return false;
}

} // namespace

// The last plugin of the chain is the last "Slave: " of the dump, or its first line; a
// card, where there is one, is always the end (some plugins, dmix, dump theirs without
// the word).
void ALSAOUT_leads_to(const char* dump, char* out, int size)
{
    if (size <= 0)
        return;
    out[0] = '\0';
    const char* last = dump;
    for (const char* at = std::strstr(dump, "Slave: "); at != nullptr; at = std::strstr(at + 1, "Slave: "))
        last = at + std::strlen("Slave: ");
    for (const char* at = std::strstr(dump, "Hardware PCM "); at != nullptr; at = std::strstr(at + 1, "Hardware PCM "))
        last = at;
    const char* line_end = last + std::strcspn(last, "\n");
    // A sound server's plugin: "ALSA <-> PipeWire PCM I/O Plugin".
    const char* io = std::strstr(last, "<-> ");
    const char* io_end = std::strstr(last, " PCM I/O Plugin");
    // A card: "Hardware PCM card 0 'HDA Intel PCH' device 0 subdevice 0".
    const char* card = std::strstr(last, "Hardware PCM ");
    const char* sub = std::strstr(last, " subdevice");
    // Any other: "Null PCM", "File PCM (file=...)".
    const char* kind_end = std::strstr(last, " PCM");
    const char* from = last;
    const char* to = line_end;
    if (io != nullptr && io_end != nullptr && io < io_end && io_end <= line_end) {
        from = io + std::strlen("<-> ");
        to = io_end;
    } else if (card == last && sub != nullptr && sub <= line_end) {
        from = card + std::strlen("Hardware PCM ");
        to = sub;
    } else if (kind_end != nullptr && kind_end <= line_end) {
        to = kind_end;
    }
    std::snprintf(out, static_cast<std::size_t>(size), "%.*s", static_cast<int>(to - from), from);
}

void ALSAOUT_register()
{
    // Allegro makes its driver lists afresh at each allegro_init.
    if (!alsaout_listed())
        _unix_register_digi_driver(ALSAOUT_ID, &alsaout_driver, TRUE, TRUE);
}
