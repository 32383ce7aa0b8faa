// Power-on of the virtual PC, native handler slots, interrupt dispatch and the
// delivery of ticks and input at safe points.
#include "pc/machine.h"

#include <stdexcept>

#include "pc/bios/bios.h"
#include "pc/cpu/timer.h"
#include "pc/dos/dos.h"
#include "pc/ems/ems.h"
#include "pc/host/frontend.h"
#include "pc/mouse/mouse.h"
#include "pc/video/adapter.h"

namespace pc {

namespace {

// Virtual cost of one service call, so that busy waits on the clock progress.
constexpr uint32_t kServiceCallUs = 20;

bool IsServiceVector(uint8_t n) {
  switch (n) {
    case 0x10: case 0x16: case 0x21: case 0x28: case 0x2F: case 0x33:
      return true;
    default:
      return false;
  }
}

// Clears a flag when the scope ends, also when an exception leaves it.
struct FlagGuard {
  bool& flag;
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
};

}  // namespace

Machine::Machine(const MachineConfig& config) : config_(config) {
  cpu_.kind = config.cpu;
  cpu_.fpu = config.fpu;

  // Every vector starts at the ROM's IRET until a service claims it.
  uint8_t* ram = mem_.Ram();
  ram[kIretStub.Linear()] = 0xCF;
  for (int n = 0; n < 256; ++n) SetVector(static_cast<uint8_t>(n), kIretStub);

  timer_ = std::make_unique<Timer>(config.virtualTime);
  io_.Claim(0x40, 4, timer_.get());
  io_.Claim(0x61, 1, timer_.get());

  video_ = VideoAdapter::Create(*this, config.adapter);
  bios_ = std::make_unique<Bios>(*this);
  bios_->Install();
  dos_ = std::make_unique<Dos>(*this);
  dos_->Install();
  if (config.mouse) {
    mouse_ = std::make_unique<Mouse>(*this);
    mouse_->Install();
  }
  if (config.emsKb) {
    ems_ = std::make_unique<Ems>(*this, config.emsKb);
    ems_->Install();
  }
  mem_.MapRom(0xF0000, 0x10000);
}

Machine::~Machine() = default;

FarPtr Machine::AddHandler(std::string_view name, NativeHandler handler) {
  // The lowest slot never used, unless one was given back (the last first).
  // The table grows with the slots in use: most of it is never needed.
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    if (handlers_.size() >= kHandlerSlots) throw std::runtime_error("virtual PC: out of native handler slots");
    slot = static_cast<uint32_t>(handlers_.size());
    handlers_.emplace_back();
  }
  handlers_[slot] = HandlerSlot{std::string(name), std::make_shared<NativeHandler>(std::move(handler))};
  FarPtr at(kHandlerSeg, static_cast<uint16_t>(kHandlerBase + 4 * slot));
  // The slot's bytes live in ROM; write them through the RAM behind it.
  uint8_t* code = mem_.Ram() + at.Linear();
  code[0] = 0xFE;
  code[1] = 0x38;
  code[2] = static_cast<uint8_t>(slot);
  code[3] = static_cast<uint8_t>(slot >> 8);
  return at;
}

namespace {
// Any segment:offset naming a slot's linear address reaches its handler (a
// driver may be entered through a segment of its own, such as the EMS driver
// whose segment must show its device name at offset 0Ah).
bool SlotOf(FarPtr at, uint32_t& slot) {
  constexpr uint32_t base = (uint32_t(kHandlerSeg) << 4) + kHandlerBase;
  uint32_t lin = at.Linear();
  if (lin < base || lin >= base + 4 * kHandlerSlots || (lin - base) % 4 != 0) return false;
  slot = (lin - base) / 4;
  return true;
}
}  // namespace

void Machine::RemoveHandler(FarPtr at) {
  uint32_t slot;
  if (!SlotOf(at, slot) || slot >= handlers_.size() || !handlers_[slot].fn) return;
  handlers_[slot] = HandlerSlot{};
  uint8_t* code = mem_.Ram() + at.Linear();
  code[0] = code[1] = code[2] = code[3] = 0;
  freeSlots_.push_back(slot);
}

bool Machine::IsHandler(FarPtr at) const {
  uint32_t slot;
  return SlotOf(at, slot) && slot < handlers_.size() && handlers_[slot].fn;
}

void Machine::Int(uint8_t n, Regs& r) {
  if (IsServiceVector(n)) {
    Work(kServiceCallUs);
    if (!inPoll_) Poll();
  }
  CallFar(GetVector(n), r);
}

void Machine::CallFar(FarPtr target, Regs& r) {
  uint32_t slot;
  if (SlotOf(target, slot)) {
    if (slot >= handlers_.size()) return;  // a slot never used: nothing runs
    // Hold the handler alive even if it removes itself while running.
    std::shared_ptr<NativeHandler> fn = handlers_[slot].fn;
    if (fn) (*fn)(r);
    return;
  }
  // IRET, RETF or a null vector: nothing runs. Foreign machine code cannot run
  // on this machine either; it behaves as an immediate return.
}

void Machine::Work(uint32_t microseconds) {
  if (!timer_->IsVirtual()) return;
  timer_->Advance(uint64_t(microseconds) * 1000u);
  if (timer_->TickDue()) ArmHere();
}

void Machine::QuietWork(uint32_t microseconds) {
  if (!timer_->IsVirtual()) return;
  if (timer_->NowNs() == lastQuietNs_) Work(microseconds);
  lastQuietNs_ = timer_->NowNs();
}

uint64_t Machine::TicksSinceBoot() const { return timer_->TicksTaken(); }

void Machine::ArmPending() { pending_.store(true, std::memory_order_relaxed); }

void Machine::ArmHere() {
  ArmPending();
  if (pollCountdown_) *pollCountdown_ = 0;
}

void Machine::Poll() {
  if (inPoll_) return;
  FlagGuard guard(inPoll_);
  pending_.store(false, std::memory_order_relaxed);
  if (frontEnd_) frontEnd_->Service(*this);
  DeliverEvents();
}

void Machine::DeliverEvents() {
  for (uint64_t n = timer_->TakeDueTicks(); n > 0; --n) {
    Regs r;
    Int(8, r);
    if (config_.maxTicks && timer_->TicksTaken() >= config_.maxTicks)
      throw SessionEnd{124, "tick limit"};
  }
  while (!keyQueue_.empty() && (keyQueue_.front().ctrlBreak || bios_->KeyBufferFree() > 0)) {
    keyLatch_ = keyQueue_.front();
    keyQueue_.pop_front();
    Regs r;
    Int(9, r);
  }
}

void Machine::Idle(IdleKind kind) {
  Poll();
  if (frontEnd_) {
    frontEnd_->OnIdle(*this, kind);
  } else if (kind == IdleKind::kKeyWait && keyQueue_.empty()) {
    throw SessionEnd{124, "out of input"};
  } else if (timer_->IsVirtual()) {
    timer_->AdvanceToNextTick();
  }
  Poll();
}

void Machine::PostKey(const KeyEvent& key) {
  keyQueue_.push_back(key);
  ArmHere();
}

void Machine::PostMouse(const MouseEvent& m) {
  if (mouseSink_) mouseSink_(m);
}

}  // namespace pc
