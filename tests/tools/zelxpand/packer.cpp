// The fixture packer: adaptive Huffman symbol coder, position prefix coder,
// greedy LZSS match finder and the packed-file header.
#include "tests/tools/zelxpand/packer.h"

#include <algorithm>
#include <stdexcept>

namespace zxtest {

namespace {

// Builds test files for the expander from raw bytes. PackStream searches a 4096-byte history for
// repeats and feeds literals and matches to a StreamWriter, which codes a symbol with the current
// adaptive tree and then updates that tree, so a decoder making the same updates stays in step.
// Match positions use a fixed prefix code instead. PackFile puts the header before the finished
// stream, while RandomBytes and TextLike supply repeatable input. Calls on a writer must follow
// stream order, with Finish last.
constexpr unsigned kSymbols = 314;
constexpr unsigned kNodes = 2 * kSymbols - 1;
constexpr unsigned kRootNode = kNodes - 1;
constexpr unsigned kRing = 4096;
constexpr unsigned kMaxMatch = 60;
constexpr unsigned kWritePos = kRing - kMaxMatch;

// The prefix code of the upper 6 position bits: lengths 3, 4 (x3), 5 (x8),
// 6 (x12), 7 (x24), 8 (x16), codes assigned in ascending order.
struct PrefixCode {
  uint8_t code, bits;
};
std::vector<PrefixCode> UpperCodes() {
  std::vector<PrefixCode> codes;
  const std::pair<unsigned, unsigned> runs[] = {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}};
  unsigned next = 0;  // first table byte of the next upper value
  for (auto [count, bits] : runs) {
    for (unsigned k = 0; k < count; ++k) {
      // A code of this length covers 2^(8 - bits) of the 256 byte values. The 3-bit code takes 0
      // to 31, so the first 4-bit code starts at 32 and is 32 >> 4 = 2, or 0010.
      codes.push_back({uint8_t(next >> (8 - bits)), uint8_t(bits)});
      next += 1u << (8 - bits);
    }
  }
  if (codes.size() != 64 || next != 256) throw std::logic_error("position code rule");
  return codes;
}

}  // namespace

StreamWriter::StreamWriter(uint32_t unpackedSize) {
  for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(unpackedSize >> (8 * i)));
  StartModel();
}

void StreamWriter::Bits(uint32_t value, unsigned count) {
  // At most 7 bits wait in acc_, so 24 can be added at once.
  while (count > 0) {
    unsigned take = count > 24 ? 24 : count;
    count -= take;
    acc_ = (acc_ << take) | ((value >> count) & ((1u << take) - 1));
    accBits_ += take;
    while (accBits_ >= 8) {
      accBits_ -= 8;
      out_.push_back(uint8_t(acc_ >> accBits_));
    }
    acc_ &= (1u << accBits_) - 1;
  }
}

Bytes StreamWriter::Finish() {
  if (accBits_) Bits(0, 8 - accBits_);
  return out_;
}

// Nodes stay ordered by frequency, siblings side by side, the root last. A child_ value of kNodes
// or more marks a leaf and holds symbol + kNodes; a smaller one is the first of two adjacent
// children.
void StreamWriter::StartModel() {
  freq_.assign(kNodes + 1, 0);
  child_.assign(kNodes, 0);
  parent_.assign(kNodes + kSymbols, 0);
  for (unsigned s = 0; s < kSymbols; ++s) {
    freq_[s] = 1;
    child_[s] = uint16_t(s + kNodes);
    parent_[s + kNodes] = uint16_t(s);
  }
  for (unsigned j = kSymbols, i = 0; j < kNodes; ++j, i += 2) {
    freq_[j] = uint16_t(freq_[i] + freq_[i + 1]);
    child_[j] = uint16_t(i);
    parent_[i] = parent_[i + 1] = uint16_t(j);
  }
  // This sentinel past the root stops the scans in Update, and the root's parent 0 ends its climb.
  freq_[kNodes] = 0xFFFF;
  parent_[kRootNode] = 0;
}

