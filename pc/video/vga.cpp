// EGA/VGA registers behind ports 3B0h-3DFh, the CPU's access to the planes
// through the memory window, character generator loads and the text display.
#include "pc/video/vga.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint32_t kWindowBase = 0xA0000;
constexpr uint32_t kWindowSize = 0x20000;
constexpr uint32_t kPlaneSize = 0x10000;
constexpr uint32_t kBdaRowsMinus1 = 0x484;

// A byte in each of the four planes whose bit is set in the nibble.
constexpr uint32_t ExpandPlanes(uint8_t nibble) {
  return ((nibble & 1) ? 0x000000FFu : 0u) | ((nibble & 2) ? 0x0000FF00u : 0u) |
         ((nibble & 4) ? 0x00FF0000u : 0u) | ((nibble & 8) ? 0xFF000000u : 0u);
}

constexpr std::array<uint32_t, 16> kExpandedPlanes = [] {
  std::array<uint32_t, 16> t{};
  for (uint8_t i = 0; i < 16; ++i) t[i] = ExpandPlanes(i);
  return t;
}();

constexpr uint32_t AllPlanes(uint8_t b) { return uint32_t(b) * 0x01010101u; }

constexpr uint8_t RotateRight(uint8_t v, unsigned n) {
  n &= 7;
  return n ? static_cast<uint8_t>((v >> n) | (v << (8 - n))) : v;
}

// Offset of character generator block b in plane 2.
constexpr uint32_t FontBlockOffset(uint8_t b) {
  return ((b & 3u) * 0x4000u) + ((b & 4u) ? 0x2000u : 0u);
}

}  // namespace

VgaAdapter::VgaAdapter(Machine& m, bool ega, bool monoDisplay, uint16_t memoryKb)
    : m_(m), ega_(ega), monoDisplay_(monoDisplay), textLines_(ega ? 350 : 400), shownLines_(textLines_),
      memoryKb_(!ega || memoryKb >= 256 ? 256 : memoryKb >= 128 ? 128 : 64),
      planeBits_(memoryKb_ == 256 ? 16 : memoryKb_ == 128 ? 15 : 14),
      planeMask_((1u << planeBits_) - 1), vram_(kPlaneSize) {
  misc_ = monoDisplay ? 0x66 : 0x67;
  m_.Io().Claim(0x3B0, 0x30, this);
  m_.Mem().MapDevice(kWindowBase, kWindowSize, this);
  UpdateWritePath();
}

VgaAdapter::~VgaAdapter() = default;

// --- ports ---------------------------------------------------------------------

uint8_t VgaAdapter::In8(uint16_t port) {
  // The CRT controller and status port answer at 3Bxh or 3Dxh, as the
  // miscellaneous output register's I/O select bit says.
  const bool colourIo = misc_ & 1;
  if ((port >= 0x3B0 && port <= 0x3BF && colourIo) || (port >= 0x3D0 && port <= 0x3DF && !colourIo))
    return 0xFF;
  switch (port) {
    case 0x3B4: case 0x3D4: return crtcIndex_;
    case 0x3B5: case 0x3D5: return crtc_[crtcIndex_ & 31];
    case 0x3BA: case 0x3DA: {
      // Input status 1: display-enable and vertical-retrace bits that move on
      // every read, so that programs waiting for retrace make progress.
      attrFlipFlop_ = false;
      uint32_t n = ++statusReads_;
      uint8_t v = static_cast<uint8_t>(n & 1);
      if (((n >> 4) & 7) == 0) v |= 0x09;
      return v;
    }
    case 0x3C0: return attrIndex_;
    case 0x3C1: return ega_ ? 0xFF : attr_[attrIndex_ & 31];
    case 0x3C2: return 0x10;  // input status 0: switch sense
    case 0x3C4: return seqIndex_;
    case 0x3C5: return seq_[seqIndex_ & 7];
    case 0x3C6: return ega_ ? 0xFF : dacMask_;
    case 0x3C7: return ega_ ? 0xFF : dacState_;
    case 0x3C8: return ega_ ? 0xFF : dacWriteIndex_;
    case 0x3C9: {
      if (ega_) return 0xFF;
      uint8_t v = dac_[dacReadIndex_ * 3u + dacComponent_];
      if (++dacComponent_ == 3) {
        dacComponent_ = 0;
        ++dacReadIndex_;
      }
      return v;
    }
    case 0x3CA: return 0x00;  // feature control
    case 0x3CC: return ega_ ? 0xFF : misc_;
    case 0x3CE: return gcIndex_;
    case 0x3CF: return gc_[gcIndex_ & 15];
    default: return 0xFF;
  }
}

