// DATA, READ and RESTORE as the line checker writes them: normalized text and
// token code.
#include <gtest/gtest.h>

#include "tests/interp/support/checker_fixture.h"

namespace {

using checkertest::CheckerTest;
using Code = std::vector<uint16_t>;

// Codes: token numbers with operands; names as the name pass numbers them.
using checkertest::RunCodeCases;

// The text after one blank goes unparsed into a counted text (low byte first,
// padded to a word) behind the two link words; comments and quotes stay text.
TEST_F(CheckerTest, DataKeepsItsTextUnparsed) {
  RunCodeCases(*this, {
      {"DATA 1, \"x\", 3", "DATA 1, \"x\", 3", {666, 0, 0, 9, 0x2C31, 0x2220, 0x2278, 0x202C, 0x0033}},
      {"DATA  ab", "DATA  ab", {666, 0, 0, 3, 0x6120, 0x0062}},
      {"DATA", "DATA", {666, 0, 0, 0}},
      {"DATA a ' b", "DATA a ' b", {666, 0, 0, 5, 0x2061, 0x2027, 0x0062}},
  });
}

// Strings take their reference and 667; scalars read a value (669 for # and
// !, 49 after it for !, 668 for the integers) and store it; elements read
// after their indices and store in the several-index form.
TEST_F(CheckerTest, ReadItemsByKind) {
  RunCodeCases(*this, {
      {"READ a", "READ a", {669, 159, 0, 0}},
      {"READ s$", "READ s$", {425, 0, 0, 667}},
      {"READ f!", "READ f!", {669, 49, 165, 0, 0}},
      {"READ i%, w&, b|", "READ i%, w&, b|", {668, 36, 0, 0, 668, 161, 0, 0, 668, 163, 0, 0}},
      {"READ a(1)", "READ a(1)", {3, 0, 0, 0, 0x3FF0, 1, 669, 386, 0, 1}},
      {"READ t$(1)", "READ t$(1)", {3, 0, 0, 0, 0x3FF0, 1, 428, 0, 667}},
      {"RESTORE", "RESTORE", {985}},
      {"RESTORE here", "RESTORE here", {986, 0}},
  });
}

// DATA takes any text, so only the whole word standing apart makes a DATA line.
TEST_F(CheckerTest, DataAbbreviationsStayAssignments) {
  for (const char* line : {"d = 1", "dat = 1", "database = 1"}) {
    Reset();
    auto o = Check(line);
    ASSERT_TRUE(o.ok) << line;
    EXPECT_NE(o.code.at(0), 666) << line;
  }
}

TEST_F(CheckerTest, ReadAndRestoreRefuse) {
  for (const char* line : {"READ 1", "READ a,", "READ a b", "READ a + 1", "RESTORE 10"}) {
    Reset();
    EXPECT_FALSE(Check(line).ok) << line;
  }
}

}  // namespace
