// The packed-stream decoder: bit reader, adaptive Huffman model and LZSS copy.
#include "tools/zelxpand/decoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zelxpand {

void Decoder::SetCallbacks(Callback read, Callback write) {
  read_ = std::move(read);
  write_ = std::move(write);
}

void Decoder::AllocEngine() {
  work_ = std::make_unique<EngineWorkArea>();
  work_->inputFill = 0;
  work_->outputCapacity = 0;
}

void Decoder::FreeEngine() { work_.reset(); }

void Decoder::SetInputFill(uint16_t n) {
  if (n > kBufferSize) throw std::length_error("zelxpand: input fill beyond the buffer");
  work_->inputFill = n;
}

void Decoder::SetOutputCapacity(uint16_t n) {
  if (n > kBufferSize) throw std::length_error("zelxpand: output capacity beyond the buffer");
  work_->outputCapacity = n;
}

// --- block input and output ------------------------------------------------

// Every stream starts from a freshly read buffer: bytes left behind by the
// previous stream (data after its end) must not start this one.
void Decoder::ResetEngineIo() {
  EngineWorkArea& w = *work_;
  w.ring.fill(0);
  w.producedCount = 0;
  w.unpackedSize = 0;
  w.bitBuffer = 0;
  w.bitCount = 0;
  w.inputIndex = 0;
  w.outputCount = 0;
  w.inputFill = 0;
  RefillInput();
}

void Decoder::RefillInput() {
  work_->inputIndex = 0;
  if (read_) read_(*this);
}

void Decoder::FlushOutput() {
  if (write_) write_(*this);
  work_->outputCount = 0;
}

// --- adaptive Huffman model ----------------------------------------------------

namespace {

// The counting step of the model update, after any rebuild.
inline void CountSymbol(EngineWorkArea& w, uint16_t symbol) {
  uint16_t* const freq = w.freq.data();
  uint16_t* const child = w.child.data();
  uint16_t* const parent = w.parent.data();
  unsigned c = parent[symbol + kNodeCount];
  do {
    uint16_t k = static_cast<uint16_t>(freq[c] + 1);
    freq[c] = k;
    if (k > freq[c + 1]) {
      unsigned l = c + 1;
      while (k > freq[l + 1]) ++l;
      freq[c] = freq[l];
      freq[l] = k;
      unsigned i = child[c];
      parent[i] = static_cast<uint16_t>(l);
      if (i < kNodeCount) parent[i + 1] = static_cast<uint16_t>(l);
      unsigned j = child[l];
      child[l] = static_cast<uint16_t>(i);
      parent[j] = static_cast<uint16_t>(c);
      if (j < kNodeCount) parent[j + 1] = static_cast<uint16_t>(c);
      child[c] = static_cast<uint16_t>(j);
      c = l;
    }
    c = parent[c];
  } while (c != 0);
}

}  // namespace


void Decoder::StartHuffman() {
  EngineWorkArea& w = *work_;
  for (uint16_t s = 0; s < kSymbolCount; ++s) {
    w.freq[s] = 1;
    w.child[s] = static_cast<uint16_t>(s + kNodeCount);
    w.parent[s + kNodeCount] = s;
  }
  uint16_t i = 0;
  for (uint16_t j = kSymbolCount; j <= kRoot; ++j) {
    w.freq[j] = static_cast<uint16_t>(w.freq[i] + w.freq[i + 1]);
    w.child[j] = i;
    w.parent[i] = j;
    w.parent[i + 1] = j;
    i = static_cast<uint16_t>(i + 2);
  }
  w.freq[kNodeCount] = 0xFFFF;
  w.parent[kRoot] = 0;
}

// Halves the leaf frequencies (rounding up) and builds the internal nodes anew,
// each inserted where its frequency keeps the node order ascending.
void Decoder::RebuildTree() {
  EngineWorkArea& w = *work_;
  uint16_t j = 0;
  for (uint16_t i = 0; i < kNodeCount; ++i) {
    if (w.child[i] >= kNodeCount) {
      w.freq[j] = static_cast<uint16_t>((w.freq[i] + 1u) / 2u);
      w.child[j] = w.child[i];
      ++j;
    }
  }
  uint16_t i = 0;
  for (j = kSymbolCount; j < kNodeCount; ++j) {
    uint16_t f = static_cast<uint16_t>(w.freq[i] + w.freq[i + 1]);
    w.freq[j] = f;
    uint16_t k = j;
    while (f < w.freq[k - 1]) --k;
    std::copy_backward(w.freq.begin() + k, w.freq.begin() + j, w.freq.begin() + j + 1);
    std::copy_backward(w.child.begin() + k, w.child.begin() + j, w.child.begin() + j + 1);
    w.freq[k] = f;
    w.child[k] = i;
    i = static_cast<uint16_t>(i + 2);
  }
  for (i = 0; i < kNodeCount; ++i) {
    uint16_t k = w.child[i];
    w.parent[k] = i;
    if (k < kNodeCount) w.parent[k + 1] = i;
  }
}

// Counts one more occurrence of the symbol on the path from its leaf to the
// root; a node that outgrows its right neighbours trades places with the last
// of them, so frequencies stay in ascending node order.
void Decoder::UpdateModel(uint16_t symbol) {
  EngineWorkArea& w = *work_;
  if (w.freq[kRoot] >= kRebuildLimit) RebuildTree();
  CountSymbol(w, symbol);
}

