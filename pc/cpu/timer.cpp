// Tick accounting and the timer's ports.
#include "pc/cpu/timer.h"

namespace pc {

// Turns elapsed nanoseconds, from the host clock or a virtual counter, into timer counts and
// 65536-count ticks. TakeDueTicks hands out the due ticks and caches the next tick's start, which
// TickDue compares against.
Timer::Timer(bool virtualTime)
    : virtual_(virtualTime), start_(std::chrono::steady_clock::now()), nextDueNs_(TickStartNs(1)) {}

uint64_t Timer::NowNs() const {
  if (virtual_) return virtualNs_;
  auto d = std::chrono::steady_clock::now() - start_;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

// Whole seconds are split off so the remaining product stays near 1.2e15 at most.
uint64_t Timer::CountsAt(uint64_t ns) {
  // ns * 1193182 / 1e9 without overflowing 64 bits.
  return (ns / 1000000000u) * kPitHz + (ns % 1000000000u) * kPitHz / 1000000000u;
}

uint64_t Timer::TakeDueTicks() {
  uint64_t due = CountsAt(NowNs()) / kPitCountsPerTick;
  uint64_t n = due > taken_ ? due - taken_ : 0;
  taken_ += n;
  nextDueNs_ = TickStartNs(taken_ + 1);
  return n;
}

uint64_t Timer::TickStartNs(uint64_t tick) {
  // The first nanosecond at which the tick is due.
  uint64_t counts = tick * kPitCountsPerTick;
  // Rounds up so that CountsAt already reaches the tick at this time: tick 1 starts at 54925402
  // ns; one nanosecond earlier gives 65535 counts.
  return (counts / kPitHz) * 1000000000u + ((counts % kPitHz) * 1000000000u + kPitHz - 1) / kPitHz;
}

void Timer::AdvanceToNextTick() {
  uint64_t ns = TickStartNs(taken_ + 1);
  // Never moves time backwards when the next tick is already overdue.
  if (ns > virtualNs_) virtualNs_ = ns;
}

uint8_t Timer::In8(uint16_t port) {
  switch (port) {
    case 0x42: {
      // Reads and writes of port 42h share one low/high toggle.
      uint8_t v = ch2LowNext_ ? uint8_t(ch2Count_) : uint8_t(ch2Count_ >> 8);
      ch2LowNext_ = !ch2LowNext_;
      return v;
    }
    case 0x61: return port61_;
    default: return 0xFF;
  }
}

void Timer::Out8(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x42:
      if (ch2LowNext_) ch2Count_ = static_cast<uint16_t>((ch2Count_ & 0xFF00) | value);
      else ch2Count_ = static_cast<uint16_t>((ch2Count_ & 0x00FF) | (value << 8));
      ch2LowNext_ = !ch2LowNext_;
      break;
    case 0x43:
      control_ = value;
      if ((value >> 6) == 2) ch2LowNext_ = true;  // channel 2 load: low byte first
      break;
    case 0x61: port61_ = value; break;
    default: break;
  }
}

}  // namespace pc
