// Run-time errors of compiled programs: `RuntimeError` with the
// `RunTimeErrorLine`, the `ProtectedBlockFrame`s on the private stack, the
// `LocalStringFrame`s of the data segment, the break check and checked division.
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace runtime {

namespace {

// A ProtectedBlockFrame, as offsets from the innermost-frame word (which points
// at the resume address); every item lies below it on the private stack.
constexpr uint16_t kFrameBodyBp = 2;     // the body's frame pointer
constexpr uint16_t kFrameBodySp = 4;     // the body's stack pointer
constexpr uint16_t kFrameLocalTop = 6;   // local frame top when the frame was built
constexpr uint16_t kFrameLink = 8;       // the enclosing frame
constexpr uint16_t kFrameBodyCall = 12;  // return address of the body's call

constexpr uint16_t kErrorLineSign = 24;  // sign place in "RIR-EROVA Runtime Error 0000"

}  // namespace

void Runtime::RuntimeError(int8_t n) {
  const int16_t number = n;
  if (hooks.onError) hooks.onError(*this);
  err_ = number;
  if (number == -128 || innermost_ == 0) ReportError(number);
  throw ProtectedBlockUnwind{innermost_};
}

void Runtime::ReportError(int16_t n) {
  if (hooks.beforeReport) hooks.beforeReport(*this);
  uint16_t magnitude = static_cast<uint16_t>(n < 0 ? -n : n);
  char text[4];
  text[0] = n < 0 ? '-' : ' ';
  for (int i = 3; i >= 1; --i) {
    text[i] = static_cast<char>('0' + magnitude % 10);
    magnitude = static_cast<uint16_t>(magnitude / 10);
  }
  mem().WriteBlock(Data(static_cast<uint16_t>(layout_.errorLine + kErrorLineSign)), text, 4);
  PlaceBiosCursor();
  pc::Regs r;
  r.SetAH(0x09);
  r.ds = ds_;
  r.SetDX(layout_.errorLine);
  Dos21(r);
  RunExitList(n);
}

// --- protected blocks ----------------------------------------------------------

uint16_t Runtime::PushProtectedFrame() {
  // The frame and the body's return address must stay inside the private stack.
  if (sp_ < kProtectedFrameBytes) RuntimeError(14);
  pc::Memory& mm = mem();
  const uint16_t frame = static_cast<uint16_t>(sp_ - 4);
  // C++ code has no code address to resume at: the catch part is held by
  // EnterProtectedBlock itself, so the two address items stay 0:0.
  mm.WriteFar(pc::FarPtr(stackSeg_, frame), pc::FarPtr());
  mm.Write16(pc::FarPtr(stackSeg_, uint16_t(frame - kFrameBodyBp)), 0);
  mm.Write16(pc::FarPtr(stackSeg_, uint16_t(frame - kFrameBodySp)), 0);
  mm.Write16(pc::FarPtr(stackSeg_, uint16_t(frame - kFrameLocalTop)), localTop_);
  mm.Write16(pc::FarPtr(stackSeg_, uint16_t(frame - kFrameLink)), innermost_);
  mm.WriteFar(pc::FarPtr(stackSeg_, uint16_t(frame - kFrameBodyCall)), pc::FarPtr());
  innermost_ = frame;
  sp_ = static_cast<uint16_t>(frame - kFrameBodyCall);
  return frame;
}

void Runtime::ProtectedBodyStarts(uint16_t frame) {
  mem().Write16(pc::FarPtr(stackSeg_, uint16_t(frame - kFrameBodyBp)), sp_);
  mem().Write16(pc::FarPtr(stackSeg_, uint16_t(frame - kFrameBodySp)), sp_);
}

void Runtime::ResumeCatchPart(uint16_t frame) {
  // Everything the body and its callees had on the stack is gone.
  sp_ = mem().Read16(pc::FarPtr(stackSeg_, uint16_t(frame - kFrameBodySp)));
  if (hooks.onResume) hooks.onResume(*this);
  ReleaseLocalFrames(mem().Read16(pc::FarPtr(stackSeg_, uint16_t(frame - kFrameLocalTop))));
  // The catch part runs with the enclosing frame as the innermost one, so that
  // an error of its own goes outward instead of resuming it again and again.
  innermost_ = mem().Read16(pc::FarPtr(stackSeg_, uint16_t(frame - kFrameLink)));
}

void Runtime::PopProtectedFrame(uint16_t frame) {
  innermost_ = mem().Read16(pc::FarPtr(stackSeg_, uint16_t(frame - kFrameLink)));
  sp_ = static_cast<uint16_t>(frame + 4);
}

// --- local string frames ---------------------------------------------------------

uint16_t Runtime::PushLocalFrame(uint16_t n) {
  const uint32_t size = kLocalFrameHead + 4u * n;
  if (uint32_t(localTop_) < uint32_t(layout_.localBottom) + size) RuntimeError(14);
  const uint16_t frame = static_cast<uint16_t>(localTop_ - size);
  pc::Memory& mm = mem();
  // The caller's return address has no meaning for C++ code; the word pair
  // keeps the frame's layout.
  mm.WriteFar(Data(frame), pc::FarPtr());
  mm.Write16(Data(uint16_t(frame + 4)), n);
  for (uint16_t k = 0; k < n; ++k)
    mm.WriteFar(Data(static_cast<uint16_t>(frame + kLocalFrameHead + 4u * k)), EmptyStringEntry());
  localTop_ = frame;
  return frame;
}

void Runtime::ReleaseLocalFrames(uint16_t until) {
  if (until > layout_.localTop) until = layout_.localTop;
  while (localTop_ < until) {
    const uint16_t n = mem().Read16(Data(uint16_t(localTop_ + 4)));
    const uint32_t size = kLocalFrameHead + 4u * n;
    if (localTop_ + size > until) {
      // A frame that reaches past the target was overwritten; stop at the target.
      localTop_ = until;
      break;
    }
    for (uint16_t k = 0; k < n; ++k)
      FreeSlotString(Data(static_cast<uint16_t>(localTop_ + kLocalFrameHead + 4u * k)));
    localTop_ = static_cast<uint16_t>(localTop_ + size);
  }
}

void Runtime::FreeSlotString(pc::FarPtr slot) {
  const pc::FarPtr entry = mem().ReadFar(slot);
  if (entry == EmptyStringEntry()) return;
  // Only an entry that this slot owns is freed.
  if (mem().ReadFar(entry) == slot) mem().WriteFar(entry, pc::FarPtr());
}

pc::FarPtr Runtime::LocalSlot(uint16_t k) const {
  if (localTop_ >= layout_.localTop) throw std::logic_error("runtime: no local string frame");
  const uint16_t n = m_.Mem().Read16(Data(uint16_t(localTop_ + 4)));
  if (k >= n) throw std::out_of_range("runtime: local string slot out of range");
  return Data(static_cast<uint16_t>(localTop_ + kLocalFrameHead + 4u * k));
}

void Runtime::CopyStringParameter(uint16_t slot, pc::FarPtr argument) {
  AssignStringSlot(*this, LocalSlot(slot), argument);
}

// --- break check and division ------------------------------------------------------

void Runtime::BreakCheck() {
  // A Ctrl-Break the machine still holds is delivered first (a safe point).
  if (m_.EventPending()) m_.Poll();
  if (!(breakFlag_ & 0x80)) return;
  switch (onBreak.mode) {
    case BreakHandler::Mode::kGosub:
      breakFlag_ = static_cast<uint8_t>(breakFlag_ & 0x7F);
      if (onBreak.procedure) onBreak.procedure(*this);
      return;
    case BreakHandler::Mode::kCont:
      breakFlag_ = static_cast<uint8_t>(breakFlag_ & 0x7F);
      return;
    case BreakHandler::Mode::kDefault:
      RuntimeError(-128);
  }
}

namespace {
bool DivideFaults(int32_t a, int32_t b) {
  return b == 0 || (a == std::numeric_limits<int32_t>::min() && b == -1);
}
}  // namespace

int32_t Runtime::IntegerDivide(int32_t a, int32_t b) {
  if (DivideFaults(a, b)) {
    pc::Regs r;
    m_.Int(0x00, r);
    RuntimeError(1);  // the vector returned (not hooked): the division still failed
  }
  return a / b;
}

int32_t Runtime::IntegerRemainder(int32_t a, int32_t b) {
  if (DivideFaults(a, b)) {
    pc::Regs r;
    m_.Int(0x00, r);
    RuntimeError(1);
  }
  return a % b;
}

}  // namespace runtime
