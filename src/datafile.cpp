// Data files: regular files only, and header checks before the libraries decode anything.
#include "datafile.h"

#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- reading ----------------------------------------------------------------------------

int datafile_status_of(int stat_result, const struct stat& st)
{
    if (stat_result != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? DATAFILE_MISSING : DATAFILE_UNREADABLE;
    if (!S_ISREG(st.st_mode) || st.st_size > DATAFILE_MAX_BYTES)
        return DATAFILE_UNREADABLE;
    return DATAFILE_OK;
}

bool datafile_read_all(int fd, std::size_t size, std::vector<unsigned char>* bytes)
{
    bytes->resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, bytes->data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // A file cut while we read it is taken as far as it goes; the checks judge what is there.
    bytes->resize(got);
    return true;
}

// ---- little-endian fields ---------------------------------------------------------------

unsigned u16(const unsigned char* p)
{
    return p[0] | (p[1] << 8);
}

std::uint32_t u32(const unsigned char* p)
{
    return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}

// ---- memory files for the library decoders -----------------------------------------------

struct DatafileMemory {
    const unsigned char* bytes;
    std::size_t size, at;
};

int mem_fclose(void*)
{
    return 0;
}

int mem_getc(void* u)
{
    auto* m = static_cast<DatafileMemory*>(u);
    return m->at < m->size ? m->bytes[m->at++] : EOF;
}

int mem_ungetc(int c, void* u)
{
    auto* m = static_cast<DatafileMemory*>(u);
    if (m->at == 0)
        return EOF;
    --m->at;
    return c;
}

long mem_fread(void* p, long n, void* u)
{
    auto* m = static_cast<DatafileMemory*>(u);
    if (n <= 0)
        return 0;
    const std::size_t count = std::min(static_cast<std::size_t>(n), m->size - m->at);
    std::memcpy(p, m->bytes + m->at, count);
    m->at += count;
    return static_cast<long>(count);
}

int mem_putc(int, void*)
{
    return EOF;
}

long mem_fwrite(const void*, long, void*)
{
    return 0;
}

// The library seeks forward only, relative to where it is.
int mem_fseek(void* u, int offset)
{
    auto* m = static_cast<DatafileMemory*>(u);
    if (offset < 0 || static_cast<std::size_t>(offset) > m->size - m->at) {
        m->at = m->size;
        return -1;
    }
    m->at += static_cast<std::size_t>(offset);
    return 0;
}

int mem_feof(void* u)
{
    auto* m = static_cast<DatafileMemory*>(u);
    return m->at >= m->size;
}

int mem_ferror(void*)
{
    return 0;
}

const PACKFILE_VTABLE datafile_memory_vtable = {mem_fclose, mem_getc,   mem_ungetc, mem_fread, mem_putc,
                                                mem_fwrite, mem_fseek, mem_feof,   mem_ferror};

// ---- TGA --------------------------------------------------------------------------------

constexpr std::size_t TGA_HEADER = 18;
constexpr int TGA_PALETTE_MAX = 256;

// Bytes per pixel of a TGA the image library decodes, 0 for one it refuses.
int tga_pixel_bytes(int kind, int palette_type, int bpp)
{
    switch (kind) {
    case 1:   // colour-mapped
        return (palette_type == 1 && bpp == 8) ? 1 : 0;
    case 2:   // true colour
        if (palette_type != 0)
            return 0;
        return (bpp == 15 || bpp == 16) ? 2 : (bpp == 24 || bpp == 32) ? bpp / 8 : 0;
    case 3:   // grey
        return (palette_type == 0 && bpp == 8) ? 1 : 0;
    default:
        return 0;
    }
}

// The library decodes each row's packets on its own, so a run across a row's end does not
// carry on into the next row (the format forbids it): such a stream never decodes as it says.
bool tga_rle_is_whole(const unsigned char* b, std::size_t size, std::size_t at, unsigned w, unsigned h,
                      int pixel_bytes)
{
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w;) {
            if (at >= size)
                return false;
            const unsigned head = b[at++];
            const unsigned count = (head & 0x7F) + 1;
            if (count > w - x)
                return false;
            const std::size_t data = (head & 0x80) ? pixel_bytes : static_cast<std::size_t>(count) * pixel_bytes;
            if (data > size - at)
                return false;
            at += data;
            x += count;
        }
    }
    return true;
}