void VgaAdapter::Out8(uint16_t port, uint8_t value) {
  const bool colourIo = misc_ & 1;
  if ((port >= 0x3B0 && port <= 0x3BF && colourIo) || (port >= 0x3D0 && port <= 0x3DF && !colourIo))
    return;
  ++changes_;
  switch (port) {
    case 0x3B4: case 0x3D4: crtcIndex_ = value & 31; break;
    case 0x3B5: case 0x3D5:
      // Bit 7 of register 11h protects registers 0-7 (but the line compare bit
      // of the overflow register stays writable).
      if ((crtc_[0x11] & 0x80) && crtcIndex_ <= 7) {
        if (crtcIndex_ == 7) crtc_[7] = static_cast<uint8_t>((crtc_[7] & ~0x10) | (value & 0x10));
        break;
      }
      crtc_[crtcIndex_] = value;
      break;
    case 0x3C0:
      if (!attrFlipFlop_) {
        attrIndex_ = value & 0x3F;
      } else if ((attrIndex_ & 31) < 0x15) {
        attr_[attrIndex_ & 31] = value;
      }
      attrFlipFlop_ = !attrFlipFlop_;
      break;
    case 0x3C2: misc_ = value; break;
    case 0x3C4: seqIndex_ = value & 7; break;
    case 0x3C5:
      seq_[seqIndex_] = value;
      UpdateWritePath();
      break;
    case 0x3C6: if (!ega_) dacMask_ = value; break;
    case 0x3C7:
      if (ega_) break;
      dacReadIndex_ = value;
      dacComponent_ = 0;
      dacState_ = 3;
      break;
    case 0x3C8:
      if (ega_) break;
      dacWriteIndex_ = value;
      dacComponent_ = 0;
      dacState_ = 0;
      break;
    case 0x3C9:
      if (ega_) break;
      dac_[dacWriteIndex_ * 3u + dacComponent_] = value & 0x3F;
      if (++dacComponent_ == 3) {
        dacComponent_ = 0;
        ++dacWriteIndex_;
      }
      break;
    case 0x3CE: gcIndex_ = value & 15; break;
    case 0x3CF:
      gc_[gcIndex_] = value;
      UpdateWritePath();
      break;
    default: break;
  }
}

void VgaAdapter::UpdateWritePath() {
  writeMode_ = gc_[5] & 3;
  rotate_ = gc_[3] & 7;
  logic_ = (gc_[3] >> 3) & 3;
  setReset_ = ExpandPlanes(gc_[0]);
  enableSetReset_ = ExpandPlanes(gc_[1]);
  bitMask_ = AllPlanes(gc_[8]);
  chainOddEven_ = gc_[6] & 0x02;
  const uint8_t enabled = seq_[2] & 0x0F;
  textWrite_ = plainWrite_ && chainOddEven_ && !(seq_[4] & 0x08) && !(seq_[4] & 0x04);
  textKeep_ = {kExpandedPlanes[enabled & 0x05], kExpandedPlanes[enabled & 0x0A]};
  // Memory map select: A0000h-BFFFFh, A0000h-AFFFFh, B0000h-B7FFFh, B8000h-BFFFFh.
  switch ((gc_[6] >> 2) & 3) {
    case 0: winStart_ = kWindowBase; winSize_ = 0x20000; break;
    case 1: winStart_ = kWindowBase; winSize_ = 0x10000; break;
    case 2: winStart_ = 0xB0000; winSize_ = 0x8000; break;
    default: winStart_ = 0xB8000; winSize_ = 0x8000; break;
  }
  plainWrite_ = writeMode_ == 0 && (gc_[1] & 0x0F) == 0 && (gc_[3] & 0x1F) == 0 && gc_[8] == 0xFF;
}

// --- memory ----------------------------------------------------------------------

inline uint8_t VgaAdapter::Get(uint32_t linear) {
  uint32_t a;
  if (!Decode(linear, a)) return 0xFF;
  unsigned plane;
  uint32_t pa;
  if (seq_[4] & 0x08) {  // chain 4: the low address bits pick the plane
    plane = a & 3;
    pa = (a & ~3u) & planeMask_;
  } else if (gc_[5] & 0x10) {  // odd/even: bit 0 picks plane 0/1 (or 2/3)
    plane = (gc_[4] & 2) | (a & 1);
    pa = ChainAddress(a);
  } else {
    plane = gc_[4] & 3;
    pa = ChainAddress(a);
  }
  latch_ = vram_[pa];
  if (gc_[5] & 0x08) {
    // Read mode 1: a bit is set where every plane that counts has the compare colour.
    const uint32_t care = ExpandPlanes(gc_[7]);
    const uint32_t diff = (latch_ ^ ExpandPlanes(gc_[2])) & care;
    return static_cast<uint8_t>(~(diff | (diff >> 8) | (diff >> 16) | (diff >> 24)));
  }
  return static_cast<uint8_t>(latch_ >> (8 * plane));
}

