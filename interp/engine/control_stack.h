// The ControlStack in the InterpreterStack block: frames that grow upward from
// offset 0, each ending with its FrameMarker word, and their layouts.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::engine {

// FrameMarker values (the word at the top of each frame).
namespace marker {
inline constexpr int16_t kTryStop = -22;   // TryFrame during an error unwinding
inline constexpr int16_t kTry = -20;       // active TryFrame
// -2 .. -18: LoopFrame with -marker bytes of loop data.
inline constexpr int16_t kReturn = 0;      // return offset, return segment
inline constexpr int16_t kEmptySlot = 2;   // pre-filled local area
inline constexpr int16_t kSlot16 = 4;      // 2-byte value
inline constexpr int16_t kSlot32 = 6;      // 4-byte value
inline constexpr int16_t kSlot64 = 8;      // 8-byte value
inline constexpr int16_t kLocalString = 10;  // far pointer to a StringHeapEntry
inline constexpr int16_t kVar32 = 12;      // value (4), caller's variable (4)
inline constexpr int16_t kVarDouble = 14;  // value (8), caller's variable (4)
inline constexpr int16_t kVar16 = 16;      // value (2), caller's variable (4)
inline constexpr int16_t kVarByte = 18;    // value in the low byte of a word, caller's variable (4)
inline constexpr int16_t kVarString = 20;  // parameter's descriptor (4), caller's descriptor address (4)
inline constexpr int16_t kArrayParameter = 22;  // formal descriptor address (4), its saved 16 bytes, caller descriptor address (4)
}  // namespace marker

// Frame sizes in bytes, marker word included; 0 for a value that is no marker.
constexpr uint16_t FrameBytes(int16_t m) {
  if (m == marker::kTry || m == marker::kTryStop) return 14;
  if (m <= -2 && m >= -18 && (m & 1) == 0) return static_cast<uint16_t>(-m + 2);
  switch (m) {
    case marker::kReturn: return 6;
    case marker::kEmptySlot: return 2;
    case marker::kSlot16: return 4;
    case marker::kSlot32: return 6;
    case marker::kSlot64: return 10;
    case marker::kLocalString: return 6;
    case marker::kVar32: return 10;
    case marker::kVarDouble: return 14;
    case marker::kVar16: return 8;
    case marker::kVarByte: return 8;
    case marker::kVarString: return 10;
    case marker::kArrayParameter: return 26;
    default: return 0;
  }
}

// TryFrame words from the frame's start.
namespace try_frame {
inline constexpr uint16_t kStackPointer = 0;
inline constexpr uint16_t kControlTop = 2;
inline constexpr uint16_t kCatchOffset = 4;
inline constexpr uint16_t kCodeSegment = 6;
inline constexpr uint16_t kOperandTop = 8;
inline constexpr uint16_t kPrevious = 10;
inline constexpr uint16_t kMarker = 12;
inline constexpr uint16_t kNone = 0xFFFF;  // the TryFrame register without a frame
}  // namespace try_frame

// Room the checks keep between the control stack and the machine stack.
inline constexpr uint16_t kLoopMargin = 0x2000;
inline constexpr uint16_t kProcedureMargin = 0x7D0;

class ControlStack {
 public:
  explicit ControlStack(pc::Memory& mem) : mem_(mem) {}

  // The block the stack lives in; the modelled machine stack pointer starts at
  // its initial value (block size - 2) and handlers keep it there.
  void Attach(uint16_t segment, uint16_t stackPointer) {
    seg_ = segment;
    sp_ = stackPointer;
    initialSp_ = stackPointer;
  }
  uint16_t Segment() const { return seg_; }
  uint16_t StackPointer() const { return sp_; }
  void SetStackPointer(uint16_t sp) { sp_ = sp; }
  void ResetStackPointer() { sp_ = initialSp_; }

  uint16_t Top() const { return top_; }
  void SetTop(uint16_t top) { top_ = top; }
  pc::FarPtr At(uint16_t offset) const { return pc::FarPtr(seg_, offset); }

  uint16_t Word(uint16_t offset) const { return mem_.Read16(At(offset)); }
  void SetWord(uint16_t offset, uint16_t v) { mem_.Write16(At(offset), v); }
  int16_t MarkerBelowTop() const { return static_cast<int16_t>(Word(static_cast<uint16_t>(top_ - 2))); }

  // Pushes without a room test; callers test the room first (HasRoom).
  void PushWord(uint16_t v) {
    SetWord(top_, v);
    top_ = static_cast<uint16_t>(top_ + 2);
  }
  void PushFar(pc::FarPtr p) {
    PushWord(p.off);
    PushWord(p.seg);
  }
  // True while top + bytes + margin stays within the machine stack pointer.
  bool HasRoom(uint32_t bytes, uint32_t margin) const { return uint32_t(top_) + bytes + margin <= sp_; }

 private:
  pc::Memory& mem_;
  uint16_t seg_ = 0;
  uint16_t top_ = 0;
  uint16_t sp_ = 0;
  uint16_t initialSp_ = 0;
};

}  // namespace zel::engine