bool tga_is_whole(const unsigned char* b, std::size_t size, int max_side)
{
    if (size < TGA_HEADER)
        return false;
    const int palette_type = b[1];
    const unsigned palette_colours = u16(b + 5), palette_bits = b[7];
    const unsigned w = u16(b + 12), h = u16(b + 14);
    const int kind = b[2] & 7;
    const bool rle = (b[2] & 8) != 0;
    if (w == 0 || h == 0 || w > static_cast<unsigned>(max_side) || h > static_cast<unsigned>(max_side))
        return false;
    const int pixel_bytes = tga_pixel_bytes(kind, palette_type, b[16]);
    if (pixel_bytes == 0)
        return false;
    std::size_t at = TGA_HEADER + b[0];
    if (palette_type == 1) {
        // The library keeps at most 256 palette entries and reads only these entry sizes.
        const std::size_t entry = palette_bits == 16 ? 2 : palette_bits == 24 ? 3 : palette_bits == 32 ? 4 : 0;
        if (entry == 0 || palette_colours > TGA_PALETTE_MAX)
            return false;
        at += entry * palette_colours;
    }
    if (at > size)
        return false;
    if (rle)
        return tga_rle_is_whole(b, size, at, w, h, pixel_bytes);
    return static_cast<std::uint64_t>(w) * h * static_cast<unsigned>(pixel_bytes) <= size - at;
}

// ---- PCX --------------------------------------------------------------------------------

constexpr std::size_t PCX_HEADER = 128;
constexpr int PCX_PALETTE_MARK = 12;
constexpr std::size_t PCX_PALETTE_BYTES = 256 * 3;

// Walks the RLE stream exactly as the library decodes it: every row reads runs until
// bytes-per-line times planes bytes are covered (a run may overshoot; the rest is dropped).
// Returns the offset after the pixel data, 0 when the file ends first.
std::size_t pcx_stream_end(const unsigned char* b, std::size_t size, long rows, long row_bytes)
{
    std::size_t at = PCX_HEADER;
    for (long y = 0; y < rows; ++y) {
        for (long x = 0; x < row_bytes;) {
            if (at >= size)
                return 0;
            const unsigned c = b[at++];
            long count = 1;
            if ((c & 0xC0) == 0xC0) {
                count = c & 0x3F;
                if (at >= size)
                    return 0;
                ++at;
            }
            x += count;
        }
    }
    return at;
}

bool pcx_is_whole(const unsigned char* b, std::size_t size, int max_side)
{
    if (size < PCX_HEADER || b[3] != 8)
        return false;
    const long w = static_cast<long>(u16(b + 8)) - static_cast<long>(u16(b + 4)) + 1;
    const long h = static_cast<long>(u16(b + 10)) - static_cast<long>(u16(b + 6)) + 1;
    const int planes = b[65];
    const long bytes_per_line = u16(b + 66);
    if (w < 1 || h < 1 || w > max_side || h > max_side || (planes != 1 && planes != 3))
        return false;
    // Fewer bytes a line than pixels would leave the rest of every row undecoded.
    if (bytes_per_line < w)
        return false;
    const std::size_t end = pcx_stream_end(b, size, h, bytes_per_line * planes);
    if (end == 0)
        return false;
    if (planes == 3)
        return true;
    // An 8-bit picture's colours follow the pixels: the library takes the first mark byte
    // after them and the 768 bytes after it.
    const void* mark = std::memchr(b + end, PCX_PALETTE_MARK, size - end);
    if (mark == nullptr)
        return false;
    const std::size_t palette = static_cast<const unsigned char*>(mark) - b + 1;
    return size - palette >= PCX_PALETTE_BYTES;
}

// ---- WAV --------------------------------------------------------------------------------

constexpr std::size_t RIFF_HEADER = 12;
constexpr std::size_t CHUNK_HEADER = 8;
constexpr std::uint32_t FMT_BYTES = 16;
constexpr std::uint32_t WAV_PCM = 1;
constexpr std::uint32_t WAV_RATE_MAX = 0x7FFFFFFF;   // the library keeps the rate in an int

