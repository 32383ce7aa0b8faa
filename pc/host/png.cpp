// The PNG writer: chunks with their CRC-32, the zlib stream with one deflate
// block of fixed Huffman codes whose matches a hash-chained LZ77 finds.
#include "pc/host/png.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

namespace pc::host {

namespace {

// Each entry is what the CRC register becomes after a byte n is shifted out bit by bit, low bit
// first, so Crc32 can take a whole byte per lookup.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Deflate's length codes 257-285 and distance codes 0-29: base values and
// extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,   17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,  513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Also the size of the ring of chain links in Deflate, where position p uses slot p % 32768.
constexpr size_t kWindow = 32768;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
// Bounds the candidates tried per position, so repetitive input stays fast at the price of
// sometimes missing a longer match.
constexpr int kMaxChain = 48;
constexpr unsigned kHashBits = 15;

class BitWriter {
 public:
  // Bits go in from the least significant end of each byte.
  void Bits(uint32_t value, unsigned count) {
    acc_ |= uint64_t(value) << n_;
    n_ += count;
    while (n_ >= 8) {
      out_.push_back(static_cast<char>(acc_ & 0xFF));
      acc_ >>= 8;
      n_ -= 8;
    }
  }
  // Huffman codes are sent with their first bit first.
  void Code(uint32_t code, unsigned length) {
    // Bits sends the low end first, so the code is mirrored: literal 65 has code 0x71 (01110001)
    // and goes in as 0x8E (10001110).
    uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    Bits(reversed, length);
  }
  std::string Finish() {
    // Zero bits fill up the last partial byte; the buffer is then moved out, so the writer is
    // finished after this call.
    if (n_ > 0) Bits(0, 8 - n_);
    return std::move(out_);
  }