uint32_t VgaAdapter::WriteValue(uint8_t value) const {
  uint32_t v;
  uint32_t mask = bitMask_;
  switch (writeMode_) {
    case 0:
      v = AllPlanes(RotateRight(value, rotate_));
      v = (v & ~enableSetReset_) | (setReset_ & enableSetReset_);
      break;
    case 1:
      return latch_;
    case 2:
      v = ExpandPlanes(value);
      break;
    default:
      // Write mode 3: the rotated byte ANDed with the bit mask is the bit mask;
      // the planes take the set/reset colour.
      mask = AllPlanes(static_cast<uint8_t>(RotateRight(value, rotate_) & gc_[8]));
      v = setReset_;
      break;
  }
  switch (logic_) {
    case 1: v &= latch_; break;
    case 2: v |= latch_; break;
    case 3: v ^= latch_; break;
    default: break;
  }
  return (v & mask) | (latch_ & ~mask);
}

inline void VgaAdapter::Put(uint32_t linear, uint8_t value) {
  uint32_t a;
  if (!Decode(linear, a)) return;
  if (textWrite_) {
    const uint32_t keep = textKeep_[a & 1];
    uint32_t& w = vram_[ChainAddress(a)];
    w = (w & ~keep) | (AllPlanes(value) & keep);
    ++changes_;
    return;
  }
  uint8_t planes = seq_[2] & 0x0F;
  uint32_t pa;
  if (seq_[4] & 0x08) {
    planes &= static_cast<uint8_t>(1u << (a & 3));
    pa = (a & ~3u) & planeMask_;
  } else {
    if (!(seq_[4] & 0x04)) planes &= (a & 1) ? 0x0A : 0x05;
    pa = ChainAddress(a);
  }
  const uint32_t keep = kExpandedPlanes[planes];
  const uint32_t v = plainWrite_ ? AllPlanes(value) : WriteValue(value);
  vram_[pa] = (vram_[pa] & ~keep) | (v & keep);
  ++changes_;
}

uint8_t VgaAdapter::Read8(uint32_t linear) { return Get(linear); }

void VgaAdapter::Write8(uint32_t linear, uint8_t value) { Put(linear, value); }

void VgaAdapter::ReadRange(uint32_t linear, uint8_t* dst, size_t n, bool descending) {
  if (descending) {
    for (size_t i = n; i-- > 0;) dst[i] = Get(linear + static_cast<uint32_t>(i));
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = Get(linear + static_cast<uint32_t>(i));
  }
}

void VgaAdapter::WriteRange(uint32_t linear, const uint8_t* src, size_t n, bool descending) {
  if (descending) {
    for (size_t i = n; i-- > 0;) Put(linear + static_cast<uint32_t>(i), src[i]);
  } else {
    for (size_t i = 0; i < n; ++i) Put(linear + static_cast<uint32_t>(i), src[i]);
  }
}

