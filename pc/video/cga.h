// The colour graphics adapter: 16 KB at B8000h (repeated at BC000h), the 6845
// at 3D4h/3D5h, mode control 3D8h, colour select 3D9h and status 3DAh.
#pragma once

#include <vector>

#include "pc/memory/memory.h"
#include "pc/video/adapter.h"
#include "pc/video/crtc6845.h"

namespace pc {

// Serves programs from two sides, ports through In8 and Out8 and memory through Read8 and Write8,
// while front ends read the resulting state through the const methods. The CRTC registers start at
// 0, so Text() returns no cells until SetMode or port writes fill them in.
class CgaAdapter : public VideoAdapter, public MemoryDevice {
 public:
  explicit CgaAdapter(Machine& m);
  ~CgaAdapter() override;

  AdapterKind Kind() const override { return AdapterKind::kCga; }
  // The bound must match the last index of kModes, since SetMode has no other check.
  bool Supports(uint8_t mode) const override { return mode <= 6; }
  bool SetMode(uint8_t mode, bool keepMemory) override;
  TextSnapshot Text() const override;
  uint64_t ChangeCount() const override { return changes_; }
  uint16_t CrtcPort() const override { return 0x3D4; }
  uint16_t TextScanLines() const override { return 200; }

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  uint8_t Read8(uint32_t linear) override;
  void Write8(uint32_t linear, uint8_t value) override;

  // In8 answers FFh for both of these registers, so their values are read back here.
  uint8_t ModeControl() const { return modeControl_; }
  uint8_t ColourSelect() const { return colourSelect_; }
  uint8_t Byte(uint16_t offset) const { return ram_[offset & 0x3FFF]; }
  const Crtc6845& Crtc() const { return crtc_; }

 private:
  Machine& m_;
  std::vector<uint8_t> ram_;
  Crtc6845 crtc_;
  uint8_t modeControl_ = 0x29;
  uint8_t colourSelect_ = 0x30;
  uint32_t statusReads_ = 0;
  uint64_t changes_ = 0;
};

}  // namespace pc
