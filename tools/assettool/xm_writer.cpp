/*
 * Serialises a module into one growing byte buffer and only then opens the output, so the file is
 * written in a single call. The order of the writes is the file format: header, then patterns,
 * then instruments, each instrument followed at once by its sample header and sample data. Size
 * fields are literal numbers that must equal the bytes written after them, so adding or dropping a
 * field means changing its size too.
 */
#include "xm_writer.h"
#include <cmath>
#include <cstdio>

namespace {

struct Out {
    std::vector<uint8_t> bytes;
    void u8(int v) { bytes.push_back((uint8_t)v); }
    void u16(int v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); }
    void u32(long v) { u16((int)(v & 0xFFFF)); u16((int)((v >> 16) & 0xFFFF)); }
    void text(const std::string& s, std::size_t size)
    {
        // Fixed-width field: longer text is cut, shorter text is padded with zeros, and a full
        // field has no terminator.
        for (std::size_t i = 0; i < size; ++i)
            u8(i < s.size() ? s[i] : 0);
    }
};

// DUMB reads unpacked cells badly (note 0 becomes key-off), so every cell is packed with
// only the fields it uses.
void pack_cell(std::vector<uint8_t>& d, const XmCell& c)
{
    // The high bit marks a packed cell and the low bits tell which bytes follow. Note 49 with
    // instrument 1 and nothing else becomes 0x83, 49, 1.
    uint8_t flags = 0x80;
    if (c.note) flags |= 0x01;
    if (c.instr) flags |= 0x02;
    if (c.volume) flags |= 0x04;
    if (c.effect) flags |= 0x08;
    if (c.param) flags |= 0x10;
    d.push_back(flags);
    if (c.note) d.push_back(c.note);
    if (c.instr) d.push_back(c.instr);
    if (c.volume) d.push_back(c.volume);
    if (c.effect) d.push_back(c.effect);
    if (c.param) d.push_back(c.param);
}

void write_header(Out& o, const XmModule& m)
{
    o.text("Extended Module: ", 17);
    o.text(m.name, 20);
    o.u8(0x1A);
    o.text("plumquist assettool", 20);
    o.u16(0x0104);
    // Header size counted from this field itself: 4 + 8 * 2 + 256 = 276.
    o.u32(276);
    o.u16((int)m.orders.size());
    o.u16(m.restart);
    o.u16(m.channels);
    o.u16((int)m.patterns.size());
    o.u16((int)m.instruments.size());
    o.u16(1);   // linear frequency table
    o.u16(m.tempo);
    o.u16(m.bpm);
    for (int i = 0; i < 256; ++i)
        o.u8(i < (int)m.orders.size() ? m.orders[i] : 0);
}

void write_pattern(Out& o, const XmPattern& p)
{
    std::vector<uint8_t> data;
    for (const XmCell& c : p.cells)
        pack_cell(data, c);
    o.u32(9);
    o.u8(0);
    o.u16(p.rows);
    o.u16((int)data.size());
    o.bytes.insert(o.bytes.end(), data.begin(), data.end());
}

void write_instrument(Out& o, const XmInstrument& ins)
{
    o.u32(263);
    o.text(ins.name, 22);
    o.u8(0);
    o.u16(1);
    o.u32(40);
    // The note-to-sample map: all 96 notes play sample 0, the only one.
    for (int i = 0; i < 96; ++i)
        o.u8(0);
    for (int i = 0; i < 12; ++i) {
        const bool used = i < (int)ins.envelope.size();
        o.u16(used ? ins.envelope[i].tick : 0);
        o.u16(used ? ins.envelope[i].value : 0);
    }
    for (int i = 0; i < 12; ++i) {
        o.u16(0);
        o.u16(32);
    }
    o.u8((int)ins.envelope.size());
    o.u8(0);
    o.u8(ins.sustain_point < 0 ? 0 : ins.sustain_point);
    o.u8(0);
    o.u8(0);
    o.u8(0);
    o.u8(0);
    o.u8(0);
    int flags = 0;
    if (!ins.envelope.empty())
        flags |= 1;
    if (ins.sustain_point >= 0)
        flags |= 2;
    o.u8(flags);
    o.u8(0);
    o.u8(ins.vibrato_type);
    o.u8(ins.vibrato_sweep);
    o.u8(ins.vibrato_depth);
    o.u8(ins.vibrato_rate);
    o.u16(ins.fadeout);
    for (int i = 0; i < 22; ++i)
        o.u8(0);
    // The one sample header, then its delta-coded data.
    const long frames = (long)ins.data.size();
    // Length and loop are stored in bytes, while the fields count 16-bit frames, hence the
    // doubling.
    o.u32(frames * 2);
    o.u32(ins.loop_length ? ins.loop_start * 2L : 0);
    o.u32(ins.loop_length * 2L);
    o.u8(ins.volume);
    o.u8((uint8_t)(int8_t)ins.finetune);
    o.u8((ins.loop_length ? 1 : 0) | 0x10);
    o.u8(ins.panning);
    o.u8((uint8_t)(int8_t)ins.relative_note);
    o.u8(0);
    o.text(ins.name, 22);
    int16_t prev = 0;
    for (int16_t s : ins.data) {
        // Each value is the difference from the previous frame: 100, 150, 120 is stored as 100,
        // 50, -30. A jump beyond 16 bits wraps, and the reader's 16-bit sum wraps back.
        o.u16((uint16_t)(s - prev));
        prev = s;
    }
}

}  // namespace

void xm_tune(XmInstrument& ins, double rate)
{
    // Semitones above 8363 Hz, split into whole notes and 1/128ths: 44100 gives about 28.78, so
    // relative note 29 and finetune -28.
    const double t = 12.0 * std::log2(rate / 8363.0);
    ins.relative_note = (int)std::lround(t);
    ins.finetune = (int)std::lround(128.0 * (t - ins.relative_note));
    if (ins.finetune > 127) ins.finetune = 127;
    if (ins.finetune < -128) ins.finetune = -128;
}

bool xm_write(const XmModule& mod, const std::string& path)
{
    Out o;
    write_header(o, mod);
    for (const XmPattern& p : mod.patterns)
        write_pattern(o, p);
    for (const XmInstrument& ins : mod.instruments)
        write_instrument(o, ins);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(o.bytes.data(), 1, o.bytes.size(), f) == o.bytes.size();
    // Closing comes first so the file is closed even after a short write; it also flushes, so a
    // late disk error still gives false.
    return std::fclose(f) == 0 && ok;
}
