// The monochrome cards: the MDA (4 KB at B0000h, repeated up to B7FFFh) and the
// Hercules card (64 KB in two 32 KB pages, 720x348 graphics), with the 6845 at
// 3B4h/3B5h, mode control 3B8h, status 3BAh and, on the Hercules, the
// configuration switch 3BFh.
#pragma once

#include <vector>

#include "pc/memory/memory.h"
#include "pc/video/adapter.h"
#include "pc/video/crtc6845.h"

namespace pc {

class MonoAdapter : public VideoAdapter, public MemoryDevice {
 public:
  MonoAdapter(Machine& m, bool hercules);
  ~MonoAdapter() override;

  AdapterKind Kind() const override { return hercules_ ? AdapterKind::kHercules : AdapterKind::kMda; }
  bool Supports(uint8_t mode) const override { return mode == 7; }
  bool SetMode(uint8_t mode, bool keepMemory) override;
  TextSnapshot Text() const override;
  uint64_t ChangeCount() const override { return changes_; }
  uint16_t CrtcPort() const override { return 0x3B4; }
  uint16_t TextScanLines() const override { return 350; }

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  uint8_t Read8(uint32_t linear) override;
  void Write8(uint32_t linear, uint8_t value) override;

  uint8_t ModeControl() const { return modeControl_; }
  uint8_t Config() const { return config_; }
  // Hercules graphics: mode control bit 1, allowed by configuration bit 0.
  bool GraphicsShown() const { return hercules_ && (modeControl_ & 0x02) && (config_ & 0x01); }
  uint8_t Byte(uint32_t offset) const { return ram_[offset & (ram_.size() - 1)]; }
  const Crtc6845& Crtc() const { return crtc_; }

 private:
  bool Decode(uint32_t linear, uint32_t& offset) const;

  Machine& m_;
  bool hercules_;
  std::vector<uint8_t> ram_;
  Crtc6845 crtc_;
  uint8_t modeControl_ = 0x29;
  uint8_t config_ = 0;
  uint32_t statusReads_ = 0;
  uint64_t changes_ = 0;
};

}  // namespace pc
