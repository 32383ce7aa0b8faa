// The expanded memory manager behind int 67h: 16 KB logical pages mapped into a
// four-page frame, handles, and the "EMMXXXX0" device name programs look for.
//
// Pages live in host storage and are mapped straight into the address space;
// an unmapped frame page shows the RAM behind it. Handles and their pages belong
// to the machine, not to a process, so a later program can adopt them.
// The functions follow LIM 4.0: 43h refuses 0 pages (89h), 5Ah and 51h allow 0.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/machine.h"

namespace pc {

class Ems {
 public:
  static constexpr uint16_t kFrameSeg = 0xE000;
  static constexpr uint32_t kPageBytes = 0x4000;
  static constexpr int kFramePages = 4;
  // The driver's header (device name at offset 0Ah) sits in a ROM paragraph of
  // its own just below the native handler area; vector 67h uses this segment.
  static constexpr uint16_t kDriverSeg = 0xFBF0;
  static constexpr uint16_t kMaxHandles = 255;  // handle 0 is the system's
  static constexpr uint32_t kMaxPages = 2048;   // 32 MB

  Ems(Machine& m, uint32_t kilobytes);
  ~Ems();
  Ems(const Ems&) = delete;
  Ems& operator=(const Ems&) = delete;

  // Writes the driver header and points vector 67h at the service.
  void Install();
  // The int 67h service (function in AH; status in AH on return, 0 = success).
  void Service(Regs& r);

  uint16_t TotalPages() const { return static_cast<uint16_t>(store_.size()); }
  uint16_t FreePages() const { return static_cast<uint16_t>(free_.size()); }

 private:
  static constexpr uint16_t kNone = 0xFFFF;

  struct Mapping {
    uint16_t handle = kNone;
    uint16_t page = 0;  // logical page of the handle
  };
  using FrameMap = std::array<Mapping, kFramePages>;

  struct Handle {
    bool used = false;
    std::vector<uint16_t> pages;  // storage page of each logical page
    std::array<uint8_t, 8> name{};
    bool saved = false;  // function 47h holds a map for it
    FrameMap savedMap{};
  };

  bool ValidHandle(uint16_t h) const { return h < kMaxHandles && handles_[h].used; }
  // Status codes (AH) for one mapping request; 0 when it was done.
  uint8_t Map(int physical, uint16_t logical, uint16_t handle);
  void Unmap(int physical);
  void MapStorage(int physical);
  uint8_t Allocate(uint16_t pages, bool allowZero, uint16_t& handle);
  uint8_t Resize(uint16_t handle, uint16_t pages);
  void ReleasePages(uint16_t handle);
  uint8_t SetFrameMap(const FrameMap& map);
  uint8_t* Storage(uint16_t page);

  Machine& m_;
  FarPtr entry_;
  std::vector<std::unique_ptr<uint8_t[]>> store_;  // allocated when first used
  std::vector<uint16_t> free_;                     // free storage pages, lowest last
  std::array<Handle, kMaxHandles> handles_{};
  FrameMap frame_{};
};

}  // namespace pc