// The end of the first data chunk of a WAV the library can play as it says, 0 when none.
// Chunks are walked as the library walks them (no pad bytes); every one must fit the file.
std::size_t wav_data_end(const unsigned char* b, std::size_t size)
{
    if (size < RIFF_HEADER || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return 0;
    unsigned frame_bytes = 0;   // 0 until a usable format chunk has been read
    for (std::size_t at = RIFF_HEADER; size - at >= CHUNK_HEADER;) {
        const unsigned char* id = b + at;
        const std::uint32_t len = u32(b + at + 4);
        at += CHUNK_HEADER;
        if (len > size - at)
            return 0;
        const unsigned char* body = b + at;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (len < FMT_BYTES)
                return 0;
            const unsigned channels = u16(body + 2), bits = u16(body + 14);
            const std::uint32_t rate = u32(body + 4);
            if (u16(body) != WAV_PCM || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
                rate == 0 || rate > WAV_RATE_MAX)
                return 0;
            frame_bytes = channels * bits / 8;
        } else if (std::memcmp(id, "data", 4) == 0) {
            // Whole frames only: a part of a frame at the end means the data was cut.
            if (frame_bytes == 0 || len < frame_bytes || len % frame_bytes != 0)
                return 0;
            return at + len;
        }
        at += len;
    }
    return 0;
}

// ---- XM ---------------------------------------------------------------------------------

constexpr std::size_t XM_HEADER_AT = 60;           // the header size field; sizes count from it
constexpr std::uint32_t XM_HEADER_FIELDS = 20;     // the header size field up to the BPM
constexpr std::uint32_t XM_PATTERN_HEADER = 9;
constexpr std::uint32_t XM_INSTRUMENT_FIELDS = 29; // up to the number of samples
constexpr std::uint32_t XM_INSTRUMENT_WITH_SAMPLES = 33;   // up to the sample header size
constexpr std::uint32_t XM_SAMPLE_LENGTH_FIELD = 4;
constexpr unsigned XM_BYTE_MAX = 255;

// Moves *at past `len` bytes if they are in the file.
bool xm_skip(std::size_t* at, std::uint64_t len, std::size_t size)
{
    if (len > size - *at)
        return false;
    *at += static_cast<std::size_t>(len);
    return true;
}

bool xm_patterns_fit(const unsigned char* b, std::size_t size, std::size_t* at, unsigned patterns)
{
    for (unsigned p = 0; p < patterns; ++p) {
        if (size - *at < XM_PATTERN_HEADER)
            return false;
        const std::uint32_t header = u32(b + *at);
        const unsigned packed = u16(b + *at + 7);
        if (header < XM_PATTERN_HEADER || !xm_skip(at, static_cast<std::uint64_t>(header) + packed, size))
            return false;
    }
    return true;
}

bool xm_instruments_fit(const unsigned char* b, std::size_t size, std::size_t* at, unsigned instruments)
{
    for (unsigned i = 0; i < instruments; ++i) {
        const std::size_t start = *at;
        if (size - start < XM_INSTRUMENT_FIELDS)
            return false;
        const std::uint32_t header = u32(b + start);
        const unsigned samples = u16(b + start + 27);
        const std::uint32_t least = samples > 0 ? XM_INSTRUMENT_WITH_SAMPLES : XM_INSTRUMENT_FIELDS;
        if (header < least || !xm_skip(at, header, size))
            return false;
        if (samples == 0)
            continue;
        const std::uint32_t sample_header = u32(b + start + 29);
        if (sample_header < XM_SAMPLE_LENGTH_FIELD)
            return false;
        // All sample headers first, then all their data.
        std::uint64_t data = 0;
        for (unsigned s = 0; s < samples; ++s) {
            const std::size_t h = *at;
            if (!xm_skip(at, sample_header, size))
                return false;
            data += u32(b + h);
        }
        if (!xm_skip(at, data, size))
            return false;
    }
    return true;
}

} // namespace

int DATAFILE_status(const char* path)
{
    struct stat st;
    const int r = PLATFORM_stat(path, &st);
    return datafile_status_of(r, st);
}

