// The EGA and VGA adapters: video memory as four planes (64 KB each; 16 KB on
// an EGA with 64 KB), the sequencer, graphics controller (latches, write modes
// 0-3, read modes 0-1), attribute controller, DAC and CRT controller, the
// memory window A000h-BFFFh and the text display. The frame renderer
// (render_vga.cpp) reads the same state.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/memory/memory.h"
#include "pc/memory/zeroed.h"
#include "pc/video/adapter.h"

namespace pc {

class VgaAdapter : public VideoAdapter, public MemoryDevice {
 public:
  // ega: the EGA (no DAC, 350-line text); monoDisplay: a monochrome display;
  // memoryKb: the EGA's video memory (64, 128 or 256; the VGA has 256).
  VgaAdapter(Machine& m, bool ega, bool monoDisplay, uint16_t memoryKb = 256);
  ~VgaAdapter() override;

  AdapterKind Kind() const override { return ega_ ? AdapterKind::kEga : AdapterKind::kVga; }
  bool Supports(uint8_t mode) const override;
  bool SetMode(uint8_t mode, bool keepMemory) override;
  TextSnapshot Text() const override;
  uint64_t ChangeCount() const override { return changes_; }
  uint16_t CrtcPort() const override { return (misc_ & 1) ? 0x3D4 : 0x3B4; }
  uint16_t TextScanLines() const override;
  void SelectTextScanLines(uint16_t lines) override;
  void LoadFont(uint8_t block, uint16_t first, uint16_t count, uint8_t height,
                const uint8_t* glyphs) override;

  // Ports 3B0h-3DFh.
  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  // The memory window A0000h-BFFFFh.
  uint8_t Read8(uint32_t linear) override;
  void Write8(uint32_t linear, uint8_t value) override;
  void ReadRange(uint32_t linear, uint8_t* dst, size_t n, bool descending) override;
  void WriteRange(uint32_t linear, const uint8_t* src, size_t n, bool descending) override;
  void CopyRange(uint32_t dst, uint32_t src, size_t n, bool descending) override;

  // Register state, for the renderer and tests.
  uint8_t Plane(int plane, uint16_t addr) const {
    return static_cast<uint8_t>(vram_[addr & planeMask_] >> (8 * plane));
  }
  // Planes 0-3 of one plane address in bytes 0-3 (the address wraps at the plane size).
  uint32_t PlaneWord(uint32_t addr) const { return vram_[addr & planeMask_]; }
  uint32_t PlaneMask() const { return planeMask_; }
  uint16_t MemoryKb() const { return memoryKb_; }
  bool Ega() const { return ega_; }
  bool MonoDisplay() const { return monoDisplay_; }
  uint8_t Seq(uint8_t i) const { return seq_[i & 7]; }
  uint8_t Gc(uint8_t i) const { return gc_[i & 15]; }
  uint8_t Attr(uint8_t i) const { return attr_[i & 31]; }
  uint8_t Crtc(uint8_t i) const { return crtc_[i & 31]; }
  uint8_t Misc() const { return misc_; }
  // DAC entry as 6-bit red, green, blue.
  std::array<uint8_t, 3> Dac(uint8_t i) const {
    return {dac_[i * 3u], dac_[i * 3u + 1], dac_[i * 3u + 2]};
  }
  uint8_t DacMask() const { return dacMask_; }
  // Bit 5 of the attribute index: clear while a program rewrites the palette,
  // and the display then shows only the overscan colour.
  bool PaletteShown() const { return attrIndex_ & 0x20; }

 private:
  // The window offset of a linear address under the memory map select of
  // graphics controller register 6; false when the window does not decode it.
  bool Decode(uint32_t linear, uint32_t& offset) const {
    offset = linear - winStart_;
    return offset < winSize_;
  }
  // The plane address of a window offset when odd/even addressing puts a
  // higher address bit in place of bit 0 (graphics controller register 6 bit 1).
  uint32_t ChainAddress(uint32_t a) const {
    return chainOddEven_ ? ((a & ~1u) | ((a >> planeBits_) & 1u)) & planeMask_ : a & planeMask_;
  }
  uint32_t WriteValue(uint8_t value) const;
  // One CPU read / write through the window (the bodies of Read8 and Write8).
  uint8_t Get(uint32_t linear);
  void Put(uint32_t linear, uint8_t value);
  // Precomputes what a CPU write does from the graphics controller and
  // sequencer registers, so a write is a few AND/OR operations; called
  // whenever one changes.
  void UpdateWritePath();
  void LoadModeRegisters(uint8_t mode);
  void LoadDefaultDac(uint8_t mode);
  void ClearMemory(uint8_t mode);
  // n CPU writes of one value, stride bytes apart from linear on: the same as
  // n calls of Write8, with the write value found once (writes change no
  // register it depends on).
  void WriteRun(uint32_t linear, uint32_t n, uint32_t stride, uint8_t value);
  // WriteRun's plane-word loop: n words `step` apart from plane address pa on,
  // none wrapping at the plane end, take v in the planes of keep.
  void FillPlaneWords(uint32_t pa, uint32_t n, uint32_t step, uint32_t v, uint32_t keep);

  Machine& m_;
  bool ega_;
  bool monoDisplay_;
  uint16_t textLines_;   // scan lines the next text mode set uses
  uint16_t shownLines_;  // scan lines of the text mode now set

  uint16_t memoryKb_;
  uint32_t planeBits_;  // 16 for 64 KB planes, 14 for 16 KB
  uint32_t planeMask_;
  // Planes 0-3 of one address in the bytes 0-3 of one word.
  ZeroedArray<uint32_t> vram_;
  uint32_t latch_ = 0;

  // The write path (UpdateWritePath). plainWrite_: write mode 0 with no
  // rotation, set/reset, logic or bit mask, as in text modes: the byte is stored.
  bool plainWrite_ = true;
  bool chainOddEven_ = false;
  // Plain writes with odd/even addressing into chained plane addresses (the
  // text modes): Put's short path, with the planes an even and an odd address
  // reach. Also follows the sequencer's map mask and memory mode.
  bool textWrite_ = false;
  std::array<uint32_t, 2> textKeep_{};
  // The window graphics controller register 6 selects: linear start and size.
  uint32_t winStart_ = 0xA0000;
  uint32_t winSize_ = 0x20000;
  uint8_t writeMode_ = 0;
  uint8_t rotate_ = 0;
  uint8_t logic_ = 0;          // 0 replace, 1 AND, 2 OR, 3 XOR
  uint32_t setReset_ = 0;      // set/reset expanded to the planes
  uint32_t enableSetReset_ = 0;
  uint32_t bitMask_ = 0xFFFFFFFFu;

  uint8_t misc_ = 0;
  uint8_t seqIndex_ = 0;
  std::array<uint8_t, 8> seq_{};
  uint8_t gcIndex_ = 0;
  std::array<uint8_t, 16> gc_{};
  uint8_t attrIndex_ = 0;  // with the palette-address-source bit 5
  bool attrFlipFlop_ = false;  // false: the next 3C0h write is an index
  std::array<uint8_t, 32> attr_{};
  uint8_t crtcIndex_ = 0;
  std::array<uint8_t, 32> crtc_{};
  std::array<uint8_t, 768> dac_{};
  uint8_t dacWriteIndex_ = 0;
  uint8_t dacReadIndex_ = 0;
  uint8_t dacComponent_ = 0;
  uint8_t dacMask_ = 0xFF;
  uint8_t dacState_ = 0;  // 3C7h read: 0 after a write index, 3 after a read index
  uint32_t statusReads_ = 0;
  uint64_t changes_ = 0;
};

}  // namespace pc
