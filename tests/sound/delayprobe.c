/* Loaded into the game by the sound run (LD_PRELOAD): notes when the game starts a sound
 * and when the game's sound driver hands a mixed period to ALSA, so the delay from a press
 * to its sound can be split into its steps. It only watches: every call goes on to the
 * real function unchanged. It also counts the frames the game draws, so that the run can
 * pace its presses in the game's time. The log goes to $PLUMQUIST_PROBE_LOG:
 *   frame <wall s>                        a frame was presented
 *   play <wall s> <sample frames>         play_sample was called
 *   write <wall s at start> <frames before> <frames>   a period went to ALSA
 *   xrun <wall s>                         ALSA told the game's write of an underrun
 *   underflow <wall s>                    a PulseAudio server told the stream it ran dry
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>

static pthread_mutex_t probe_lock = PTHREAD_MUTEX_INITIALIZER;
static FILE* probe_log;
static unsigned long long probe_written;   /* frames the game has handed to ALSA */

/* The calls the probe stands in for, in its own terms: it needs none of their headers. */
void allegro_gl_flip(void);
int play_sample(const void* spl, int vol, int pan, int freq, int loop);
long snd_pcm_writei(void* pcm, const void* buffer, unsigned long frames);
void pa_stream_set_underflow_callback(void* stream, void (*cb)(void* stream, void* userdata), void* userdata);
int pa_stream_connect_playback(void* stream, const char* dev, const void* attr, int flags, const void* volume,
                               void* sync);

static double probe_now(void)
{
    struct timeval tv;
    gettimeofday(&tv, NULL);
    return (double)tv.tv_sec + (double)tv.tv_usec / 1e6;
}

static void probe_note(const char* kind, double wall, unsigned long long before, long frames)
{
    pthread_mutex_lock(&probe_lock);
    if (probe_log == NULL) {
        const char* path = getenv("PLUMQUIST_PROBE_LOG");
        probe_log = fopen(path != NULL ? path : "/dev/null", "w");
    }
    if (probe_log != NULL) {
        if (frames < 0)
            fprintf(probe_log, "%s %.6f\n", kind, wall);
        else if (frames == 0)
            fprintf(probe_log, "%s %.6f %llu\n", kind, wall, before);
        else
            fprintf(probe_log, "%s %.6f %llu %ld\n", kind, wall, before, frames);
        fflush(probe_log);
    }
    pthread_mutex_unlock(&probe_lock);
}

void allegro_gl_flip(void)
{
    static void (*real)(void);
    if (real == NULL)
        *(void**)&real = dlsym(RTLD_NEXT, "allegro_gl_flip");
    real();
    probe_note("frame", probe_now(), 0, -1);
}

/* The head of Allegro 4's SAMPLE, up to its length in frames: enough to tell the sounds apart. */
struct probe_sample {
    int bits, stereo, freq, priority;
    unsigned long len;
};

int play_sample(const void* spl, int vol, int pan, int freq, int loop)
{
    static int (*real)(const void*, int, int, int, int);
    if (real == NULL)
        *(void**)&real = dlsym(RTLD_NEXT, "play_sample");
    probe_note("play", probe_now(), ((const struct probe_sample*)spl)->len, 0);
    return real(spl, vol, pan, freq, loop);
}

/* Looked up by name: the game links libasound, but a driver module of Allegro's would open
 * it privately. ALSA's own plugins call this too, for their slaves: only the outermost
 * device is counted. */
long snd_pcm_writei(void* pcm, const void* buffer, unsigned long frames)
{
    static long (*real)(void*, const void*, unsigned long);
    static void* outer;
    if (real == NULL)
        *(void**)&real = dlsym(dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD), "snd_pcm_writei");
    if (outer == NULL)
        outer = pcm;
    const double wall = probe_now();
    const long done = real(pcm, buffer, frames);
    if (pcm == outer && done > 0) {
        probe_note("write", wall, probe_written, done);
        probe_written += (unsigned long long)done;
    }
    if (pcm == outer && done == -32 /* -EPIPE */)
        probe_note("xrun", wall, 0, -1);
    return done;
}

/* A PulseAudio server tells a stream's owner of each underflow through a callback. The
 * ALSA plugin sets one only when asked to pass underruns on to the program, so the probe
 * sets its own on every playback stream as it connects, and hands each call on to the
 * plugin's, if the plugin set one. Looked up in libpulse, which the plugin loads privately. */
typedef void (*probe_stream_cb)(void* stream, void* userdata);
static probe_stream_cb probe_plugin_underflow;
static void* probe_plugin_userdata;

static void* probe_libpulse(const char* name)
{
    return dlsym(dlopen("libpulse.so.0", RTLD_LAZY | RTLD_NOLOAD), name);
}

static void probe_underflow(void* stream, void* userdata)
{
    (void)userdata;
    probe_note("underflow", probe_now(), 0, -1);
    if (probe_plugin_underflow != NULL)
        probe_plugin_underflow(stream, probe_plugin_userdata);
}

void pa_stream_set_underflow_callback(void* stream, probe_stream_cb cb, void* userdata)
{
    static void (*real)(void*, probe_stream_cb, void*);
    if (real == NULL)
        *(void**)&real = probe_libpulse("pa_stream_set_underflow_callback");
    probe_plugin_underflow = cb;
    probe_plugin_userdata = userdata;
    real(stream, probe_underflow, NULL);
}

int pa_stream_connect_playback(void* stream, const char* dev, const void* attr, int flags, const void* volume,
                               void* sync)
{
    static int (*real)(void*, const char*, const void*, int, const void*, void*);
    static void (*set)(void*, probe_stream_cb, void*);
    if (real == NULL) {
        *(void**)&real = probe_libpulse("pa_stream_connect_playback");
        *(void**)&set = probe_libpulse("pa_stream_set_underflow_callback");
    }
    set(stream, probe_underflow, NULL);
    return real(stream, dev, attr, flags, volume, sync);
}
