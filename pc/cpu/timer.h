// The programmable interval timer: channel 0 ticks at 1193182/65536 Hz and
// drives int 8; channel 2 and port 61h (the speaker) keep what programs write.
// Time runs from the host clock, or virtually (deterministic headless sessions).
#pragma once

#include <chrono>
#include <cstdint>

#include "pc/cpu/io.h"

namespace pc {

inline constexpr uint32_t kPitHz = 1193182;
inline constexpr uint32_t kPitCountsPerTick = 65536;

class Timer : public IoDevice {
 public:
  explicit Timer(bool virtualTime);

  // Ticks that are due by now and not yet taken; taking them is the caller's
  // promise to raise int 8 for each.
  uint64_t TakeDueTicks();
  uint64_t TicksTaken() const { return taken_; }
  // Whether at least one tick is due (cheap: compares with a cached time).
  bool TickDue() const { return NowNs() >= nextDueNs_; }
  // Virtual time only: advance by this much.
  void Advance(uint64_t nanoseconds) { virtualNs_ += nanoseconds; }
  // Virtual time only: jump to the start of the next tick.
  void AdvanceToNextTick();
  bool IsVirtual() const { return virtual_; }
  // Nanoseconds since power-on, by the clock in use.
  uint64_t NowNs() const;

  // Speaker: the frequency programmed in channel 2 and whether the gate is on.
  bool SpeakerOn() const { return (port61_ & 3) == 3; }
  double SpeakerHz() const { return ch2Count_ ? double(kPitHz) / ch2Count_ : 0.0; }

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;

 private:
  static uint64_t CountsAt(uint64_t ns);
  static uint64_t TickStartNs(uint64_t tick);

  bool virtual_;
  uint64_t virtualNs_ = 0;
  std::chrono::steady_clock::time_point start_;
  uint64_t taken_ = 0;
  uint64_t nextDueNs_ = 0;
  uint8_t port61_ = 0;
  uint16_t ch2Count_ = 0;
  bool ch2LowNext_ = true;
  uint8_t control_ = 0;
};

}  // namespace pc