void StreamWriter::Rebuild() {
  unsigned leaves = 0;
  for (unsigned n = 0; n < kNodes; ++n) {
    if (child_[n] >= kNodes) {
      // Rounding up keeps a frequency from falling to 0. Leaves move forward in place, and no
      // unread entry is overwritten because leaves is at most n.
      freq_[leaves] = uint16_t((freq_[n] + 1) / 2);
      child_[leaves] = child_[n];
      ++leaves;
    }
  }
  // Pairs are joined from the lowest frequency up, each sum inserted behind entries not greater
  // than it. That spot lies beyond the pair itself, so child indexes stored earlier stay valid.
  for (unsigned j = kSymbols, pair = 0; j < kNodes; ++j, pair += 2) {
    uint16_t f = uint16_t(freq_[pair] + freq_[pair + 1]);
    unsigned k = j;
    while (f < freq_[k - 1]) --k;
    for (unsigned m = j; m > k; --m) {
      freq_[m] = freq_[m - 1];
      child_[m] = child_[m - 1];
    }
    freq_[k] = f;
    child_[k] = uint16_t(pair);
  }
  for (unsigned n = 0; n < kNodes; ++n) {
    unsigned c = child_[n];
    parent_[c] = uint16_t(n);
    if (c < kNodes) parent_[c + 1] = uint16_t(n);
  }
}

void StreamWriter::Update(uint16_t s) {
  // Rebuilding before the increment keeps counts within 16 bits and below the sentinel.
  if (freq_[kRootNode] >= 0x8000) Rebuild();
  unsigned c = parent_[s + kNodes];
  do {
    uint16_t k = uint16_t(freq_[c] + 1);
    freq_[c] = k;
    // Raising c would break the order, so it trades places with the last node of its old
    // frequency. With counts 3, 3, 3, 5 and the first raised to 4, l stops at the third, giving 3,
    // 3, 4, 5.
    if (k > freq_[c + 1]) {
      unsigned l = c + 1;
      while (k > freq_[l + 1]) ++l;
      freq_[c] = freq_[l];
      freq_[l] = k;
      unsigned a = child_[c], b = child_[l];
      child_[c] = uint16_t(b);
      child_[l] = uint16_t(a);
      parent_[a] = uint16_t(l);
      if (a < kNodes) parent_[a + 1] = uint16_t(l);
      parent_[b] = uint16_t(c);
      if (b < kNodes) parent_[b + 1] = uint16_t(c);
      c = l;
    }
    c = parent_[c];
  } while (c != 0);
}

void StreamWriter::Symbol(uint16_t s) {
  if (s >= kSymbols) throw std::out_of_range("symbol");
  // The path from the root: each node is its parent's first or second child.
  uint32_t code = 0;
  unsigned length = 0;
  for (unsigned n = parent_[s + kNodes]; n != kRootNode; n = parent_[n], ++length) {
    if (length == 32) throw std::logic_error("code longer than 32 bits");
    code |= uint32_t(n - child_[parent_[n]]) << length;
  }
  Bits(code, length);  // bit 0 is the leaf's, so the root's comes out first
  // The update must follow the output, since a decoder learns the symbol only by reading its code
  // in the old tree.
  Update(s);
}

// Position 100 has upper part 1 and lower part 36, so it goes out as 0010 then 100100. From 4096
// on, codes.at throws.
void StreamWriter::Position(uint16_t p) {
  static const std::vector<PrefixCode> codes = UpperCodes();
  const PrefixCode& c = codes.at(p >> 6);
  Bits(c.code, c.bits);
  Bits(p & 0x3Fu, 6);
}

void StreamWriter::Match(uint16_t length, uint16_t position) {
  if (length < 3 || length > kMaxMatch || position >= kRing) throw std::out_of_range("match");
  Symbol(uint16_t(255 + length - 2));
  Position(position);
}

