// A packer for test fixtures: the LZSS and adaptive Huffman encoder that the
// expander's stream format requires, and the packed-file header writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zxtest {

using Bytes = std::vector<uint8_t>;

// Writes a stream symbol by symbol with its own copy of the adaptive model, so
// tests can also build streams no match finder would choose.
class StreamWriter {
 public:
  // Starts with the 4-byte unpacked size.
  explicit StreamWriter(uint32_t unpackedSize);
  void Literal(uint8_t b) { Symbol(b); }
  // A match of 3 to 60 bytes at ring distance position + 1.
  void Match(uint16_t length, uint16_t position);
  void Symbol(uint16_t s);
  void Position(uint16_t p);
  void Bits(uint32_t value, unsigned count);
  // The stream, the last byte padded with zero bits.
  Bytes Finish();

 private:
  void StartModel();
  void Update(uint16_t s);
  void Rebuild();

  Bytes out_;
  uint32_t acc_ = 0;
  unsigned accBits_ = 0;
  std::vector<uint16_t> freq_, child_, parent_;
};

// The whole stream for data: greedy matches from hash chains over the ring's
// initial contents and the data (chainLimit 0: literals only).
Bytes PackStream(const Bytes& data, unsigned chainLimit = 32);

struct PackedHeader {
  std::string storedName;
  uint16_t time = 0;
  uint16_t date = 0;
  uint16_t attributes = 0;
};
// "ZELLZK", the name length and name, time, date, attributes, then the stream.
Bytes PackFile(const PackedHeader& h, const Bytes& stream);

// Deterministic test data.
Bytes RandomBytes(size_t n, uint32_t seed);
// Text-like data: words from a small vocabulary with occasional noise, so
// that matches of every length and many literals occur.
Bytes TextLike(size_t n, uint32_t seed);

}  // namespace zxtest
