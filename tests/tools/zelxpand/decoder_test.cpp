// The stream decoder: hand-worked streams, round trips through the fixture
// packer, the block callbacks' cadence, the model's rebuild, and streams that
// end early or are followed by other data.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/zelxpand/packer.h"
#include "tools/zelxpand/decoder.h"

namespace {

using zelxpand::Decoder;
using zxtest::Bytes;

// Feeds a decoder from byte sources (one per stream, or shared) in blocks of
// at most `block` bytes and collects what it writes.
struct Harness {
  explicit Harness(size_t blockSize = zelxpand::kBufferSize) : block(blockSize) {
    d.SetCallbacks(
        [this](Decoder& dec) {
          ++reads;
          size_t n = std::min(this->block, src.size() - pos);
          std::copy_n(src.begin() + long(pos), n, dec.Input());
          pos += n;
          dec.SetInputFill(uint16_t(n));
        },
        [this](Decoder& dec) {
          writes.push_back({dec.ProducedCount(), dec.OutputCount()});
          out.insert(out.end(), dec.Output(), dec.Output() + dec.OutputCount());
        });
    d.AllocEngine();
    d.SetOutputCapacity(zelxpand::kBufferSize);
  }
  Bytes Decode(const Bytes& stream) {
    src = stream;
    pos = 0;
    out.clear();
    writes.clear();
    d.DecodeStream();
    return out;
  }

