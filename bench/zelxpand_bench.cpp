// Decoding throughput of the packed-stream decoder against a plain C-style
// implementation of the same algorithm (global tables, a getc-like byte source).
#include <benchmark/benchmark.h>

#include <cstring>

// The fixture packer of the tests makes the input streams.
#include "tests/tools/zelxpand/packer.cpp"
#include "tools/zelxpand/decoder.h"

namespace {

// --- the plain reference -------------------------------------------------------
namespace ref {

// Compares zelxpand::Decoder with ref, a plain decoder of the same stream. In ref, Decode reads a
// four-byte size and lets StartHuff build the code tree; DecodeChar then yields a literal or a
// match length, and DecodePosition says how far back in the text_buf ring the match begins. Both
// sides decode the same two inputs, packed once on first use. The state of ref is global, so
// make_tables must run before Decode, and two decodes cannot overlap.
constexpr int N = 4096, F = 60, THRESHOLD = 2;
// 314 symbols: 256 literal bytes and 58 match lengths. Symbol 256 means length 3, symbol 313
// length 60.
constexpr int N_CHAR = 256 - THRESHOLD + F;
// A tree with 314 leaves has 627 nodes; the root is the last, at index 626.
constexpr int T = N_CHAR * 2 - 1, R = T - 1;
constexpr unsigned MAX_FREQ = 0x8000;

// A son value below T is the index of the first of two adjacent children; a value of T or more is
// a leaf for symbol son - T. That is why prnt has N_CHAR extra entries. freq stays in ascending
// order, with one sentinel past the root.
unsigned short freq[T + 1], prnt[T + N_CHAR], son[T];
unsigned char text_buf[N];
unsigned short getbuf;
unsigned char getlen;
const unsigned char* in_p;
const unsigned char* in_end;
unsigned char* out_p;

unsigned char d_code[256], d_len[256];

void make_tables() {
  int i = 0;
  // An n-bit prefix fills 2^(8-n) table entries, so the six groups fill 32 + 48 + 64 + 48 + 48 +
  // 16 = 256 entries for 64 upper position values.
  const int counts[6] = {1, 3, 8, 12, 24, 16}, lens[6] = {3, 4, 5, 6, 7, 8};
  int upper = 0;
  for (int g = 0; g < 6; g++)
    for (int u = 0; u < counts[g]; u++, upper++)
      for (int k = 0; k < (1 << (8 - lens[g])); k++, i++) {
        d_code[i] = (unsigned char)upper;
        d_len[i] = (unsigned char)lens[g];
      }
}

// Past the end of the input this supplies zero bytes, so the bit readers need no end test.
int getc_in() { return in_p < in_end ? *in_p++ : 0; }

int GetBit() {
  // The next bit is the top bit of getbuf. Refilling at 8 bits or fewer leaves at least 9, enough
  // for GetByte too.
  while (getlen <= 8) {
    getbuf |= (unsigned short)(getc_in() << (8 - getlen));
    getlen += 8;
  }
  int i = getbuf;
  getbuf = (unsigned short)(getbuf << 1);
  getlen--;
  return (i >> 15) & 1;
}

int GetByte() {
  while (getlen <= 8) {
    getbuf |= (unsigned short)(getc_in() << (8 - getlen));
    getlen += 8;
  }
  int i = getbuf;
  getbuf = (unsigned short)(getbuf << 8);
  getlen -= 8;
  return (i >> 8) & 0xFF;
}

void StartHuff() {
  int i, j;
  for (i = 0; i < N_CHAR; i++) {
    freq[i] = 1;
    son[i] = (unsigned short)(i + T);
    prnt[i + T] = (unsigned short)i;
  }
  i = 0;
  j = N_CHAR;
  while (j <= R) {
    freq[j] = (unsigned short)(freq[i] + freq[i + 1]);
    son[j] = (unsigned short)i;
    prnt[i] = prnt[i + 1] = (unsigned short)j;
    i += 2;
    j++;
  }
  // The sentinel ends the upward scan in update, which has no bounds test of its own.
  freq[T] = 0xFFFF;
  prnt[R] = 0;
}

void reconst() {
  int i, j, k;
  unsigned f;
  j = 0;
  for (i = 0; i < T; i++)
    if (son[i] >= T) {
      // Halving rounds up, so a count of 1 stays 1 and no leaf drops to 0. Only leaves are
      // gathered here; the inner nodes are rebuilt below.
      freq[j] = (unsigned short)((freq[i] + 1) / 2);
      son[j] = son[i];
      j++;
    }
  for (i = 0, j = N_CHAR; j < T; i += 2, j++) {
    k = i + 1;
    f = freq[j] = (unsigned short)(freq[i] + freq[k]);
    // Finds the place of the new parent in the ascending order; the entries above it move up one.
    for (k = j - 1; f < freq[k]; k--) {
    }
    k++;
    std::memmove(&freq[k + 1], &freq[k], (size_t)(j - k) * sizeof freq[0]);
    freq[k] = (unsigned short)f;
    std::memmove(&son[k + 1], &son[k], (size_t)(j - k) * sizeof son[0]);
    son[k] = (unsigned short)i;
  }
  for (i = 0; i < T; i++)
    if ((k = son[i]) >= T)
      prnt[k] = (unsigned short)i;
    else
      prnt[k] = prnt[k + 1] = (unsigned short)i;
}

void update(int c) {
  int i, j, k, l;
  // Rebuilding once the root reaches 0x8000 keeps the 16-bit counts from overflowing and below the
  // sentinel.
  if (freq[R] >= MAX_FREQ) reconst();
  c = prnt[c + T];
  do {
    k = ++freq[c];
    // When the raised count passes its neighbour, the node trades places with the last node of
    // smaller count. With counts 2, 2, 2, 5, raising the first to 3 swaps it with the third: 2, 2,
    // 3, 5. The parent links of both subtrees follow the swap.
    if (k > freq[l = c + 1]) {
      while (k > freq[++l]) {
      }
      l--;
      freq[c] = freq[l];
      freq[l] = (unsigned short)k;
      i = son[c];
      prnt[i] = (unsigned short)l;
      if (i < T) prnt[i + 1] = (unsigned short)l;
      j = son[l];
      son[l] = (unsigned short)i;
      prnt[j] = (unsigned short)c;
      if (j < T) prnt[j + 1] = (unsigned short)c;
      son[c] = (unsigned short)j;
      c = l;
    }
  } while ((c = prnt[c]) != 0);
}

int DecodeChar() {
  unsigned c = son[R];
  while (c < T) c = son[c + GetBit()];
  c -= T;
  update((int)c);
  return (int)c;
}

int DecodePosition() {
  // The table gives the upper six bits; the lower six are what is left of the byte plus extra
  // bits. A 3-bit prefix leaves 5 bits, so j = 1 more is read.
  unsigned i = (unsigned)GetByte(), c = (unsigned)d_code[i] << 6, j = d_len[i] - 2u;
  while (j--) i = (i << 1) + (unsigned)GetBit();
  return (int)(c | (i & 0x3f));
}

// Decodes a whole stream from memory into out; returns the byte count.
unsigned long Decode(const unsigned char* in, size_t n, unsigned char* out) {
  in_p = in;
  in_end = in + n;
  out_p = out;
  getbuf = 0;
  getlen = 0;
  unsigned long size = 0;
  for (int b = 0; b < 4; b++) size |= (unsigned long)getc_in() << (8 * b);
  if (size == 0) return 0;
  StartHuff();
  std::memset(text_buf, ' ', N - F);
  std::memset(text_buf + N - F, 0, F);
  int r = N - F;
  unsigned long count = 0;
  while (count < size) {
    int c = DecodeChar();
    if (c < 256) {
      *out_p++ = (unsigned char)c;
      text_buf[r++] = (unsigned char)c;
      r &= N - 1;
      count++;
    } else {
      int i = (r - DecodePosition() - 1) & (N - 1);
      int j = c - 255 + THRESHOLD;
      // Copied byte by byte because a match may overlap its own output: position 0 with length 5
      // repeats the last byte five times.
      for (int k = 0; k < j; k++) {
        c = text_buf[(i + k) & (N - 1)];
        *out_p++ = (unsigned char)c;
        text_buf[r++] = (unsigned char)c;
        r &= N - 1;
        count++;
      }
    }
  }
  return count;
}

}  // namespace ref

struct Input {
  zxtest::Bytes data;
  zxtest::Bytes stream;
};

const Input& Text() {
  static const Input in = [] {
    Input i;
    i.data = zxtest::TextLike(8u << 20, 77);
    i.stream = zxtest::PackStream(i.data, 16);
    return i;
  }();
  return in;
}

const Input& Random() {
  static const Input in = [] {
    Input i;
    i.data = zxtest::RandomBytes(4u << 20, 78);
    i.stream = zxtest::PackStream(i.data, 0);
    return i;
  }();
  return in;
}

void RunDecoder(benchmark::State& state, const Input& in) {
  zelxpand::Decoder d;
  size_t pos = 0;
  uint64_t checksum = 0;
  d.SetCallbacks(
      [&](zelxpand::Decoder& dec) {
        // The last block is shorter, and after it n is 0.
        size_t n = std::min<size_t>(zelxpand::kBufferSize, in.stream.size() - pos);
        std::memcpy(dec.Input(), in.stream.data() + pos, n);
        pos += n;
        dec.SetInputFill(uint16_t(n));
      },
      [&](zelxpand::Decoder& dec) { checksum += dec.Output()[0] + dec.OutputCount(); });
  d.AllocEngine();
  for (auto _ : state) {
    pos = 0;
    d.SetOutputCapacity(zelxpand::kBufferSize);
    d.DecodeStream();
    if (d.ProducedCount() != in.data.size()) state.SkipWithError("wrong size");
  }
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.data.size()));
}

void RunReference(benchmark::State& state, const Input& in) {
  ref::make_tables();
  // A match is copied whole even when it passes the stated size, by at most 59 bytes; the spare 64
  // hold them.
  std::vector<unsigned char> out(in.data.size() + 64);
  for (auto _ : state) {
    unsigned long n = ref::Decode(in.stream.data(), in.stream.size(), out.data());
    if (n != in.data.size() || std::memcmp(out.data(), in.data.data(), n) != 0)
      state.SkipWithError("reference decoded wrong bytes");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.data.size()));
}

void BM_DecoderText(benchmark::State& s) { RunDecoder(s, Text()); }
void BM_ReferenceText(benchmark::State& s) { RunReference(s, Text()); }
void BM_DecoderRandom(benchmark::State& s) { RunDecoder(s, Random()); }
void BM_ReferenceRandom(benchmark::State& s) { RunReference(s, Random()); }
BENCHMARK(BM_DecoderText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceRandom)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
