// Date and time texts and their parsing, the drive and directory functions,
// EXEC/SHELL/MONITOR, the program commands handed to the editor's routines
// (LOAD, CHAIN, RUN, SAVE, PSAVE, LIST, LLIST, NEW), BASEPAGE, SETCOLOR,
// ALERT and the set-aside slot of tokens 952/953.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel::engine {

class Engine;

struct CalendarDate {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
};

// "24.12.1995", or "12/24/1995" with the date-order bit (month first) set.
std::string DateText(const CalendarDate& d, bool monthFirst);

// The text of a DATE$ assignment read into a date (nothing is checked: DOS
// decides whether it is valid).
CalendarDate ParseDateText(std::string_view text);

struct ClockTime {
  uint8_t hours = 0;
  uint8_t minutes = 0;
  uint8_t seconds = 0;
  uint8_t hundredths = 0;
};
// The text of a TIME$ assignment: hours[:minutes[:seconds[,hundredths]]].
ClockTime ParseTimeText(std::string_view text);

void RegisterDateTimeHandlers(Engine& e);

}  // namespace zel::engine