void VgaAdapter::CopyRange(uint32_t dst, uint32_t src, size_t n, bool descending) {
  uint32_t s0 = 0, s1 = 0, d0 = 0, d1 = 0;
  if (n != 0 && textWrite_ && !(seq_[4] & 0x08) && (gc_[5] & 0x18) == 0x10 && Decode(src, s0) &&
      Decode(src + static_cast<uint32_t>(n - 1), s1) && s1 - s0 == n - 1 && Decode(dst, d0) &&
      Decode(dst + static_cast<uint32_t>(n - 1), d1) && d1 - d0 == n - 1) {
    // The text modes' reads (odd/even, read mode 0) and writes over two whole
    // decoded runs: Get and Put with what they look up found once.
    const uint32_t readPlanes = gc_[4] & 2;
    uint32_t* const planes = vram_.data();
    uint32_t latch = latch_;
    if (((s0 | d0 | n) & 1) == 0) {
      // Whole cells: the character and attribute bytes of a cell share one
      // plane word on each side, and neither byte's write reaches the
      // other's read, even when the two cells are one (the character's
      // planes are 0 and 2, the attribute's 1 and 3).
      const uint32_t keep0 = textKeep_[0];
      const uint32_t keep1 = textKeep_[1];
      const uint32_t shift0 = 8 * readPlanes;
      const uint32_t shift1 = 8 * (readPlanes | 1);
      uint32_t i = descending ? static_cast<uint32_t>(n - 2) : 0;
      const uint32_t step = descending ? ~1u : 2u;
      for (size_t k = 0; k < n; k += 2, i += step) {
        const uint32_t as = s0 + i;
        const uint32_t ad = d0 + i;
        latch = planes[ChainAddress(as)];
        const uint32_t v0 = AllPlanes(static_cast<uint8_t>(latch >> shift0));
        const uint32_t v1 = AllPlanes(static_cast<uint8_t>(latch >> shift1));
        uint32_t& w = planes[ChainAddress(ad)];
        w = (w & ~(keep0 | keep1)) | (v0 & keep0) | (v1 & keep1);
      }
      latch_ = latch;
      changes_ += n;
      return;
    }
    uint32_t i = descending ? static_cast<uint32_t>(n - 1) : 0;
    const uint32_t step = descending ? ~0u : 1u;
    for (size_t k = 0; k < n; ++k, i += step) {
      const uint32_t as = s0 + i;
      const uint32_t ad = d0 + i;
      latch = planes[ChainAddress(as)];
      const uint32_t v = AllPlanes(static_cast<uint8_t>(latch >> (8 * (readPlanes | (as & 1)))));
      const uint32_t keep = textKeep_[ad & 1];
      uint32_t& w = planes[ChainAddress(ad)];
      w = (w & ~keep) | (v & keep);
    }
    latch_ = latch;
    changes_ += n;
    return;
  }
  if (descending) {
    for (size_t i = n; i-- > 0;) Put(dst + static_cast<uint32_t>(i), Get(src + static_cast<uint32_t>(i)));
  } else {
    for (size_t i = 0; i < n; ++i) Put(dst + static_cast<uint32_t>(i), Get(src + static_cast<uint32_t>(i)));
  }
}

void VgaAdapter::FillPlaneWords(uint32_t pa, uint32_t n, uint32_t step, uint32_t v, uint32_t keep) {
  uint32_t* w = vram_.data() + pa;
  if (step == 1 && keep == 0xFFFFFFFFu) {
    std::fill_n(w, n, v);
    return;
  }
  const uint32_t put = v & keep;
  if (step == 2 && n > 1) {
    // Word pairs, the first of each written and the second kept as it is, so
    // that the loop runs over contiguous storage; the last word on its own
    // (its neighbour may lie past the planes' end).
    const uint64_t keep2 = keep;
    const uint64_t put2 = put;
    for (uint32_t i = 0; i + 1 < n; ++i, w += 2) {
      uint64_t pair;
      std::memcpy(&pair, w, sizeof pair);
      pair = (pair & ~keep2) | put2;
      std::memcpy(w, &pair, sizeof pair);
    }
    *w = (*w & ~keep) | put;
    return;
  }
  for (uint32_t i = 0; i < n; ++i, w += step) *w = (*w & ~keep) | put;
}

void VgaAdapter::WriteRun(uint32_t linear, uint32_t n, uint32_t stride, uint8_t value) {
  const uint32_t v = plainWrite_ ? AllPlanes(value) : WriteValue(value);
  const uint8_t enabled = seq_[2] & 0x0F;
  const bool chain4 = seq_[4] & 0x08;
  const bool oddEven = !(seq_[4] & 0x04);
  uint32_t* const planes = vram_.data();
  uint32_t first = 0;
  uint32_t last = 0;
  if (n != 0 && stride == 1 && !chain4 && !oddEven && !chainOddEven_ && Decode(linear, first) &&
      Decode(linear + n - 1, last) && last - first == n - 1) {
    // The planar layout over one decoded range: the same planes at each
    // consecutive plane address, in pieces that end where the address wraps.
    const uint32_t keep = ExpandPlanes(enabled);
    for (uint32_t a = first, left = n; left != 0;) {
      const uint32_t pa = a & planeMask_;
      const uint32_t run = std::min(left, planeMask_ + 1 - pa);
      FillPlaneWords(pa, run, 1, v, keep);
      a += run;
      left -= run;
    }
    changes_ += n;
    return;
  }
  if (n != 0 && stride == 2 && !chain4 && oddEven && Decode(linear, first) && Decode(linear + 2 * (n - 1), last) &&
      last - first == 2 * (n - 1)) {
    // Odd/even addressing with every write on one parity: the same two
    // planes each time. While the address bits above the plane size stay
    // the same, ChainAddress steps by 2 with the address: one piece each.
    const uint32_t keep = ExpandPlanes(static_cast<uint8_t>(enabled & ((first & 1) ? 0x0A : 0x05)));
    for (uint32_t a = first, left = n; left != 0;) {
      const uint32_t run = std::min(left, ((planeMask_ - (a & planeMask_)) >> 1) + 1);
      FillPlaneWords(ChainAddress(a), run, 2, v, keep);
      a += 2 * run;
      left -= run;
    }
    changes_ += n;
    return;
  }
  uint64_t written = 0;
  for (uint32_t i = 0; i < n; ++i, linear += stride) {
    uint32_t a;
    if (!Decode(linear, a)) continue;
    uint8_t select = enabled;
    uint32_t pa;
    if (chain4) {
      select &= static_cast<uint8_t>(1u << (a & 3));
      pa = (a & ~3u) & planeMask_;
    } else {
      if (oddEven) select &= (a & 1) ? 0x0A : 0x05;
      pa = ChainAddress(a);
    }
    const uint32_t keep = ExpandPlanes(select);
    planes[pa] = (planes[pa] & ~keep) | (v & keep);
    ++written;
  }
  changes_ += written;
}

