// The virtual PC: memory, ports, processor model, the interrupt vector table with
// native handlers, time and the delivery of input events at safe points. The
// services (BIOS, DOS, video, mouse, EMS) are installed on it as devices; the
// system's code talks to them through Int() and the memory accessors only.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pc/config.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"
#include "pc/cpu/regs.h"
#include "pc/memory/memory.h"
#include "pc/types.h"

namespace pc {

class Bios;
class Dos;
class VideoAdapter;
class Mouse;
class Ems;
class Timer;
class FrontEnd;

using NativeHandler = std::function<void(Regs&)>;

// A key as the keyboard hardware delivers it to the BIOS: the enhanced BIOS key
// word (scan code high, character low; E0h as character for the grey keys) and
// the shift flags (the 40:17h layout) to hold while the key is pressed.
struct KeyEvent {
  uint16_t word = 0;
  uint8_t shift = 0;
  bool ctrlBreak = false;
};

// Mouse state as a front end sees it: position as a fraction of the displayed
// frame (0..1 left to right, top to bottom) and the button bits (1 left, 2 right,
// 4 middle). The mouse driver turns it into its own coordinates.
struct MouseEvent {
  double fx = 0;
  double fy = 0;
  uint8_t buttons = 0;
};

// Thrown when the running program ends (int 21h AH=4Ch and friends). Caught by
// the code that started the program: the host, or EXEC for a child.
struct ProgramExit {
  uint8_t code = 0;
};

// Thrown when a headless session must end without the program ending:
// out of scripted input or the tick limit.
struct SessionEnd {
  int status = 124;
  std::string reason;
};

enum class IdleKind : uint8_t {
  kKeyWait,  // a blocking key read found the buffer empty
  kKeyPoll,  // a key check found the buffer empty
  kIdleCall, // int 28h, int 2Fh AX=1680h
};

class Machine {
 public:
  explicit Machine(const MachineConfig& config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& Config() const { return config_; }
  Memory& Mem() { return mem_; }
  IoBus& Io() { return io_; }
  const CpuModel& Cpu() const { return cpu_; }

  Bios& bios() { return *bios_; }
  Dos& dos() { return *dos_; }
  VideoAdapter& video() { return *video_; }
  Mouse* mouse() { return mouse_.get(); }  // null when the machine has no mouse
  Ems* ems() { return ems_.get(); }        // null when there is no EMS driver
  Timer& timer() { return *timer_; }

  // --- interrupts ----------------------------------------------------------
  FarPtr GetVector(uint8_t n) const { return mem_.ReadFar(FarPtr(0, uint16_t(n * 4))); }
  void SetVector(uint8_t n, FarPtr v) { mem_.WriteFar(FarPtr(0, uint16_t(n * 4)), v); }
  // Gives a native handler a far address of its own in the reserved code area,
  // so it can be put into a vector, saved, chained and restored like real code.
  FarPtr AddHandler(std::string_view name, NativeHandler handler);
  void RemoveHandler(FarPtr at);
  bool IsHandler(FarPtr at) const;
  // A software interrupt: calls whatever the vector points at. A vector at an
  // IRET byte (or null) does nothing.
  void Int(uint8_t n, Regs& r);
  // A far call to code at the address (a saved vector being chained, a driver
  // entry). Only native handlers and IRET/RETF stubs can run here.
  void CallFar(FarPtr target, Regs& r);
  // The far address of an IRET byte in the ROM, for vectors that do nothing.
  static constexpr FarPtr kIretStub{0xF000, 0xFF53};

  // --- time and events -------------------------------------------------------
  // True when something waits for delivery; the engine tests it at statement start.
  bool EventPending() const { return pending_.load(std::memory_order_relaxed); }
  // Safe from any thread (front-end tickers call it).
  void ArmPending();
  // The running program's poll countdown (the interpreter's statement starts
  // left until it polls): arming on the machine's own thread (a tick that
  // work makes due, a posted key) sets it to 0, so the next statement start
  // delivers. Other threads only set EventPending, which the program reads
  // at its next poll. One at a time, the last set holds; null releases it.
  void SetPollCountdown(int32_t* countdown) { pollCountdown_ = countdown; }
  int32_t* PollCountdown() const { return pollCountdown_; }
  // A safe point: delivers due timer ticks and posted input as interrupts.
  void Poll();
  // Accounts for work done (headless time advances with it).
  void Work(uint32_t microseconds);
  // Work a program did without any service call (the interpreter reports its
  // statements in batches): charged only when virtual time has not moved
  // since the last such report, so a program that makes service calls keeps
  // exactly the time it had, and one that makes none still sees ticks.
  void QuietWork(uint32_t microseconds);
  // The machine waits for input or gives up its time slice.
  void Idle(IdleKind kind);
  // Timer ticks raised since power-on.
  uint64_t TicksSinceBoot() const;

  // Posting input. Front ends call these on the machine's own thread.
  void PostKey(const KeyEvent& key);
  void PostMouse(const MouseEvent& m);
  // The keyboard controller's latch: the event the int 9 handler is reading.
  const KeyEvent& KeyLatch() const { return keyLatch_; }
  // The mouse driver listens here.
  void SetMouseSink(std::function<void(const MouseEvent&)> sink) { mouseSink_ = std::move(sink); }
  // Key events waiting in the keyboard controller (not yet in the BIOS buffer).
  bool KeysQueued() const { return !keyQueue_.empty(); }

  void SetFrontEnd(FrontEnd* fe) { frontEnd_ = fe; }
  FrontEnd* frontEnd() { return frontEnd_; }

 private:
  void DeliverEvents();
  // ArmPending on the machine's own thread: the program's countdown too.
  void ArmHere();

  MachineConfig config_;
  Memory mem_;
  IoBus io_;
  CpuModel cpu_;

  struct HandlerSlot {
    std::string name;
    std::shared_ptr<NativeHandler> fn;
  };
  std::vector<HandlerSlot> handlers_;       // index = slot number; the slots used so far
  std::vector<uint32_t> freeSlots_;         // slots given back
  std::atomic<bool> pending_{false};
  int32_t* pollCountdown_ = nullptr;
  bool inPoll_ = false;
  uint64_t lastQuietNs_ = UINT64_MAX;  // the virtual time at the last QuietWork
  std::deque<KeyEvent> keyQueue_;
  KeyEvent keyLatch_;
  std::function<void(const MouseEvent&)> mouseSink_;
  FrontEnd* frontEnd_ = nullptr;

  std::unique_ptr<Timer> timer_;
  std::unique_ptr<VideoAdapter> video_;
  std::unique_ptr<Bios> bios_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<Mouse> mouse_;
  std::unique_ptr<Ems> ems_;
};

// The reserved code area for native handlers (linear FC000h-FDFFFh, in ROM):
// slot i lives at kHandlerSeg:(kHandlerBase + 4*i) and holds the bytes
// FE 38 lo(i) hi(i), an invalid opcode that real code never contains. Any far
// pointer with the same linear address reaches the slot.
inline constexpr uint16_t kHandlerSeg = 0xF000;
inline constexpr uint16_t kHandlerBase = 0xC000;
inline constexpr uint32_t kHandlerSlots = 0x800;

}  // namespace pc