// --- the stream ----------------------------------------------------------------

// The stream loop keeps the reader and writer state in locals and stores it
// back into the work area around every callback, so the callbacks see the
// work area as the format describes it (ProducedCount includes the byte that
// filled the output buffer; the input is refilled right after its last byte).
void Decoder::DecodeStream() {
  if (!work_) throw std::logic_error("zelxpand: decoder work area not allocated");
  EngineWorkArea& w = *work_;
  if (w.outputCapacity == 0) throw std::logic_error("zelxpand: no output capacity set");
  ResetEngineIo();

  uint8_t* const input = w.input.data();
  uint8_t* const output = w.output.data();
  uint8_t* const ring = w.ring.data();
  const uint16_t* const child = w.child.data();
  const uint16_t capacity = w.outputCapacity;
  uint16_t inputIndex = 0;
  uint16_t inputFill = w.inputFill;
  uint16_t outputCount = 0;
  uint32_t producedCount = 0;
  uint16_t bitBuffer = 0;
  unsigned bitCount = 0;
  unsigned writePosition = kInitialWritePosition;

  // Once the input is exhausted (an empty refill) the reader supplies zero
  // bytes and never touches the buffer again, so a stream cut short cannot
  // read past it.
  auto getByte = [&]() -> unsigned {
    if (inputFill == 0) [[unlikely]] return 0;
    unsigned b = input[inputIndex];
    inputIndex = static_cast<uint16_t>(inputIndex + 1);
    if (inputIndex >= inputFill) [[unlikely]] {
      w.producedCount = producedCount;
      w.outputCount = outputCount;
      RefillInput();
      inputIndex = 0;
      inputFill = w.inputFill;
    }
    return b;
  };
  auto fillBits = [&] {
    while (bitCount <= 8) {
      bitBuffer = static_cast<uint16_t>(bitBuffer | (getByte() << (8 - bitCount)));
      bitCount += 8;
    }
  };
  auto getBit = [&]() -> unsigned {
    fillBits();
    unsigned bit = bitBuffer >> 15;
    bitBuffer = static_cast<uint16_t>(bitBuffer << 1);
    --bitCount;
    return bit;
  };
  auto getCodeByte = [&]() -> unsigned {
    fillBits();
    unsigned byte = bitBuffer >> 8;
    bitBuffer = static_cast<uint16_t>(bitBuffer << 8);
    bitCount -= 8;
    return byte;
  };
  auto flush = [&] {
    w.producedCount = producedCount;
    w.outputCount = outputCount;
    FlushOutput();
    outputCount = 0;
  };
  // The byte is counted before it reaches the output buffer.
  auto produce = [&](uint8_t b) {
    ++producedCount;
    output[outputCount] = b;
    outputCount = static_cast<uint16_t>(outputCount + 1);
    if (outputCount == capacity) [[unlikely]] flush();
    ring[writePosition] = b;
    writePosition = (writePosition + 1) & (kRingSize - 1);
  };
  auto decodeSymbol = [&]() -> unsigned {
    unsigned n = child[kRoot];
    while (n < kNodeCount) n = child[n + getBit()];
    auto symbol = static_cast<uint16_t>(n - kNodeCount);
    if (w.freq[kRoot] >= kRebuildLimit) [[unlikely]] RebuildTree();
    CountSymbol(w, symbol);
    return symbol;
  };
  auto decodePosition = [&]() -> unsigned {
    unsigned v = getCodeByte();
    const PositionCode& code = kPositionCodeTable[v];
    for (unsigned n = code.length - 2u; n > 0; --n) v = (v << 1) | getBit();
    return (unsigned(code.upper) << 6) | (v & 0x3F);
  };

  uint32_t size = 0;
  for (unsigned shift = 0; shift < 32; shift += 8) size |= uint32_t(getByte()) << shift;
  w.unpackedSize = size;
  if (size != 0) {
    StartHuffman();
    std::fill(ring, ring + kInitialWritePosition, uint8_t{0x20});
    while (producedCount < size) {
      unsigned c = decodeSymbol();
      if (c < 256) {
        produce(static_cast<uint8_t>(c));
        continue;
      }
      unsigned s = (writePosition - decodePosition() - 1) & (kRingSize - 1);
      unsigned length = c - 255 + kThreshold;
      // Whole blocks when neither run wraps around the ring, the output buffer
      // takes the match, and the source does not run into the bytes being
      // written (a source behind the write position closer than the length
      // repeats them; that case and all others go byte by byte).
      if (s + length <= kRingSize && writePosition + length <= kRingSize &&
          (s > writePosition || writePosition - s >= length) && outputCount + length <= capacity) {
        std::memcpy(output + outputCount, ring + s, length);
        std::memmove(ring + writePosition, ring + s, length);
        outputCount = static_cast<uint16_t>(outputCount + length);
        producedCount += length;
        writePosition = (writePosition + length) & (kRingSize - 1);
        if (outputCount == capacity) flush();
        continue;
      }
      for (unsigned m = 0; m < length; ++m) produce(ring[(s + m) & (kRingSize - 1)]);
    }
  }
  w.producedCount = producedCount;
  w.outputCount = outputCount;
  w.inputIndex = inputIndex;
  w.bitBuffer = bitBuffer;
  w.bitCount = static_cast<uint8_t>(bitCount);
  w.writePosition = static_cast<uint16_t>(writePosition);
  if (outputCount > 0) FlushOutput();
}

}  // namespace zelxpand
