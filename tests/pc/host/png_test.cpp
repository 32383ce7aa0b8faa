// PNG pictures: the checks against their published check values, the zlib
// stream through a small inflater written here from the format's description,
// the chunks of a picture, and --png-dump of a headless session that draws a
// planar test pattern.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/host/png.h"
#include "pc/host/session.h"
#include "pc/machine.h"
#include "tests/support/run_program.h"

namespace pc::host {
namespace {

// --- a small inflater: stored and fixed-code blocks, which is all the writer makes ---

class Inflater {
 public:
  // Keeps a view, not a copy: the compressed bytes must outlive the inflater.
  explicit Inflater(std::string_view in) : in_(in) {}

  // False when the data is not a well-formed stream of those blocks.
  bool Run(std::string& out) {
    for (;;) {
      const uint32_t final = Bits(1);
      const uint32_t type = Bits(2);
      if (type == 0) {
        // A stored block's lengths start on a byte boundary, so the rest of the current byte is
        // skipped: bit 3 moves to 8, while 8 stays 8.
        bit_ = (bit_ + 7) & ~size_t(7);
        const uint32_t len = Bits(16), nlen = Bits(16);
        // The second length is the complement of the first: 0005h must be followed by FFFAh.
        if ((len ^ 0xFFFF) != nlen) return false;
        for (uint32_t i = 0; i < len; ++i) out.push_back(static_cast<char>(Bits(8)));
      } else if (type == 1) {
        if (!Fixed(out)) return false;
      } else {
        return false;
      }
      // Running out of input only sets the flag, so it has to be checked before the final bit can
      // report success.
      if (bad_) return false;
      if (final) return true;
    }
  }
  // Counts a partly used last byte as used: 10 bits make 2 bytes.
  size_t BytesUsed() const { return (bit_ + 7) / 8; }

 private:
  // Takes bits from the low end of each byte, and the first one read becomes bit 0 of the value.
  // Past the end it returns 0 and sets bad_, which is never cleared, so callers may check it after
  // several reads.
  uint32_t Bits(unsigned n) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i, ++bit_) {
      if (bit_ / 8 >= in_.size()) {
        bad_ = true;
        return 0;
      }
      v |= uint32_t((static_cast<uint8_t>(in_[bit_ / 8]) >> (bit_ % 8)) & 1) << i;
    }
    return v;
  }
  // A Huffman code: its bits arrive first bit first.
  uint32_t Code(unsigned n, uint32_t code = 0) {
    // Puts the first bit highest, the reverse of Bits. Passing in a code already read makes it
    // longer, which is how Symbol goes from 7 bits to 8 and 9.
    for (unsigned i = 0; i < n; ++i) code = (code << 1) | Bits(1);
    return code;
  }
  // The fixed codes are 7, 8 or 9 bits long and none begins another, so the shortest match is
  // final. For example, the 8-bit code 91h gives 61h, 'a', and seven zero bits give 256, the end
  // of the block.
  int Symbol() {
    uint32_t c = Code(7);
    if (c <= 0x17) return int(256 + c);
    c = Code(1, c);
    if (c >= 0x30 && c <= 0xBF) return int(c - 0x30);
    if (c >= 0xC0 && c <= 0xC7) return int(280 + c - 0xC0);
    c = Code(1, c);
    if (c >= 0x190 && c <= 0x1FF) return int(144 + c - 0x190);
    bad_ = true;
    return 256;
  }
  bool Fixed(std::string& out) {
    static constexpr int kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr int kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                          33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                          1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
    static constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      const int sym = Symbol();
      // This must come before the symbol is used: exhausted input reads as zero bits, which would
      // pass for a proper end of block.
      if (bad_) return false;
      if (sym < 256) {
        out.push_back(static_cast<char>(sym));
        continue;
      }
      if (sym == 256) return true;
      // 286 and 287 have codes but no length, and would index past the 29-entry tables.
      if (sym > 285) return false;
      // The symbol picks a base and a number of extra bits: 266 has base 13 and one extra bit, so
      // it means 13 or 14 bytes.
      const int len = kLenBase[sym - 257] + int(Bits(unsigned(kLenExtra[sym - 257])));
      // The distance code is read high bit first, but its extra bits come low bit first. Code 4
      // has base 5 and one extra bit, so it means 5 or 6 back.
      const auto dc = Code(5);
      if (dc > 29) return false;
      const size_t dist = size_t(kDistBase[dc]) + Bits(unsigned(kDistExtra[dc]));
      if (dist > out.size()) return false;
      // Copies byte by byte because the source may overlap what is being written: distance 1
      // repeats the last byte len times.
      for (int i = 0; i < len; ++i) out.push_back(out[out.size() - dist]);
    }
  }

  std::string_view in_;
  size_t bit_ = 0;
  bool bad_ = false;
};

