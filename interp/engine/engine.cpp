// The InterpreterStack, the build requirement tests, the three interrupt
// handlers and the critical-error numbers.
#include "interp/engine/engine.h"

#include <cstdlib>
#include <new>

#include "interp/build_info.h"
#include "interp/engine/data_segment.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"
#include "interp/store/tokens.h"

namespace zel::engine {

namespace {
constexpr uint8_t kHookedVectors[3] = {0x1B, 0x1C, 0x24};
constexpr uint32_t kBiosKeyboardFlags = 0x417;
// Ctrl, Alt and Left Shift held together ask for a break at the next tick.
constexpr uint8_t kBreakChord = 0x04 | 0x08 | 0x02;
}  // namespace

Engine::Engine(Interp& z)
    : ops(z), control(z.m.Mem()), z_(z), mem_(z.m.Mem()), dispatchDeltas_(static_cast<int32_t*>(std::calloc(kDispatchTableSize, sizeof(int32_t)))) {
  if (dispatchDeltas_ == nullptr) throw std::bad_alloc();
  RegisterOwnHandlers();
  z.m.SetPollCountdown(&pollCountdown_);
}

uint16_t Engine::HandlerWordOfToken(uint16_t token) const {
  return token < store::kTokenSlots ? store::kTokenHandlerTable[token] : store::kTokenHandlerTable[store::kErrorStatementToken];
}

Engine::~Engine() {
  // A session that ends without the exit sequence must not leave vectors that
  // name handlers of a state that no longer exists.
  pc::Machine& m = z_.m;
  if (m.PollCountdown() == &pollCountdown_) m.SetPollCountdown(nullptr);
  if (!installed_) return;
  for (size_t i = 0; i < 3; ++i) {
    if (m.GetVector(kHookedVectors[i]) == handlers86_[i]) m.SetVector(kHookedVectors[i], savedVectors_[i]);
    m.RemoveHandler(handlers86_[i]);
  }
}

void Engine::SetEventBits(uint8_t bits) {
  eventFlags_ = static_cast<uint8_t>(eventFlags_ | bits);
  ArmPoll();
}

void Engine::ArmPoll() {
  quietStatements_ += static_cast<uint32_t>(pollFrom_ - pollCountdown_);
  pollFrom_ = pollCountdown_ = 0;
}

void Engine::DisarmPoll() {
  ArmPoll();
  if (!z_.m.EventPending()) pollFrom_ = pollCountdown_ = kPollInterval;
}

void Engine::ClearEventBits(uint8_t bits) {
  eventFlags_ = static_cast<uint8_t>(eventFlags_ & ~bits);
  if (eventFlags_ == 0) DisarmPoll();
}

bool Engine::CoprocessorPresent() {
  pc::Regs r;
  z_.m.Int(0x11, r);
  return (r.AX() & 0x0002) != 0;
}

bool Engine::ProcessorIs386() const {
  const pc::CpuModel& cpu = z_.m.Cpu();
  // 8086/80186: bits 12-15 stay set after clearing them.
  if ((cpu.FlagsRoundTrip(0x0000) & 0xF000) == 0xF000) return false;
  // 80286 in real mode: bits 12-14 cannot be set.
  if ((cpu.FlagsRoundTrip(0x7000) & 0x7000) == 0) return false;
  return true;
}

void Engine::RequirementFailed(const char* message) {
  pc::Machine& m = z_.m;
  pc::FarPtr buf(z_.dataSeg, ds::kMessageBuffer);
  std::string text = std::string(message) + "\r\n$";
  m.Mem().WriteString(buf, text, false);
  pc::Regs r;
  r.SetAH(0x09);
  r.ds = buf.seg;
  r.SetDX(buf.off);
  m.Int(0x21, r);
  z_.life.ShutDown(-1);
}

bool Engine::AllocInterpreterStack() {
  const BuildInfo& build = Build();
  if (build.uses87) {
    if (!CoprocessorPresent()) RequirementFailed("No 80x87 Coprozessor installed");
    // Initialising the coprocessor and loading its control word belong to the
    // floating-point core; the machine's coprocessor starts in that state.
  }
  if (build.needs386 && !ProcessorIs386()) RequirementFailed("Need 80386/486 or better CPU");

  pc::Regs r;
  r.SetAH(0x48);
  r.SetBX(kInterpreterStackParagraphs);
  DosCall(z_.m, r);
  if (r.Carry() || r.AX() == 0) return false;
  stackSeg_ = r.AX();
  stackParagraphs_ = kInterpreterStackParagraphs;
  initialSp_ = static_cast<uint16_t>(kInterpreterStackParagraphs * 16u - 2u);
  control.Attach(stackSeg_, initialSp_);
  // The return stubs of ON ERROR and TRON procedures, one word each.
  stubs_ = FarAlloc(z_.m, 16);
  if (!stubs_.IsNull()) {
    mem_.Write16(stubs_, kOnErrorReturnStub);
    mem_.Write16(stubs_ + 2, kTraceReturnStub);
  }
  z_.video.DetectVideoAdapter();
  z_.video.LoadGraphicsFonts();
  return true;
}

void Engine::HookVector(uint8_t n, pc::FarPtr handler, pc::FarPtr& saved) {
  pc::Regs r;
  r.SetAH(0x35);
  r.SetAL(n);
  z_.m.Int(0x21, r);
  saved = pc::FarPtr(r.es, r.BX());
  pc::Regs s;
  s.SetAH(0x25);
  s.SetAL(n);
  s.ds = handler.seg;
  s.SetDX(handler.off);
  z_.m.Int(0x21, s);
}

void Engine::InstallInterruptHandlers() {
  if (installed_) return;
  pc::Machine& m = z_.m;
  pc::Regs r;
  r.SetAX(0x3302);
  r.SetDL(0);
  m.Int(0x21, r);
  savedBreakState_ = r.DL();

  handlers86_[0] = m.AddHandler("zelbasic ctrl-break", [this](pc::Regs&) { SetEventBits(kBreakRequested); });
  handlers86_[1] = m.AddHandler("zelbasic timer tick", [this](pc::Regs& regs) {
    uint8_t flags = z_.m.Mem().Read8(kBiosKeyboardFlags);
    if ((flags & kBreakChord) == kBreakChord) SetEventBits(kBreakRequested);
    z_.m.CallFar(savedVectors_[1], regs);
  });
  // Answers "fail", so the DOS call returns an error; the device fault code
  // (DI) is kept for DosErrorNumber.
  handlers86_[2] = m.AddHandler("zelbasic critical error", [this](pc::Regs& regs) {
    lastCriticalCode_ = static_cast<int16_t>(regs.DI() & 0xFF);
    regs.SetAL(3);
  });
  for (size_t i = 0; i < 3; ++i) HookVector(kHookedVectors[i], handlers86_[i], savedVectors_[i]);
  installed_ = true;
}

void Engine::RestoreInterruptHandlers() {
  if (!installed_) return;
  pc::Machine& m = z_.m;
  for (size_t i = 0; i < 3; ++i) {
    pc::Regs r;
    r.SetAH(0x25);
    r.SetAL(kHookedVectors[i]);
    r.ds = savedVectors_[i].seg;
    r.SetDX(savedVectors_[i].off);
    m.Int(0x21, r);
  }
  pc::Regs r;
  r.SetAX(0x3302);
  r.SetDL(savedBreakState_);
  m.Int(0x21, r);
  for (pc::FarPtr h : handlers86_) m.RemoveHandler(h);
  installed_ = false;
}

void Engine::FloatingPointException() { RaiseError(z_, 125); }

int8_t Engine::DosErrorNumber(uint16_t ax) {
  // DOS reports a critical error answered "fail" as 53h, which no table row
  // names; the device fault that caused it is shown instead: write protection
  // as "No permission", unknown or unready drives as "Drive illegal", every
  // other fault as "Invalid data".
  if (ax == 0x53 && lastCriticalCode_ >= 0) {
    int16_t code = lastCriticalCode_;
    lastCriticalCode_ = -1;
    if (code == 0x00) return -5;
    if (code == 0x01 || code == 0x02) return -15;
    return -13;
  }
  return static_cast<int8_t>(-static_cast<int>(ax & 0x7F));
}

}  // namespace zel::engine