 private:
  std::string out_;
  uint64_t acc_ = 0;
  unsigned n_ = 0;
};

// The fixed literal/length code of a symbol 0-287.
void Literal(BitWriter& w, unsigned sym) {
  if (sym < 144) w.Code(0x30 + sym, 8);
  else if (sym < 256) w.Code(0x190 + (sym - 144), 9);
  else if (sym < 280) w.Code(sym - 256, 7);
  else w.Code(0xC0 + (sym - 280), 8);
}

// Needs a length of 3 to 258 and a distance of at least 1, or the downward searches run off the
// tables. Length 20 gives base 19, symbol 269 and extra value 1 in 2 bits; distance 100 gives base
// 97, code 13 and extra value 3 in 5 bits.
void Match(BitWriter& w, size_t length, size_t distance) {
  unsigned lc = 28;
  while (kLengthBase[lc] > length) --lc;
  Literal(w, 257 + lc);
  w.Bits(static_cast<uint32_t>(length - kLengthBase[lc]), kLengthExtra[lc]);
  unsigned dc = 29;
  while (kDistBase[dc] > distance) --dc;
  w.Code(dc, 5);
  w.Bits(static_cast<uint32_t>(distance - kDistBase[dc]), kDistExtra[dc]);
}

// Reads three bytes, so callers check that they exist. Different triples may share a bucket, which
// is why Deflate still compares the bytes.
uint32_t Hash3(const uint8_t* p) {
  const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Greedy matching: head holds the newest position of each hash and prev links to older ones, -1
// meaning none. Empty input yields just the block header and the end symbol.
std::string Deflate(std::string_view in) {
  const auto* data = reinterpret_cast<const uint8_t*>(in.data());
  const size_t n = in.size();
  BitWriter w;
  w.Bits(1, 1);  // the final block
  w.Bits(1, 2);  // fixed Huffman codes
  std::vector<int64_t> head(size_t(1) << kHashBits, -1);
  std::vector<int64_t> prev(kWindow, -1);
  auto insert = [&](size_t pos) {
    if (pos + kMinMatch > n) return;
    const uint32_t h = Hash3(data + pos);
    prev[pos % kWindow] = head[h];
    head[h] = int64_t(pos);
  };
  size_t i = 0;
  while (i < n) {
    size_t bestLen = 0, bestDist = 0;
    if (i + kMinMatch <= n) {
      int64_t cand = head[Hash3(data + i)];
      // A match may run past i into the bytes it produces itself: seven equal bytes become one
      // literal and a match of length 6 at distance 1.
      const size_t limit = std::min(kMaxMatch, n - i);
      for (int chain = 0; cand >= 0 && chain < kMaxChain; ++chain) {
        const auto c = size_t(cand);
        if (i - c > kWindow - 1) break;
        size_t len = 0;
        while (len < limit && data[c + len] == data[i + len]) ++len;
        // Strictly longer, so on a tie the nearest candidate wins; its distance never needs more
        // extra bits.
        if (len > bestLen) {
          bestLen = len;
          bestDist = i - c;
          if (len == limit) break;
        }
        const int64_t next = prev[c % kWindow];
        if (next >= cand) break;  // the slot was reused by a newer position
        cand = next;
      }
    }
    if (bestLen >= kMinMatch) {
      Match(w, bestLen, bestDist);
      // Positions inside the match are entered too, so later matches can start there.
      for (size_t k = 0; k < bestLen; ++k) insert(i + k);
      i += bestLen;
    } else {
      Literal(w, data[i]);
      insert(i);
      ++i;
    }
  }
  Literal(w, 256);  // end of block
  return w.Finish();
}

void Put32(std::string& s, uint32_t v) {
  for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<char>((v >> sh) & 0xFF));
}

// The length counts the body alone, while the CRC covers type and body. Type must supply four
// characters.
void Chunk(std::string& png, const char* type, const std::string& body) {
  Put32(png, static_cast<uint32_t>(body.size()));
  std::string typed(type, 4);
  typed += body;
  png += typed;
  Put32(png, Crc32(typed));
}

}  // namespace

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  // Inverting on entry and exit lets a result be passed back as crc to continue over further
  // bytes.
  uint32_t c = ~crc;
  for (char ch : bytes) c = kCrcTable[(c ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (c >> 8);
  return ~c;
}

uint32_t Adler32(std::string_view bytes) {
  uint32_t a = 1, b = 0;
  for (char ch : bytes) {
    // Reducing at every step keeps both sums below 65521, so each fits its 16-bit half of the
    // result; empty input gives 1.
    a = (a + static_cast<uint8_t>(ch)) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::string ZlibCompress(std::string_view bytes) {
  std::string z = "\x78\x01";  // deflate, 32 KB window, no dictionary; the check makes it a multiple of 31
  z += Deflate(bytes);
  Put32(z, Adler32(bytes));
  return z;
}

std::string EncodePng(const Frame& frame) {
  // PNG forbids a zero dimension, so an empty frame becomes one pixel of index 0.
  const auto w = static_cast<uint32_t>(std::max(frame.width, 1));
  const auto h = static_cast<uint32_t>(std::max(frame.height, 1));
  // The colours the picture uses decide how long the palette must be.
  unsigned colours = 1;
  // The highest index counts, not the number of different ones: pixels 0 and 5 alone give six
  // entries.
  for (uint8_t p : frame.pixels) colours = std::max(colours, unsigned(p) + 1);

  std::string png = "\x89PNG\r\n\x1A\n";
  std::string ihdr;
  Put32(ihdr, w);
  Put32(ihdr, h);
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  ihdr += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, deflate, no filter set, no interlace
  Chunk(png, "IHDR", ihdr);
  std::string plte;
  for (unsigned i = 0; i < colours; ++i) {
    const uint32_t c = frame.palette[i];
    plte.push_back(static_cast<char>((c >> 16) & 0xFF));
    plte.push_back(static_cast<char>((c >> 8) & 0xFF));
    plte.push_back(static_cast<char>(c & 0xFF));
  }
  Chunk(png, "PLTE", plte);
  // Each row: filter type 0 (none), then its palette indices.
  std::string raw;
  raw.reserve(size_t(h) * (w + 1));
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back('\0');
    for (uint32_t x = 0; x < w; ++x) {
      const bool inside = int(x) < frame.width && int(y) < frame.height;
      raw.push_back(static_cast<char>(inside ? frame.Index(int(x), int(y)) : 0));
    }
  }
  Chunk(png, "IDAT", ZlibCompress(raw));
  Chunk(png, "IEND", std::string());
  return png;
}

bool WritePng(const std::string& path, const Frame& frame) {
  // Opening truncates an existing file before encoding starts; binary mode keeps newline bytes
  // untranslated.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string png = EncodePng(frame);
  out.write(png.data(), std::streamsize(png.size()));
  return bool(out);
}

}  // namespace pc::host