uint32_t Be32(std::string_view s, size_t at) {
  // Goes through uint8_t because char may be signed, and a byte such as 89h would otherwise spread
  // its sign over the higher bits.
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
         uint8_t(s[at + 3]);
}

// The zlib stream's content; fails the test when it is not well formed.
std::string Unzlib(std::string_view z) {
  EXPECT_GE(z.size(), 6u);
  // EXPECT does not stop the function, and with a shorter input the checksum position below would
  // wrap around.
  if (z.size() < 6) return {};
  EXPECT_EQ(uint8_t(z[0]) & 0x0F, 8);  // deflate
  // The two header bytes, read as one big-endian number, must divide by 31: 78h 01h is 30721, or
  // 31 * 991.
  EXPECT_EQ((uint8_t(z[0]) * 256 + uint8_t(z[1])) % 31, 0);
  std::string out;
  Inflater inf(z.substr(2));
  EXPECT_TRUE(inf.Run(out));
  // Two header bytes, the blocks and four checksum bytes must account for the whole stream, with
  // nothing left between or after them.
  EXPECT_EQ(2 + inf.BytesUsed() + 4, z.size());
  EXPECT_EQ(Be32(z, z.size() - 4), Adler32(out));
  return out;
}

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(uint32_t x, uint32_t y) const { return rgb[size_t(y) * width + x]; }
};

// Reads a PNG as the writer makes it: 8-bit palette, no interlace, filter 0.
Picture DecodePng(const std::string& png) {
  Picture pic;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n"));
  std::vector<uint32_t> palette;
  std::string idat;
  bool ended = false;
  // 12 bytes is the smallest chunk: length, type and CRC around an empty body.
  for (size_t at = 8; at + 12 <= png.size() && !ended;) {
    const uint32_t len = Be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::string body = png.substr(at + 8, len);
    // The CRC covers the type and the body but not the length field, hence 4 + len bytes from the
    // type on.
    EXPECT_EQ(Be32(png, at + 8 + len), Crc32(png.substr(at + 4, 4 + len))) << type;
    if (type == "IHDR") {
      pic.width = Be32(body, 0);
      pic.height = Be32(body, 4);
      // Depth 8, colour type 3 (palette), then zeros for compression, filter and interlace. The
      // explicit length keeps the zeros from ending the literal early.
      EXPECT_EQ(body.substr(8), std::string("\x08\x03\x00\x00\x00", 5));
    } else if (type == "PLTE") {
      EXPECT_EQ(len % 3, 0u);
      for (size_t i = 0; i + 2 < body.size(); i += 3)
        palette.push_back((uint32_t(uint8_t(body[i])) << 16) | (uint32_t(uint8_t(body[i + 1])) << 8) |
                          uint8_t(body[i + 2]));
    } else if (type == "IDAT") {
      // The compressed stream may be split over several chunks, so it is joined before it is
      // inflated.
      idat += body;
    } else if (type == "IEND") {
      ended = true;
      EXPECT_EQ(at + 12, png.size());
    }
    at += 12 + len;
  }
  EXPECT_TRUE(ended);
  const std::string raw = Unzlib(idat);
  EXPECT_EQ(raw.size(), size_t(pic.height) * (pic.width + 1));
  // Each row has a filter byte in front, so 640x480 needs 480 * 641 bytes. With another size the
  // loop below could read outside the data.
  if (raw.size() != size_t(pic.height) * (pic.width + 1)) return pic;
  for (uint32_t y = 0; y < pic.height; ++y) {
    const size_t row = size_t(y) * (pic.width + 1);
    EXPECT_EQ(raw[row], 0) << "filter of row " << y;
    for (uint32_t x = 0; x < pic.width; ++x) {
      const auto i = uint8_t(raw[row + 1 + x]);
      EXPECT_LT(i, palette.size());
      pic.rgb.push_back(i < palette.size() ? palette[i] : 0);
    }
  }
  return pic;
}

TEST(Png, ChecksGiveTheirPublishedValues) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Adler32("Wikipedia"), 0x11E60398u);
  EXPECT_EQ(Adler32(""), 1u);
}

