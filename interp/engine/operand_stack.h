// The OperandStack: 300 entries of 8 bytes that handlers pop their values from
// and push their results to (doubles, integers, references, type codes).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::engine {

// Parameter type codes pushed behind call arguments.
namespace type_code {
inline constexpr int16_t kDoubleValue = -1;
inline constexpr int16_t kStringValue = -2;
inline constexpr int16_t kLongValue = -3;
}  // namespace type_code

class OperandStack {
 public:
  static constexpr unsigned kEntries = 300;

  explicit OperandStack(Interp& z) : z_(z) {}

  // The number of entries in use; the "top" kept in frames and saved between runs.
  uint16_t Top() const { return top_; }
  void SetTop(uint16_t top);
  void Reset() { top_ = 0; }
  bool Full() const { return top_ >= kEntries; }

  // Pushing beyond the 300th entry or popping an empty stack raises error 14.
  void PushRaw(uint64_t v) {
    if (top_ >= kEntries) Overflow();
    entries_[top_++] = v;
  }
  uint64_t PopRaw() {
    if (top_ == 0) Overflow();
    return entries_[--top_];
  }
  // Entry i below the top (0 = the top entry).
  uint64_t PeekRaw(unsigned i = 0) const;
  // The n top entries in place (the top one last), or null when fewer are
  // there; Drop(n) then takes them off.
  const uint64_t* TopEntries(unsigned n) const { return top_ >= n ? &entries_[top_ - n] : nullptr; }
  uint64_t* TopEntries(unsigned n) { return top_ >= n ? &entries_[top_ - n] : nullptr; }
  void Drop(unsigned n) { top_ = static_cast<uint16_t>(top_ - n); }
  // A two-operand operator in place: the two top entries (a below b) become
  // f(a, b). A one-operand one: the top entry becomes f(top).
  template <class F>
  void Combine(F f) {
    if (top_ < 2) Overflow();
    entries_[top_ - 2u] = f(entries_[top_ - 2u], entries_[top_ - 1u]);
    --top_;
  }
  template <class F>
  void Replace(F f) {
    if (top_ == 0) Overflow();
    entries_[top_ - 1u] = f(entries_[top_ - 1u]);
  }

  void PushLong(int32_t v) { PushRaw(static_cast<uint32_t>(v)); }
  int32_t PopLong() { return static_cast<int32_t>(static_cast<uint32_t>(PopRaw())); }
  void PushDouble(double v) { PushRaw(std::bit_cast<uint64_t>(v)); }
  double PopDouble() { return std::bit_cast<double>(PopRaw()); }
  void PushFar(pc::FarPtr p) { PushRaw(p.ToDword()); }
  pc::FarPtr PopFar() { return pc::FarPtr::FromDword(static_cast<uint32_t>(PopRaw())); }
  void PushTypeCode(int16_t code) { PushLong(code); }
  int16_t PopTypeCode() { return static_cast<int16_t>(PopLong()); }
  void PushBool(bool b) { PushLong(b ? -1 : 0); }

 private:
  [[noreturn]] void Overflow() const;

  Interp& z_;
  uint16_t top_ = 0;
  std::array<uint64_t, kEntries> entries_{};
};

}  // namespace zel::engine
