// The date and time texts (DATE$, TIME$ and their assignments) and the
// checker's code for SHELL, EXEC, DATE$ =, TIME$ =, SETTIME and CLEAR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/engine/datetime.h"
#include "tests/interp/support/checker_fixture.h"

namespace {

using zel::engine::CalendarDate;
using zel::engine::ClockTime;

TEST(DateText, BothOrders) {
  EXPECT_EQ(zel::engine::DateText({1995, 12, 24}, false), "24.12.1995");
  EXPECT_EQ(zel::engine::DateText({1995, 12, 24}, true), "12/24/1995");
  // Day and month below 10 are padded to two digits in both orders.
  EXPECT_EQ(zel::engine::DateText({2005, 1, 2}, false), "02.01.2005");
  EXPECT_EQ(zel::engine::DateText({2005, 1, 2}, true), "01/02/2005");
}

// The parser gets no date order, unlike DateText: the separator in the text decides it. The
// expected 2019 for "1.2.199" fits its first two digits, 19, falling under the 0..79 rule.
TEST(DateAssignment, FieldsOrderAndYear) {
  struct Case {
    const char* text;
    unsigned year, month, day;
  } cases[] = {
      {"24.12.95", 1995, 12, 24},   // two-digit year 80..99: 19yy
      {"12/24/05", 2005, 12, 24},   // "/" puts the month first; 0..79: 20yy
      {"1.2.1996", 1996, 2, 1},     // four digits
      {"1.2.80", 1980, 2, 1},
      {"1.2.79", 2079, 2, 1},
      {"1.2.7", 2007, 2, 1},        // one digit: 200d
      {"3-4-1999", 1999, 4, 3},     // any other separator: day first
      {"5/6/2010", 2010, 5, 6},
      {"1.2.199", 2019, 2, 1},      // three digits: not a four-digit year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CalendarDate d = zel::engine::ParseDateText(c.text);
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
  }
}

// Fields left out count as 0. The hundredths follow a comma, and a lone digit there is worth 4 at
// the end of the text but 40 when a blank follows.
TEST(TimeAssignment, FieldsAndHundredths) {
  struct Case {
    const char* text;
    unsigned h, m, s, hs;
  } cases[] = {
      {"9", 9, 0, 0, 0},
      {"9:5", 9, 5, 0, 0},
      {"09:05:07", 9, 5, 7, 0},
      {"23:59:58,99", 23, 59, 58, 99},
      {"1:2:3,4", 1, 2, 3, 4},
      {"1:2:3,4 ", 1, 2, 3, 40},   // one digit with a character after it
      {"12.30", 12, 0, 0, 0},      // no ":": only the hours
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ClockTime t = zel::engine::ParseTimeText(c.text);
    EXPECT_EQ(t.hours, c.h);
    EXPECT_EQ(t.minutes, c.m);
    EXPECT_EQ(t.seconds, c.s);
    EXPECT_EQ(t.hundredths, c.hs);
  }
}

}  // namespace

namespace checkertest {
namespace {

// A string literal as the code holds it.
std::vector<uint16_t> Literal(const std::string& s) {
  // The length counts characters, not words, so it tells a padded last byte from a real one: "dir"
  // becomes 404, 3, 0x6964, 0x0072.
  std::vector<uint16_t> out{404, static_cast<uint16_t>(s.size())};
  for (size_t i = 0; i < s.size(); i += 2) {
    // The cast to unsigned comes before widening; where char is signed, a character from 0x80 up
    // would otherwise spread ones over the high byte.
    auto lo = static_cast<uint8_t>(s[i]);
    auto hi = i + 1 < s.size() ? static_cast<uint8_t>(s[i + 1]) : uint8_t{0};
    out.push_back(static_cast<uint16_t>(lo | (hi << 8)));
  }
  return out;
}

// Appends the parts in the order given, so an expected code reads as operands first, then the
// tokens that use them.
std::vector<uint16_t> Join(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class SystemCheckerTest : public CheckerTest {};

// SETTIME has no token of its own here: it yields the codes of TIME$ = (811) and DATE$ = (810) one
// after the other, and an omitted argument adds nothing, so a bare SETTIME has empty code. SHELL's
// unquoted text comes back quoted and gives the same kind of literal, while := stays in the text
// but does not change the code.
TEST_F(SystemCheckerTest, StatementCode) {
  struct Case {
    const char* line;
    const char* text;
    std::vector<uint16_t> code;
  } cases[] = {
      {"SHELL \"dir\"", "SHELL \"dir\"", Join({Literal("dir"), {655, 656}})},
      {"SHELL dir /w", "SHELL \"dir /w\"", Join({Literal("dir /w"), {655, 656}})},
      {"EXEC \"A.EXE\",\"x\"", "EXEC \"A.EXE\",\"x\"", Join({Literal("A.EXE"), Literal("x"), {1019, 2, 656}})},
      {"DATE$ = \"24.12.95\"", "DATE$ = \"24.12.95\"", Join({Literal("24.12.95"), {810}})},
      {"TIME$ := \"9\"", "TIME$ := \"9\"", Join({Literal("9"), {811}})},
      {"SETTIME \"9\",\"1.2.96\"", "SETTIME \"9\",\"1.2.96\"", Join({Literal("9"), {811}, Literal("1.2.96"), {810}})},
      {"SETTIME ,\"1.2.96\"", "SETTIME ,\"1.2.96\"", Join({Literal("1.2.96"), {810}})},
      {"SETTIME", "SETTIME", {}},
      {"CLEAR", "CLEAR", {950}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Reset();
    auto o = Check(c.line);
    // A rejected line ends the whole test here, since its text and code would have nothing to
    // compare; the message gives the furthest position reached.
    ASSERT_TRUE(o.ok) << "rejected at " << o.furthest;
    EXPECT_EQ(o.text, c.text);
    EXPECT_EQ(o.code, c.code);
  }
}

// The date text itself is well formed, so the refusal is down to the missing sign.
TEST_F(SystemCheckerTest, DateAssignmentNeedsEquals) {
  Reset();
  EXPECT_FALSE(Check("DATE$ \"1.1.90\"").ok);
}

}  // namespace
}  // namespace checkertest