TEST(Png, CompressedDataInflatesBackExactly) {
  // The fixed seed gives the same noise on each run.
  std::mt19937 rng(7);
  std::string noise(5000, '\0');
  for (char& c : noise) c = static_cast<char>(rng() & 0xFF);
  // 300 rows of 641 bytes are 192300, so the size check at the end demands fewer than 3846 bytes.
  std::string rows;  // a picture's rows: long runs, each row like the one before
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 641; ++x) rows.push_back(static_cast<char>(x == 0 ? 0 : ((x / 40 + y / 100) & 15)));
  // The second copy of the noise starts 41000 bytes after the first, beyond the 32768 that a
  // distance can reach, so it must not be coded as a match to it.
  std::string farRepeat = noise.substr(0, 1000) + std::string(40000, 'x') + noise.substr(0, 1000);
  const std::vector<std::string> inputs = {"", "a", "abcabcabcabcabcabc", std::string(1000, '\0'), noise, rows,
                                           farRepeat, std::string(70000, '\xFF')};
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in.size());
    const std::string z = ZlibCompress(in);
    EXPECT_EQ(Unzlib(z), in);
  }
  // Repetitive data gets much smaller.
  EXPECT_LT(ZlibCompress(rows).size(), rows.size() / 50);
}

TEST(Png, APictureHoldsTheFramesPixelsAndPalette) {
  Frame f;
  f.width = 5;
  f.height = 3;
  // Colours 5 and 6 are left out on purpose of the pixels and the palette, so the indices in use
  // have a gap before 7.
  f.pixels = {0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 7, 7, 7, 7, 7};
  f.palette[0] = 0x000000;
  f.palette[1] = 0x123456;
  f.palette[2] = 0xFF0000;
  f.palette[3] = 0x00FF00;
  f.palette[4] = 0x0000FF;
  f.palette[7] = 0xABCDEF;
  const Picture p = DecodePng(EncodePng(f));
  ASSERT_EQ(p.width, 5u);
  ASSERT_EQ(p.height, 3u);
  ASSERT_EQ(p.rgb.size(), 15u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(p.At(uint32_t(x), uint32_t(y)), f.Rgb(x, y)) << x << "," << y;
}

// A program that draws 16 vertical bars of the 16 colours in mode 12h with
// write mode 2, and a white pixel at (1, 1) through the BIOS.
int DrawBars(Machine& m) {
  Regs r;
  r.SetAX(0x0012);
  m.Int(0x10, r);
  IoBus& io = m.Io();
  // Port 3CEh selects a graphics controller register and 3CFh writes it. In write mode 2 the low
  // four bits of a byte are a colour for its eight pixels.
  io.Out8(0x3CE, 0x05);
  io.Out8(0x3CF, 0x02);
  // 80 bytes of eight pixels make a row of 640. Five bytes share a colour, so each bar is 40
  // pixels wide and byte 79 gets colour 15.
  for (uint16_t y = 0; y < 480; ++y)
    for (uint16_t b = 0; b < 80; ++b) m.Mem().Write8(FarPtr(0xA000, uint16_t(y * 80 + b)), uint8_t(b / 5));
  // Goes back to write mode 0 before the BIOS draws its pixel.
  io.Out8(0x3CE, 0x05);
  io.Out8(0x3CF, 0x00);
  // AH 0Ch writes a pixel in the colour in AL, with the column in CX and the row in DX.
  r.SetAX(0x0C0F);
  r.SetBX(0);
  r.SetCX(1);
  r.SetDX(1);
  m.Int(0x10, r);
  return 0;
}

TEST(Png, HeadlessSessionWritesTheDisplayedFrame) {
  const std::string dir = zeltest::MakeTempDir();
  const std::string png = dir + "/bars.png";
  std::vector<std::string> args = {"bars", "--display=none", "--drive=C:" + dir, "--png-dump=" + png};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change until the run is over.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  EXPECT_EQ(RunDeliverable(int(args.size()), argv.data(), Deliverable{"BARS.EXE", DrawBars}), 0);

  std::ifstream in(png, std::ios::binary);
  ASSERT_TRUE(in) << png;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Picture p = DecodePng(bytes);
  ASSERT_EQ(p.width, 640u);
  ASSERT_EQ(p.height, 480u);
  // The 16 colours of a PC display, left to right.
  constexpr uint32_t kColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (uint32_t bar = 0; bar < 16; ++bar) {
    // Samples the first, middle and last row at both edges of each bar; bar 1 is checked at x 40
    // and 79.
    for (uint32_t y : {0u, 240u, 479u}) {
      EXPECT_EQ(p.At(bar * 40, y), kColours[bar]) << bar;
      EXPECT_EQ(p.At(bar * 40 + 39, y), kColours[bar]) << bar;
    }
  }
  // The pixel lies in the black first bar, and the one below it must still be black.
  EXPECT_EQ(p.At(1, 1), 0xFFFFFFu);
  EXPECT_EQ(p.At(1, 2), 0x000000u);
  // Small: the picture is mostly runs.
  EXPECT_LT(bytes.size(), 20000u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pc::host
