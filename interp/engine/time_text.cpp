// DOS time of day.
#include "interp/engine/time_text.h"

namespace zel::engine {

// Asks DOS for the time through Int 21h, replaces an hour, minute or second out of range by 0, and
// formats the three as two digits each.
TimeOfDay ReadTimeOfDay(pc::Machine& m) {
  pc::Regs r;
  r.SetAH(0x2C);
  m.Int(0x21, r);
  TimeOfDay t;
  t.hours = r.CH() < 24 ? r.CH() : 0;
  t.minutes = r.CL() < 60 ? r.CL() : 0;
  t.seconds = r.DH() < 60 ? r.DH() : 0;
  return t;
}

std::string TimeText(const TimeOfDay& t) {
  auto two = [](uint8_t v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; };
  return two(t.hours) + ":" + two(t.minutes) + ":" + two(t.seconds);
}

}  // namespace zel::engine
