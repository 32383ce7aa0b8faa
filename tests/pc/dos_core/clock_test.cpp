// DOS date and time: the start from the configured clock, setting both, the
// midnight rollover through the BIOS tick count, validation, day of the week.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/pc/dos_core/dos_test_util.h"

namespace pc::dostest {
namespace {

// Sets and reads the DOS date and time through int 21h and compares the answers with values worked
// out by hand. Small wrappers pack and unpack the registers, so the tests deal in a Date or in
// hundredths of a second since midnight. Each fixture test gets its own machine on virtual time,
// and time passes by idling until the BIOS tick count has moved on. Times are compared with a
// margin, because the clock moves in ticks of about 5.5 hundredths.
struct Date {
  unsigned year, month, day, weekday;
  bool operator==(const Date&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Date& d) {
  return o << d.year << "-" << d.month << "-" << d.day << " (" << d.weekday << ")";
}

// 2Ah returns the year in CX, month in DH, day in DL and weekday in AL, where 0 is Sunday.
Date GetDate(Machine& m) {
  Regs r = Dos21(m, 0x2A00);
  return {r.CX(), r.DH(), r.DL(), r.AL()};
}

// The time as hundredths of a second since midnight.
unsigned GetTime(Machine& m) {
  Regs r = Dos21(m, 0x2C00);
  return ((r.CH() * 60u + r.CL()) * 60u + r.DH()) * 100u + r.DL();
}

// Hundredths(9, 5, 0) is 545 minutes, or 32700 seconds, and gives 3270000.
unsigned Hundredths(unsigned h, unsigned mi, unsigned s, unsigned hs = 0) {
  return ((h * 60 + mi) * 60 + s) * 100 + hs;
}

// Month and day share DX, so 31 December travels as 0C1Fh. AL comes back 0 when the date is
// accepted and FFh when it is refused.
uint8_t SetDate(Machine& m, unsigned y, unsigned mo, unsigned d) {
  return Dos21(m, 0x2B00, 0, static_cast<uint16_t>(y), static_cast<uint16_t>(mo << 8 | d)).AL();
}

uint8_t SetTime(Machine& m, unsigned h, unsigned mi, unsigned s, unsigned hs) {
  return Dos21(m, 0x2D00, 0, static_cast<uint16_t>(h << 8 | mi), static_cast<uint16_t>(s << 8 | hs))
      .AL();
}

class ClockTest : public ::testing::Test {
 protected:
  ClockTest() : m(TestConfig()) {}
  Machine m;
};

TEST_F(ClockTest, StartsAtTheConfiguredClock) {
  EXPECT_EQ(GetDate(m), (Date{1995, 12, 24, 0}));
  // 09:05:00, within one BIOS tick (5.5 hundredths).
  EXPECT_NEAR(GetTime(m), Hundredths(9, 5, 0), 6);
}

TEST_F(ClockTest, SetTimeReadsBackAndRunsOn) {
  ASSERT_EQ(SetTime(m, 13, 14, 15, 16), 0);
  unsigned t = GetTime(m);
  EXPECT_GE(t, Hundredths(13, 14, 15, 16));
  EXPECT_LT(t, Hundredths(13, 14, 15, 16) + 6);
  // About two seconds of virtual time later.
  uint64_t start = m.TicksSinceBoot();
  while (m.TicksSinceBoot() < start + 37) m.Idle(IdleKind::kIdleCall);
  // 37 ticks at about 18.2 a second are 2.03 seconds, so the margin covers the extra 3 hundredths
  // and a tick of granularity.
  EXPECT_NEAR(GetTime(m), Hundredths(13, 14, 17, 16), 12);
  EXPECT_EQ(GetDate(m), (Date{1995, 12, 24, 0}));
}

TEST_F(ClockTest, MidnightAdvancesTheDate) {
  ASSERT_EQ(SetDate(m, 1999, 12, 31), 0);
  ASSERT_EQ(SetTime(m, 23, 59, 59, 0), 0);
  uint64_t start = m.TicksSinceBoot();
  while (m.TicksSinceBoot() < start + 37) m.Idle(IdleKind::kIdleCall);
  EXPECT_EQ(GetDate(m), (Date{2000, 1, 1, 6}));
  // 23:59:59 plus 2.03 seconds is about 00:00:01, so a time that had not wrapped would be far
  // above this limit.
  EXPECT_LT(GetTime(m), Hundredths(0, 0, 2));
  // The rollover counts once.
  EXPECT_EQ(GetDate(m), (Date{2000, 1, 1, 6}));
}

TEST_F(ClockTest, InvalidValuesAreRefusedAndChangeNothing) {
  struct DateRow {
    unsigned y, mo, d;
    bool ok;
  };
  // Accepted years run from 1980 to 2099. 2000 is a leap year although it divides by 100, because
  // it also divides by 400.
  const DateRow dates[] = {
      {1996, 2, 29, true}, {1995, 2, 29, false}, {2000, 2, 29, true}, {2100, 1, 1, false},
      {1979, 12, 31, false}, {1980, 1, 1, true}, {2099, 12, 31, true}, {1995, 13, 1, false},
      {1995, 0, 1, false}, {1995, 4, 31, false}, {1995, 4, 0, false},
  };
  for (const DateRow& row : dates) {
    SCOPED_TRACE(::testing::Message() << row.y << "-" << row.mo << "-" << row.d);
    // Starting each row from a date no row uses means that a refused call must leave 1990 behind,
    // not the previous row's year.
    ASSERT_EQ(SetDate(m, 1990, 6, 15), 0);
    EXPECT_EQ(SetDate(m, row.y, row.mo, row.d), row.ok ? 0 : 0xFF);
    Date d = GetDate(m);
    EXPECT_EQ(d.year, row.ok ? row.y : 1990);
  }
  struct TimeRow {
    unsigned h, mi, s, hs;
    bool ok;
  };
  const TimeRow times[] = {
      {23, 59, 59, 99, true}, {24, 0, 0, 0, false}, {0, 60, 0, 0, false},
      {0, 0, 60, 0, false},   {0, 0, 0, 100, false}, {0, 0, 0, 0, true},
  };
  for (const TimeRow& row : times) {
    SCOPED_TRACE(::testing::Message() << row.h << ":" << row.mi << ":" << row.s << "," << row.hs);
    ASSERT_EQ(SetTime(m, 12, 0, 0, 0), 0);
    EXPECT_EQ(SetTime(m, row.h, row.mi, row.s, row.hs), row.ok ? 0 : 0xFF);
    // A refused time must leave noon standing.
    unsigned expect = row.ok ? Hundredths(row.h, row.mi, row.s, row.hs) : Hundredths(12, 0, 0);
    EXPECT_NEAR(GetTime(m), expect, 6);
  }
}

TEST_F(ClockTest, DayOfTheWeek) {
  const Date rows[] = {
      {1980, 1, 1, 2}, {1995, 12, 24, 0}, {2000, 2, 29, 2}, {2099, 12, 31, 4}, {2024, 3, 1, 5},
  };
  for (const Date& d : rows) {
    ASSERT_EQ(SetDate(m, d.year, d.month, d.day), 0);
    EXPECT_EQ(GetDate(m), d);
  }
}

TEST_F(ClockTest, SettingMovesOnlyThisMachinesClock) {
  std::time_t hostBefore = std::time(nullptr);
  ASSERT_EQ(SetDate(m, 1985, 7, 4), 0);
  ASSERT_EQ(SetTime(m, 3, 4, 5, 0), 0);
  EXPECT_EQ(GetDate(m).year, 1985u);
  // The host clock did not move, and another machine still starts where configured.
  EXPECT_GE(std::time(nullptr), hostBefore);
  EXPECT_LT(std::time(nullptr), hostBefore + 60);
  Machine other(TestConfig());
  EXPECT_EQ(GetDate(other), (Date{1995, 12, 24, 0}));
  EXPECT_NEAR(GetTime(other), Hundredths(9, 5, 0), 6);
}

TEST(ClockHost, WithoutAConfiguredStartTheDateIsTheHostsLocalDate) {
  MachineConfig cfg = TestConfig();
  cfg.clockStart.reset();
  auto hostDate = [] {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // tm_year counts from 1900 and tm_mon from 0, while tm_wday already starts at Sunday as DOS
    // does.
    return Date{unsigned(t.tm_year + 1900), unsigned(t.tm_mon + 1), unsigned(t.tm_mday),
                unsigned(t.tm_wday)};
  };
  Date before = hostDate();
  Machine m(cfg);
  Date d = GetDate(m);
  Date after = hostDate();  // the test may run across midnight
  EXPECT_TRUE(d == before || d == after) << d;
}

}  // namespace
}  // namespace pc::dostest