  struct Write {
    uint32_t produced;
    uint16_t count;
  };
  size_t block;
  Decoder d;
  Bytes src;
  size_t pos = 0;
  int reads = 0;
  Bytes out;
  std::vector<Write> writes;
};

Bytes Blanks(size_t n) { return Bytes(n, 0x20); }

TEST(ZelxpandDecoder, PositionCodeTableFollowsTheGroupRule) {
  struct Row {
    uint8_t byte, upper, length;
  };
  const Row rows[] = {{0x00, 0, 3},  {0x1F, 0, 3},  {0x20, 1, 4},  {0x2F, 1, 4},  {0x30, 2, 4},
                      {0x4F, 3, 4},  {0x50, 4, 5},  {0x57, 4, 5},  {0x58, 5, 5},  {0x8F, 11, 5},
                      {0x90, 12, 6}, {0x93, 12, 6}, {0x94, 13, 6}, {0xBF, 23, 6}, {0xC0, 24, 7},
                      {0xC1, 24, 7}, {0xC2, 25, 7}, {0xEF, 47, 7}, {0xF0, 48, 8}, {0xFF, 63, 8}};
  for (const Row& r : rows) {
    EXPECT_EQ(zelxpand::kPositionCodeTable[r.byte].upper, r.upper) << int(r.byte);
    EXPECT_EQ(zelxpand::kPositionCodeTable[r.byte].length, r.length) << int(r.byte);
  }
  // A prefix code: all entries of an upper value share their top L bits, and
  // no other entry has them.
  for (unsigned b = 0; b < 256; ++b) {
    const auto& e = zelxpand::kPositionCodeTable[b];
    for (unsigned c = 0; c < 256; ++c) {
      bool samePrefix = (b >> (8 - e.length)) == (c >> (8 - e.length));
      EXPECT_EQ(samePrefix, zelxpand::kPositionCodeTable[c].upper == e.upper) << b << " " << c;
    }
  }
}

// In the initial tree an 8-bit code x < 198 is symbol 116 + x; the others take
// a ninth bit b and give symbol 2x - 396 + b.
TEST(ZelxpandDecoder, HandWorkedStreams) {
  struct Case {
    const char* what;
    Bytes stream;
    Bytes expected;
  };
  const Case cases[] = {
      // 'A' = 65: x = 230, b = 1 -> 11100110 1.
      {"literal A", {0x01, 0, 0, 0, 0xE6, 0x80}, {'A'}},
      // Symbol 313 (length 60): x = 197 -> 11000101; position 0: 000 000000.
      {"length 60 at position 0 copies the blank pre-fill", {60, 0, 0, 0, 0xC5, 0x00, 0x00}, Blanks(60)},
      // Symbol 256 (length 3): x = 140 -> 10001100; position 4095: 11111111 111111.
      {"position 4095 reads the slots from the write position on", {3, 0, 0, 0, 0x8C, 0xFF, 0xFC}, Bytes(3, 0)},
      {"empty stream", {0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    Harness h;
    EXPECT_EQ(h.Decode(c.stream), c.expected) << c.what;
  }
}

// A first match of length 3 sees the ring as it starts: blanks in 0-4035,
// zeros from the write position 4036 on.
TEST(ZelxpandDecoder, FirstMatchSeesTheInitialRing) {
  struct Case {
    uint16_t position;
    Bytes expected;
  };
  const Case cases[] = {{0, Blanks(3)},
                        {4035, Blanks(3)},
                        {4036, {0, 0x20, 0x20}},
                        {4037, {0, 0, 0x20}},
                        {4095, {0, 0, 0}}};
  for (const Case& c : cases) {
    zxtest::StreamWriter w(3);
    w.Match(3, c.position);
    Harness h;
    EXPECT_EQ(h.Decode(w.Finish()), c.expected) << c.position;
  }
}

TEST(ZelxpandDecoder, OverlappingMatchRepeatsTheLastByte) {
  zxtest::StreamWriter w(62);
  w.Literal('x');
  w.Literal(255);
  w.Match(60, 0);
  Bytes expected = {'x'};
  expected.insert(expected.end(), 61, 255);
  Harness h;
  EXPECT_EQ(h.Decode(w.Finish()), expected);
}

// The size is checked between symbols only: a match runs to its end.
TEST(ZelxpandDecoder, MatchIsCopiedWholePastTheUnpackedSize) {
  zxtest::StreamWriter w(2);
  w.Match(60, 0);
  Harness h;
  EXPECT_EQ(h.Decode(w.Finish()), Blanks(60));
  ASSERT_EQ(h.writes.size(), 1u);
  EXPECT_EQ(h.writes[0].produced, 60u);
}

TEST(ZelxpandDecoder, RoundTripsAndWriteCadence) {
  struct Case {
    const char* what;
    Bytes data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"10239 bytes", zxtest::TextLike(10239, 1)},
      {"10240 bytes", zxtest::TextLike(10240, 2)},
      {"10241 bytes", zxtest::TextLike(10241, 3)},
      {"random", zxtest::RandomBytes(70000, 4)},
      {"all byte values", [] {
         Bytes b;
         for (int r = 0; r < 3; ++r)
           for (int v = 0; v < 256; ++v) b.push_back(uint8_t(v));
         return b;
       }()},
  };
  for (const Case& c : cases) {
    Harness h;
    EXPECT_EQ(h.Decode(zxtest::PackStream(c.data)), c.data) << c.what;
    // One call per full buffer, from the byte that filled it, then one for the rest.
    size_t full = c.data.size() / zelxpand::kBufferSize;
    size_t rest = c.data.size() % zelxpand::kBufferSize;
    ASSERT_EQ(h.writes.size(), full + (rest ? 1 : 0)) << c.what;
    for (size_t i = 0; i < h.writes.size(); ++i) {
      bool last = i == full;
      EXPECT_EQ(h.writes[i].count, last ? rest : zelxpand::kBufferSize) << c.what << " " << i;
      EXPECT_EQ(h.writes[i].produced, last ? c.data.size() : (i + 1) * zelxpand::kBufferSize) << c.what;
    }
    EXPECT_EQ(h.d.UnpackedSize(), c.data.size()) << c.what;
  }
}

// Literal-only and match-heavy streams long enough for dozens of rebuilds;
// also read a byte at a time, so every byte taken triggers a refill.
TEST(ZelxpandDecoder, LongStreamsThroughManyRebuilds) {
  Bytes text = zxtest::TextLike(300000, 9);
  Bytes random = zxtest::RandomBytes(200000, 10);
  Bytes runs;
  for (int i = 0; runs.size() < 200000; ++i) runs.insert(runs.end(), size_t(1 + i % 97), uint8_t(i % 5));
  for (const Bytes* data : {&text, &random, &runs}) {
    Harness h;
    EXPECT_TRUE(h.Decode(zxtest::PackStream(*data)) == *data);
    Harness literals;
    EXPECT_TRUE(literals.Decode(zxtest::PackStream(*data, 0)) == *data);
  }
  Bytes small = zxtest::TextLike(50000, 11);
  Harness bytewise(1);
  EXPECT_TRUE(bytewise.Decode(zxtest::PackStream(small)) == small);
}

TEST(ZelxpandDecoder, MultiMegabyteRoundTrip) {
  Bytes data = zxtest::TextLike(3u << 19, 12);
  Bytes random = zxtest::RandomBytes(1u << 19, 13);
  data.insert(data.begin() + (1 << 19), random.begin(), random.end());
  Harness h;
  EXPECT_TRUE(h.Decode(zxtest::PackStream(data, 8)) == data);
  EXPECT_EQ(h.writes.size(), (data.size() + zelxpand::kBufferSize - 1) / zelxpand::kBufferSize);
}

// The tree stays a tree in ascending frequency order with every internal
// node's frequency the sum of its children's, through updates and rebuilds.
void ExpectSoundTree(const zelxpand::EngineWorkArea& w) {
  using zelxpand::kNodeCount;
  for (unsigned n = 0; n + 1 < kNodeCount; ++n) ASSERT_LE(w.freq[n], w.freq[n + 1]) << n;
  ASSERT_EQ(w.freq[kNodeCount], 0xFFFF);
  std::vector<int> leafSeen(zelxpand::kSymbolCount, 0);
  for (unsigned n = 0; n < kNodeCount; ++n) {
    unsigned c = w.child[n];
    if (c >= kNodeCount) {
      ++leafSeen.at(c - kNodeCount);
      ASSERT_EQ(w.parent[c], n);
    } else {
      ASSERT_EQ(w.freq[n], uint16_t(w.freq[c] + w.freq[c + 1])) << n;
      ASSERT_EQ(w.parent[c], n);
      ASSERT_EQ(w.parent[c + 1], n);
    }
  }
  for (int seen : leafSeen) ASSERT_EQ(seen, 1);
  ASSERT_EQ(w.parent[zelxpand::kRoot], 0);
}

TEST(ZelxpandDecoder, ModelStaysSoundThroughUpdatesAndRebuilds) {
  Harness h;
  h.d.StartHuffman();
  ExpectSoundTree(h.d.Work());
  uint32_t x = 12345;
  int rebuilds = 0;
  for (int i = 0; i < 300000; ++i) {
    x = x * 1664525u + 1013904223u;
    // Skewed symbols: a few very common ones and a long tail.
    uint16_t s = (x >> 28) < 12 ? uint16_t((x >> 8) % 8) : uint16_t((x >> 8) % zelxpand::kSymbolCount);
    if (h.d.Work().freq[zelxpand::kRoot] >= zelxpand::kRebuildLimit) ++rebuilds;
    h.d.UpdateModel(s);
    if (i % 5000 == 0) ExpectSoundTree(h.d.Work());
  }
  ExpectSoundTree(h.d.Work());
  EXPECT_GT(rebuilds, 10);
}

// Worked by hand: symbol 0 counted until the root holds 8000h; the next update
// halves every leaf, rounding up, before it counts its own symbol.
TEST(ZelxpandDecoder, RebuildHalvesLeavesRoundingUp) {
  Harness h;
  h.d.StartHuffman();
  const auto& w = h.d.Work();
  int updates = 0;
  while (w.freq[zelxpand::kRoot] < zelxpand::kRebuildLimit) {
    h.d.UpdateModel(0);
    ++updates;
  }
  EXPECT_EQ(updates, 0x8000 - 314);
  h.d.UpdateModel(1);
  auto leafFreq = [&](unsigned s) { return w.freq[w.parent[s + zelxpand::kNodeCount]]; };
  EXPECT_EQ(leafFreq(0), (1 + updates + 1) / 2);
  EXPECT_EQ(leafFreq(1), 2);
  EXPECT_EQ(leafFreq(2), 1);
  EXPECT_EQ(w.freq[zelxpand::kRoot], (1 + updates + 1) / 2 + 2 + 312);
  ExpectSoundTree(w);
}

// Each stream starts from a fresh read: data after the first stream in the
// same input must not become the start of the second.
TEST(ZelxpandDecoder, LeftoverInputDoesNotStartTheNextStream) {
  Bytes a = zxtest::TextLike(5000, 20), b = zxtest::TextLike(7000, 21);
  Bytes first = zxtest::PackStream(a);
  first.insert(first.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x55});
  Harness h;
  EXPECT_EQ(h.Decode(first), a);
  EXPECT_EQ(h.Decode(zxtest::PackStream(b)), b);
}

// A stream cut short decodes on with zero bits up to its size and never reads
// past the input buffer (the sanitizers watch the buffer) or asks again.
TEST(ZelxpandDecoder, StreamCutShortEndsAtItsSize) {
  Bytes data = zxtest::TextLike(200000, 30);
  Bytes stream = zxtest::PackStream(data);
  for (size_t keep : {size_t(0), size_t(2), size_t(4), size_t(5), zelxpand::kBufferSize + size_t(0), stream.size() / 2}) {
    Bytes cut(stream.begin(), stream.begin() + long(keep));
    Harness h;
    Bytes out = h.Decode(cut);
    uint32_t size = h.d.UnpackedSize();
    EXPECT_GE(out.size(), size) << keep;
    EXPECT_LE(out.size(), size + 59u) << keep;
    EXPECT_LE(h.reads, int(keep / zelxpand::kBufferSize) + 2) << keep;
  }
  // Cut in the middle: what was decoded before the cut is right.
  Bytes half(stream.begin(), stream.begin() + long(stream.size() / 2));
  Harness h;
  Bytes out = h.Decode(half);
  ASSERT_EQ(h.d.UnpackedSize(), data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 50000, out.begin()));
}

}  // namespace