bool DATAFILE_missing(const char* path)
{
    return DATAFILE_status(path) == DATAFILE_MISSING;
}

int DATAFILE_read(const char* path, std::vector<unsigned char>* bytes)
{
    bytes->clear();
    const int before = DATAFILE_status(path);
    if (before != DATAFILE_OK)
        return before;
    // Without blocking: whatever took the file's place since the stat must not stall us, and
    // the fstat below decides on what was really opened.
    const int fd = PLATFORM_open_read(path);
    if (fd < 0)
        return errno == ENOENT ? DATAFILE_MISSING : DATAFILE_UNREADABLE;
    struct stat st;
    const int r = fstat(fd, &st);
    int status = datafile_status_of(r, st);
    if (status == DATAFILE_OK && !datafile_read_all(fd, static_cast<std::size_t>(st.st_size), bytes))
        status = DATAFILE_UNREADABLE;
    close(fd);
    if (status != DATAFILE_OK)
        bytes->clear();
    return status;
}

int DATAFILE_image_format(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr)
        return DATAFILE_OTHER_IMAGE;
    if (strcasecmp(dot, ".tga") == 0)
        return DATAFILE_TGA;
    if (strcasecmp(dot, ".pcx") == 0)
        return DATAFILE_PCX;
    return DATAFILE_OTHER_IMAGE;
}

bool DATAFILE_image_is_whole(const unsigned char* bytes, std::size_t size, int format, int max_side)
{
    if (max_side > DATAFILE_MAX_IMAGE_SIDE)
        max_side = DATAFILE_MAX_IMAGE_SIDE;
    if (format == DATAFILE_TGA)
        return tga_is_whole(bytes, size, max_side);
    if (format == DATAFILE_PCX)
        return pcx_is_whole(bytes, size, max_side);
    return false;
}

BITMAP* DATAFILE_decode_image(const unsigned char* bytes, std::size_t size, int format, int max_side)
{
    if (!DATAFILE_image_is_whole(bytes, size, format, max_side))
        return nullptr;
    DatafileMemory mem = {bytes, size, 0};
    PACKFILE* f = pack_fopen_vtable(&datafile_memory_vtable, &mem);
    if (f == nullptr)
        return nullptr;
    // A zeroed palette: colours an 8-bit picture leaves unset must not come from the stack.
    PALETTE pal;
    std::memset(pal, 0, sizeof pal);
    BITMAP* bmp = (format == DATAFILE_TGA) ? load_tga_pf(f, pal) : load_pcx_pf(f, pal);
    pack_fclose(f);
    return bmp;
}

bool DATAFILE_wav_is_whole(const unsigned char* bytes, std::size_t size)
{
    return wav_data_end(bytes, size) != 0;
}

SAMPLE* DATAFILE_decode_wav(const unsigned char* bytes, std::size_t size)
{
    const std::size_t end = wav_data_end(bytes, size);
    if (end == 0)
        return nullptr;
    // The library reads on past the data chunk and would make a second sample of a second
    // data chunk (losing the first): it sees only what the check passed.
    DatafileMemory mem = {bytes, end, 0};
    PACKFILE* f = pack_fopen_vtable(&datafile_memory_vtable, &mem);
    if (f == nullptr)
        return nullptr;
    SAMPLE* smp = load_wav_pf(f);
    pack_fclose(f);
    return smp;
}

bool DATAFILE_xm_is_playable(const unsigned char* bytes, std::size_t size)
{
    if (size < XM_HEADER_AT + 4)
        return false;
    const std::uint32_t header = u32(bytes + XM_HEADER_AT);
    if (header < XM_HEADER_FIELDS || header > size - XM_HEADER_AT)
        return false;
    const unsigned patterns = u16(bytes + 70), instruments = u16(bytes + 72);
    const unsigned tempo = u16(bytes + 76), bpm = u16(bytes + 78);
    // The library keeps both in a byte, so 256 would be 0 again.
    if (tempo == 0 || bpm == 0 || tempo > XM_BYTE_MAX || bpm > XM_BYTE_MAX)
        return false;
    std::size_t at = XM_HEADER_AT + header;
    return xm_patterns_fit(bytes, size, &at, patterns) && xm_instruments_fit(bytes, size, &at, instruments);
}
