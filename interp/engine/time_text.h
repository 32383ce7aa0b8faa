// The time of day as DOS gives it (function 2Ch) and its TIME$ text.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace zel::engine {

struct TimeOfDay {
  uint8_t hours = 0;
  uint8_t minutes = 0;
  uint8_t seconds = 0;
};

TimeOfDay ReadTimeOfDay(pc::Machine& m);
// "HH:MM:SS".
std::string TimeText(const TimeOfDay& t);

}  // namespace zel::engine