void VgaAdapter::LoadFont(uint8_t block, uint16_t first, uint16_t count, uint8_t height,
                          const uint8_t* glyphs) {
  // Each glyph takes 32 bytes of plane 2: its rows, then zeros.
  const uint32_t base = FontBlockOffset(block & 7);
  const uint32_t rows = std::min<uint32_t>(height, 32);
  uint32_t* const planes = vram_.data();
  const uint32_t n = first < 256 ? std::min<uint32_t>(count, 256u - first) : 0;
  if (n != 0 && base + (first + n) * 32u <= planeMask_ + 1) {
    // The whole run inside the planes: contiguous words, no wrap.
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t* w = planes + base + (first + i) * 32u;
      const uint8_t* glyph = glyphs + i * height;
      for (uint32_t row = 0; row < rows; ++row) w[row] = (w[row] & 0xFF00FFFFu) | (uint32_t(glyph[row]) << 16);
      for (uint32_t row = rows; row < 32; ++row) w[row] &= 0xFF00FFFFu;
    }
    ++changes_;
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = base + (first + i) * 32u;
    const uint8_t* glyph = glyphs + i * height;
    for (uint32_t row = 0; row < rows; ++row) {
      uint32_t& w = planes[(at + row) & planeMask_];
      w = (w & 0xFF00FFFFu) | (uint32_t(glyph[row]) << 16);
    }
    for (uint32_t row = rows; row < 32; ++row) planes[(at + row) & planeMask_] &= 0xFF00FFFFu;
  }
  ++changes_;
}

// --- display -------------------------------------------------------------------------

TextSnapshot VgaAdapter::Text() const {
  TextSnapshot t;
  t.charHeight = (crtc_[9] & 0x1F) + 1;
  t.blinkEnabled = attr_[0x10] & 0x08;
  t.mono = attr_[0x10] & 0x02;
  t.cols = crtc_[1] + 1;
  t.rows = int(m_.Mem().Read8(kBdaRowsMinus1)) + 1;
  t.graphics = gc_[6] & 1;
  if (t.graphics) {
    t.cursorVisible = false;
    return t;
  }
  // The CRT controller counts characters; in text modes each is a word, the
  // character in plane 0 and the attribute in plane 1 at the even address.
  const uint32_t start = (uint32_t(crtc_[0x0C]) << 8) | crtc_[0x0D];
  const uint32_t n = uint32_t(t.cols) * uint32_t(t.rows);
  t.cells.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t word = vram_[(2 * (start + i)) & 0xFFFE & planeMask_];
    t.cells[i] = static_cast<uint16_t>((word & 0xFF) | (word & 0xFF00));
  }
  const uint32_t cursor = (uint32_t(crtc_[0x0E]) << 8) | crtc_[0x0F];
  const uint32_t rel = (cursor - start) & 0xFFFF;
  const uint8_t top = crtc_[0x0A] & 0x1F;
  const uint8_t bottom = crtc_[0x0B] & 0x1F;
  t.cursorVisible = !(crtc_[0x0A] & 0x20) && top <= bottom && top < t.charHeight && rel < n;
  t.cursorCol = int(rel % uint32_t(t.cols));
  t.cursorRow = int(rel / uint32_t(t.cols));
  if (rel >= n) t.cursorCol = t.cursorRow = 0;
  return t;
}

}  // namespace pc
