/* Loaded into a test program or the game (LD_PRELOAD) by scripts/frame_hashes.sh: before
 * each frame is presented, reads the whole back buffer and writes one line per frame to
 * $PLUMQUIST_FRAMEHASH_LOG, "<frame number> <width>x<height> <64-bit FNV-1a of the RGB
 * bytes>". Two builds that draw the same pictures write the same file, so a change meant to
 * leave the pictures alone can be checked frame by frame. The colours only: the back
 * buffer's alpha never reaches the window (no draw blends with what is on screen's alpha,
 * and the window's picture is its colours), and the rings' additive blend raises it wherever
 * their squares are drawn, even where they add no colour. It only reads: every call goes
 * on to the real function, but for the seed of the game's random numbers, made the same
 * for every run. */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static FILE* framehash_log;
static unsigned long framehash_count;
static unsigned char* framehash_pixels;
static size_t framehash_size;

static uint64_t framehash_fnv1a(const unsigned char* p, size_t n)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

/* $PLUMQUIST_FRAMEHASH_DUMP names one frame to keep as a picture, at
 * $PLUMQUIST_FRAMEHASH_LOG.ppm: where two runs part, it shows what differs. */
static void framehash_dump(int w, int h)
{
    const char* which = getenv("PLUMQUIST_FRAMEHASH_DUMP");
    const char* path = getenv("PLUMQUIST_FRAMEHASH_LOG");
    if (which == NULL || path == NULL || strtoul(which, NULL, 10) != framehash_count)
        return;
    char name[4096];
    snprintf(name, sizeof name, "%s.ppm", path);
    FILE* f = fopen(name, "wb");
    if (f == NULL)
        return;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = h - 1; y >= 0; --y)   /* rows come bottom first */
        for (int x = 0; x < w; ++x)
            fwrite(framehash_pixels + ((size_t)y * (size_t)w + (size_t)x) * 3u, 1, 3, f);
    fclose(f);
}

static void framehash_note(void)
{
    if (framehash_log == NULL) {
        const char* path = getenv("PLUMQUIST_FRAMEHASH_LOG");
        framehash_log = fopen(path != NULL ? path : "/dev/null", "w");
        if (framehash_log == NULL)
            return;
    }
    GLint view[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, view);
    const size_t need = (size_t)view[2] * (size_t)view[3] * 3u;
    if (need == 0)
        return;
    if (need > framehash_size) {
        unsigned char* grown = realloc(framehash_pixels, need);
        if (grown == NULL)
            return;
        framehash_pixels = grown;
        framehash_size = need;
    }
    /* The game's own state is left as found: only the pack alignment is touched. */
    GLint align = 4, read_buffer = GL_BACK;
    glGetIntegerv(GL_PACK_ALIGNMENT, &align);
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(view[0], view[1], view[2], view[3], GL_RGB, GL_UNSIGNED_BYTE, framehash_pixels);
    glReadBuffer((GLenum)read_buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, align);
    fprintf(framehash_log, "%lu %dx%d %016llx\n", ++framehash_count, view[2], view[3],
            (unsigned long long)framehash_fnv1a(framehash_pixels, need));
    fflush(framehash_log);
    framehash_dump(view[2], view[3]);
}

/* The game seeds its dealing and its sparks from the clock: here every run gets one seed. */
void srand(unsigned int seed)
{
    static void (*real)(unsigned int);
    (void)seed;
    if (real == NULL)
        *(void**)&real = dlsym(RTLD_NEXT, "srand");
    real(1u);
}

void allegro_gl_flip(void)
{
    static void (*real)(void);
    if (real == NULL)
        *(void**)&real = dlsym(RTLD_NEXT, "allegro_gl_flip");
    framehash_note();
    real();
}
