// DOS date and time (int 21h 2Ah-2Dh): the date is DOS's own day count, the
// time of day is the BIOS tick count (int 1Ah); a midnight rollover reported by
// the BIOS advances the date. Setting either moves only the virtual clock.
#include <ctime>

#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint64_t kTicksPerDay = 0x1800B0;  // BIOS ticks from midnight to midnight
constexpr uint64_t kHundredthsPerDay = 8640000;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, counted
// in 400-year eras that start on 1 March (so the leap day ends a year).
int64_t DaysFromCivil(int64_t y, unsigned month, unsigned day) {
  y -= month <= 2;
  const int64_t era = FloorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned mp = month > 2 ? month - 3 : month + 9;
  const unsigned doy = (153 * mp + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (month <= 2), month, day};
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned month) {
  constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(y) ? 29 : kDays[month - 1];
}

}  // namespace

void Dos::InitClock() {
  const MachineConfig& cfg = m_.Config();
  if (cfg.clockStart) {
    days_ = FloorDiv(*cfg.clockStart, 86400);
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  days_ = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                        static_cast<unsigned>(local.tm_mday));
}

uint32_t Dos::ReadTicks() {
  Regs t;
  t.SetAH(0x00);
  m_.Int(0x1A, t);
  if (t.AL() != 0) ++days_;  // the BIOS saw midnight pass since the last read
  return (uint32_t(t.CX()) << 16) | t.DX();
}

bool Dos::ClockFunction(Regs& r) {
  switch (r.AH()) {
    case 0x2A: {  // get date: CX year, DH month, DL day, AL day of the week
      ReadTicks();
      CivilDate d = CivilFromDays(days_);
      r.SetCX(static_cast<uint16_t>(d.year));
      r.SetDH(static_cast<uint8_t>(d.month));
      r.SetDL(static_cast<uint8_t>(d.day));
      r.SetAL(static_cast<uint8_t>(((days_ % 7) + 11) % 7));  // 1970-01-01 was a Thursday
      return true;
    }
    case 0x2B: {  // set date
      unsigned y = r.CX(), month = r.DH(), day = r.DL();
      if (y < 1980 || y > 2099 || month < 1 || month > 12 || day < 1 ||
          day > DaysInMonth(y, month)) {
        r.SetAL(0xFF);
        return true;
      }
      ReadTicks();  // a pending rollover belongs to the old date
      days_ = DaysFromCivil(y, month, day);
      r.SetAL(0);
      return true;
    }
    case 0x2C: {  // get time: CH hours, CL minutes, DH seconds, DL hundredths
      uint64_t ticks = ReadTicks() % kTicksPerDay;
      uint64_t hs = ticks * kHundredthsPerDay / kTicksPerDay;
      r.SetCH(static_cast<uint8_t>(hs / 360000));
      r.SetCL(static_cast<uint8_t>(hs / 6000 % 60));
      r.SetDH(static_cast<uint8_t>(hs / 100 % 60));
      r.SetDL(static_cast<uint8_t>(hs % 100));
      return true;
    }
    case 0x2D: {  // set time
      unsigned h = r.CH(), mi = r.CL(), s = r.DH(), hs = r.DL();
      if (h > 23 || mi > 59 || s > 59 || hs > 99) {
        r.SetAL(0xFF);
        return true;
      }
      ReadTicks();
      uint64_t total = ((uint64_t(h) * 60 + mi) * 60 + s) * 100 + hs;
      // Rounded up, so that reading the time back gives what was set, but never
      // up to the midnight count itself.
      uint64_t ticks = (total * kTicksPerDay + kHundredthsPerDay - 1) / kHundredthsPerDay;
      if (ticks >= kTicksPerDay) ticks = kTicksPerDay - 1;
      Regs t;
      t.SetAH(0x01);
      t.SetCX(static_cast<uint16_t>(ticks >> 16));
      t.SetDX(static_cast<uint16_t>(ticks));
      m_.Int(0x1A, t);
      r.SetAL(0);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace pc
