// The packed-stream decoder: LZSS over a 4096-byte ring whose literals and match
// lengths are coded with an adaptive Huffman tree, with block-wise input and
// output through two callbacks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace zelxpand {

// Every constant here is part of the stream format.
inline constexpr uint16_t kRingSize = 4096;
inline constexpr uint16_t kLongestMatch = 60;
inline constexpr uint16_t kThreshold = 2;
inline constexpr uint16_t kSymbolCount = 256 + kLongestMatch - kThreshold;  // 314
inline constexpr uint16_t kNodeCount = 2 * kSymbolCount - 1;                // 627
inline constexpr uint16_t kRoot = kNodeCount - 1;                           // 626
inline constexpr uint16_t kRebuildLimit = 0x8000;
inline constexpr uint16_t kInitialWritePosition = kRingSize - kLongestMatch;  // 4036
inline constexpr uint16_t kBufferSize = 10240;

// One entry of the position prefix code, indexed by the next 8 stream bits.
struct PositionCode {
  uint8_t upper;   // upper 6 bits of the match position
  uint8_t length;  // bits of the prefix code (3 to 8)
};

// The fixed table: groups of 32, 48, 64, 48, 48 and 16 byte values hold the
// upper values 0, 1-3, 4-11, 12-23, 24-47 and 48-63 with code lengths 3 to 8.
constexpr std::array<PositionCode, 256> MakePositionCodeTable() {
  struct Group {
    uint8_t firstUpper, uppers, length;
  };
  constexpr Group groups[] = {{0, 1, 3}, {1, 3, 4}, {4, 8, 5}, {12, 12, 6}, {24, 24, 7}, {48, 16, 8}};
  std::array<PositionCode, 256> t{};
  unsigned b = 0;
  for (const Group& g : groups) {
    unsigned perUpper = 1u << (8 - g.length);  // entries sharing one L-bit prefix
    for (unsigned u = 0; u < g.uppers; ++u)
      for (unsigned k = 0; k < perUpper; ++k) t[b++] = {uint8_t(g.firstUpper + u), g.length};
  }
  return t;
}
inline constexpr std::array<PositionCode, 256> kPositionCodeTable = MakePositionCodeTable();

// The decoder's work area: the ring, both buffers, the tree and the bit reader.
struct EngineWorkArea {
  std::array<uint8_t, kRingSize> ring{};
  uint32_t producedCount = 0;
  uint32_t unpackedSize = 0;
  std::array<uint8_t, kBufferSize> input{};
  uint16_t inputIndex = 0;
  uint16_t inputFill = 0;
  std::array<uint8_t, kBufferSize> output{};
  uint16_t outputCount = 0;
  uint16_t outputCapacity = 0;
  // Freq has a sentinel entry (FFFFh) after the last node. Child >= kNodeCount
  // names a leaf (symbol = value - kNodeCount); a smaller k names the pair k, k+1.
  // Parent[kNodeCount + s] is the node holding the leaf of symbol s.
  std::array<uint16_t, kNodeCount + 1> freq{};
  std::array<uint16_t, kNodeCount> child{};
  std::array<uint16_t, kNodeCount + kSymbolCount> parent{};
  uint16_t bitBuffer = 0;  // next bits, most significant first
  uint8_t bitCount = 0;    // valid bits in bitBuffer
  uint16_t writePosition = 0;
};

class Decoder {
 public:
  // The read callback fills Input() from its start and calls SetInputFill (0 at
  // the end of the input). The write callback takes the first OutputCount()
  // bytes of Output(). Either may throw to end the run.
  using Callback = std::function<void(Decoder&)>;

  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void SetCallbacks(Callback read, Callback write);
  // Creates the work area (input empty, output capacity 0) and releases it.
  void AllocEngine();
  void FreeEngine();
  bool Allocated() const { return work_ != nullptr; }

  // Decodes one stream from the input: the unpacked size (4 bytes, least
  // significant first), then the bit stream, until that many bytes have been
  // produced and handed to the write callback. Matches are copied whole.
  void DecodeStream();

  // --- for the callbacks --------------------------------------------------
  uint8_t* Input() { return work_->input.data(); }
  void SetInputFill(uint16_t n);
  const uint8_t* Output() const { return work_->output.data(); }
  uint16_t OutputCount() const { return work_->outputCount; }
  void SetOutputCapacity(uint16_t n);
  uint32_t ProducedCount() const { return work_->producedCount; }
  uint32_t UnpackedSize() const { return work_->unpackedSize; }

  // The work area, for tests that look at the tree.
  const EngineWorkArea& Work() const { return *work_; }

  // The model steps, public for tests that check the tree against the format.
  void StartHuffman();
  void UpdateModel(uint16_t symbol);
  void RebuildTree();

 private:
  void ResetEngineIo();
  void RefillInput();
  void FlushOutput();

  std::unique_ptr<EngineWorkArea> work_;
  Callback read_;
  Callback write_;
};

}  // namespace zelxpand