Bytes PackStream(const Bytes& data, unsigned chainLimit) {
  StreamWriter w(uint32_t(data.size()));
  if (data.empty()) return w.Finish();
  // The ring before the first byte, oldest first: the 60 slots from the write
  // position on hold 0, the rest blanks.
  Bytes buf(kRing, 0x20);
  std::fill(buf.begin(), buf.begin() + (kRing - kWritePos), 0);
  buf.insert(buf.end(), data.begin(), data.end());

  constexpr unsigned kHashBits = 15;
  std::vector<int32_t> head(1u << kHashBits, -1);
  std::vector<int32_t> prev(buf.size(), -1);
  auto hash = [&](size_t i) {
    return ((unsigned(buf[i]) << 10) ^ (unsigned(buf[i + 1]) << 5) ^ buf[i + 2]) & ((1u << kHashBits) - 1);
  };
  auto insert = [&](size_t i) {
    // The hash reads three bytes, so the last two positions stay out of the chains.
    if (i + 2 >= buf.size()) return;
    unsigned h = hash(i);
    prev[i] = head[h];
    head[h] = int32_t(i);
  };
  for (size_t i = 0; i < kRing; ++i) insert(i);

  size_t i = kRing;
  while (i < buf.size()) {
    size_t left = buf.size() - i;
    unsigned best = 0;
    size_t bestDist = 0;
    if (chainLimit && left >= 3) {
      unsigned maxLen = unsigned(std::min<size_t>(kMaxMatch, left));
      unsigned tries = 0;
      for (int32_t c = head[hash(i)]; c >= 0 && tries < chainLimit; c = prev[size_t(c)], ++tries) {
        size_t dist = i - size_t(c);
        // Chains run from newest to oldest, so the first distance over 4096 ends the search, and
        // equal lengths keep the nearer match. A match may run past i into its own output:
        // distance 1 with length 60 repeats one byte.
        if (dist > kRing) break;
        unsigned len = 0;
        while (len < maxLen && buf[size_t(c) + len] == buf[i + len]) ++len;
        if (len > best) {
          best = len;
          bestDist = dist;
          if (len == maxLen) break;
        }
      }
    }
    // Different byte triples can share a hash, so a chain may offer fewer than 3 equal bytes; a
    // literal is written then.
    if (best >= 3) {
      w.Match(uint16_t(best), uint16_t(bestDist - 1));
      for (unsigned k = 0; k < best; ++k) insert(i + k);
      i += best;
    } else {
      w.Literal(buf[i]);
      insert(i);
      ++i;
    }
  }
  return w.Finish();
}

Bytes PackFile(const PackedHeader& h, const Bytes& stream) {
  if (h.storedName.size() > 255) throw std::length_error("stored name");
  Bytes out;
  out.reserve(13 + h.storedName.size() + stream.size());
  for (char c : std::string("ZELLZK") + char(h.storedName.size()) + h.storedName) out.push_back(uint8_t(c));
  for (uint16_t v : {h.time, h.date, h.attributes}) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

Bytes RandomBytes(size_t n, uint32_t seed) {
  Bytes out(n);
  // The xorshift steps would turn 0 into 0 forever, so seed 0 counts as 1.
  uint32_t x = seed ? seed : 1;
  for (uint8_t& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x >> 24);
  }
  return out;
}

Bytes TextLike(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"PRINT", "FOR", "NEXT", "the", "Datei", "expandiere", "  ",
                                       "IF", "THEN", "ELSE", "END", "x", "y%", "=", "+", "\r\n",
                                       "PROCEDURE", "RETURN", "0123456789", "GOSUB"};
  Bytes noise = RandomBytes(n, seed ^ 0x9E3779B9u);
  Bytes out;
  out.reserve(n + 16);
  uint32_t x = seed ? seed : 7;
  size_t k = 0;
  while (out.size() < n) {
    x = x * 1103515245u + 12345u;
    unsigned r = (x >> 16) & 0x7FFF;
    if (r % 23 == 0) {
      out.push_back(noise[k++ % noise.size()]);
    } else {
      const char* w = kWords[r % (sizeof kWords / sizeof *kWords)];
      while (*w) out.push_back(uint8_t(*w++));
      out.push_back(' ');
    }
  }
  // The last word may overrun n, so the surplus is cut.
  out.resize(n);
  return out;
}

}  // namespace zxtest
