// Time in the BIOS: the tick count at 40:6Ch kept by int 8 (with the midnight
// flag and the user tick int 1Ch), and int 1Ah with the tick count and the
// real-time clock in BCD, which follows the machine's clock.
#include <ctime>

#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/cpu/timer.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a Gregorian date, and back (counting in 400-year
// eras that begin on 1 March, so that the leap day ends a year).
int64_t DaysFromDate(int64_t y, int month, int day) {
  y -= month <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void DateFromDays(int64_t z, int64_t& y, int& month, int& day) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (month <= 2);
}

constexpr uint8_t ToBcd(int v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }
constexpr int FromBcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

}  // namespace

void Bios::InitClock() {
  const MachineConfig& cfg = m_.Config();
  if (cfg.clockStart) {
    bootClock_ = *cfg.clockStart;
  } else {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    bootClock_ = DaysFromDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * kSecondsPerDay +
                 local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  }
  const int64_t secondsOfDay = bootClock_ - FloorDiv(bootClock_, kSecondsPerDay) * kSecondsPerDay;
  SetD(bda::kTicks, static_cast<uint32_t>(secondsOfDay * int64_t(bda::kTicksPerDay) / kSecondsPerDay));
  SetB(bda::kMidnight, 0);
}

int64_t Bios::ClockSeconds() const {
  return bootClock_ + clockOffset_ + static_cast<int64_t>(m_.timer().NowNs() / 1000000000u);
}

// int 8: one timer tick.
void Bios::Int08(Regs&) {
  uint32_t ticks = D(bda::kTicks) + 1;
  if (ticks >= bda::kTicksPerDay) {
    ticks = 0;
    SetB(bda::kMidnight, 1);
  }
  SetD(bda::kTicks, ticks);
  if (beepTicks_ && --beepTicks_ == 0) {
    IoBus& io = m_.Io();
    io.Out8(0x61, static_cast<uint8_t>(io.In8(0x61) & ~0x03));
  }
  Regs r;
  m_.Int(0x1C, r);
}

// int 1Ah: the tick count and the real-time clock.
void Bios::Int1A(Regs& r) {
  const int64_t now = ClockSeconds();
  const int64_t days = FloorDiv(now, kSecondsPerDay);
  const int64_t secs = now - days * kSecondsPerDay;
  switch (r.AH()) {
    case 0x00:  // ticks since midnight in CX:DX, AL = midnight passed (then cleared)
      r.SetCX(static_cast<uint16_t>(D(bda::kTicks) >> 16));
      r.SetDX(static_cast<uint16_t>(D(bda::kTicks)));
      r.SetAL(B(bda::kMidnight));
      SetB(bda::kMidnight, 0);
      return;
    case 0x01:  // set the tick count
      SetD(bda::kTicks, (uint32_t(r.CX()) << 16) | r.DX());
      SetB(bda::kMidnight, 0);
      return;
    case 0x02:  // time: CH hours, CL minutes, DH seconds (BCD), DL no daylight saving
      r.SetCH(ToBcd(static_cast<int>(secs / 3600)));
      r.SetCL(ToBcd(static_cast<int>(secs / 60 % 60)));
      r.SetDH(ToBcd(static_cast<int>(secs % 60)));
      r.SetDL(0);
      r.SetCarry(false);
      return;
    case 0x03: {  // set the time
      const int64_t want = FromBcd(r.CH()) * 3600 + FromBcd(r.CL()) * 60 + FromBcd(r.DH());
      clockOffset_ += want - secs;
      r.SetCarry(false);
      return;
    }
    case 0x04: {  // date: CH century, CL year, DH month, DL day (BCD)
      int64_t y;
      int month, day;
      DateFromDays(days, y, month, day);
      r.SetCH(ToBcd(static_cast<int>(y / 100 % 100)));
      r.SetCL(ToBcd(static_cast<int>(y % 100)));
      r.SetDH(ToBcd(month));
      r.SetDL(ToBcd(day));
      r.SetCarry(false);
      return;
    }
    case 0x05: {  // set the date
      const int64_t y = FromBcd(r.CH()) * 100 + FromBcd(r.CL());
      clockOffset_ += (DaysFromDate(y, FromBcd(r.DH()), FromBcd(r.DL())) - days) * kSecondsPerDay;
      r.SetCarry(false);
      return;
    }
    default:  // alarm and the rest: not offered
      r.SetCarry(true);
      return;
  }
}

}  // namespace pc
