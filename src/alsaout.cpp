// The game's ALSA driver for Allegro's mixer: see alsaout.h.
#include "alsaout.h"

#include "common.h"

#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <alsa/asoundlib.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <thread>

int alsaout_period_frames = 0;
int alsaout_periods = 0;
std::atomic<unsigned long> alsaout_periods_written{0};

namespace {

constexpr const char* ALSAOUT_SRC = "src/alsaout";
constexpr int LINE_DEVICE_LOST = 96;   // report code: the device failed while playing
constexpr int ALSAOUT_VOICES_MAX = 64;
constexpr int ALSAOUT_VOICES_DEFAULT = 8;
constexpr int ALSAOUT_RETRIES = 3;     // failed writes in a row before the device counts as gone

snd_pcm_t* alsaout_pcm = nullptr;
int alsaout_signed = 0;
// One period, mixed and then written; the thread is its only user.
std::array<std::uint16_t, ALSAOUT_MAX_PERIOD_FRAMES * ALSAOUT_CHANNELS> alsaout_period;
std::thread alsaout_thread;
std::atomic<bool> alsaout_stopping{false};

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

// 16-bit stereo at 44.1 kHz in a ring of the configured size; false leaves nothing open.
bool alsaout_open()
{
    const int periods = get_config_int("sound", "alsa_numfrags", ALSAOUT_PERIODS);
    const int frames = get_config_int("sound", "alsa_fragsize", ALSAOUT_PERIOD_FRAMES);
    if (snd_pcm_open(&alsaout_pcm, alsaout_device_name(), SND_PCM_STREAM_PLAYBACK, 0) < 0) {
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
    return _mixer_init(alsaout_period_frames * ALSAOUT_CHANNELS, static_cast<int>(rate), TRUE, TRUE,
                       &digi_driver->voices) == 0;
}

void alsaout_close()
{
    if (alsaout_pcm != nullptr) {
        snd_pcm_drop(alsaout_pcm);
        snd_pcm_close(alsaout_pcm);
        alsaout_pcm = nullptr;
    }
    alsaout_period_frames = alsaout_periods = 0;
}

// ---- the mixing thread -----------------------------------------------------------------

// The whole period, or false when the device is gone for good (reported). An underrun
// is recovered from at once; a device that fails again and again has gone away (a sound
// server that quit), and the game plays on silent.
bool alsaout_write_period()
{
    const std::uint16_t* at = alsaout_period.data();
    snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(alsaout_period_frames);
    int failures = 0;
    while (left > 0 && !alsaout_stopping.load()) {
        const snd_pcm_sframes_t n = snd_pcm_writei(alsaout_pcm, at, left);
        if (n < 0) {
            const int err = static_cast<int>(n);
            if (++failures > ALSAOUT_RETRIES || snd_pcm_recover(alsaout_pcm, err, 1) < 0) {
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

// The write waits until a period has played, so the ring stays full and each period is
// mixed as late as it can be: a sound started now is in the next one.
void alsaout_run()
{
    // A device behind a pipe or socket that closes would otherwise end the whole game
    // with SIGPIPE; blocked here, the write fails and is handled above.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    while (!alsaout_stopping.load()) {
        _mix_some_samples(reinterpret_cast<std::uintptr_t>(alsaout_period.data()), 0, alsaout_signed);
        if (!alsaout_write_period())
            return;
    }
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
        alsaout_close();
        return -1;
    }
    alsaout_periods_written = 0;
    alsaout_stopping.store(false);
    alsaout_thread = std::thread(alsaout_run);
    return 0;
}

void alsaout_exit(int input)
{
    if (input)
        return;
    alsaout_stopping.store(true);
    if (alsaout_thread.joinable())
        alsaout_thread.join();
    alsaout_close();
    _mixer_exit();
}

// What Allegro's streams size their buffers by.
int alsaout_buffer_size()
{
    return alsaout_period_frames;
}

DIGI_DRIVER alsaout_driver = {
    ALSAOUT_ID, "ALSA", "ALSA, mixed on a thread of its own", "ALSA",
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

void ALSAOUT_register()
{
    // Allegro makes its driver lists afresh at each allegro_init.
    if (!alsaout_listed())
        _unix_register_digi_driver(ALSAOUT_ID, &alsaout_driver, TRUE, TRUE);
}
