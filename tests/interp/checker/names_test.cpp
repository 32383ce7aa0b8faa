// Names through the checker: the category each form enters, default types,
// spellings, the lower-case and confirmation options, lines that fail leaving
// the tables as they were, and the limits of references and text offsets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/checker_fixture.h"

namespace checkertest {
namespace {

class NamesTest : public CheckerTest {
 protected:
  // Every name of every table, as "category:name".
  std::vector<std::string> AllNames() const {
    std::vector<std::string> out;
    for (unsigned c = 0; c < zel::store::kNameCategories; ++c) {
      for (uint16_t i = 0; i < z.names.Count(c); ++i) out.push_back(std::to_string(c) + ":" + Name(c, i));
    }
    return out;
  }
};

TEST_F(NamesTest, EachFormEntersItsCategory) {
  struct Case {
    const char* line;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a = 1", {"0:a"}},
      {"a% = 1", {"1:a"}},
      {"a! = 1", {"2:a"}},
      {"a& = 1", {"3:a"}},
      {"a| = 1", {"4:a"}},
      {"a$ = \"\"", {"5:a"}},
      {"a(1) = 1", {"6:a"}},
      {"a%(1) = 1", {"7:a"}},
      {"a!(1) = 1", {"8:a"}},
      {"a&(1) = 1", {"9:a"}},
      {"a|(1) = 1", {"10:a"}},
      {"a$(1) = \"\"", {"11:a"}},
      {"paint", {"12:paint"}},
      {"T: r.", {"13:T", "17:r"}},
      {"r.x = 1", {"14:x", "17:r"}},
      {"r.y# = 1", {"15:y", "17:r"}},
      {"r.s$ = \"\"", {"16:s", "17:r"}},
      {"y = FN f", {"0:y", "19:f"}},
      {"s$ = FN g$", {"5:s", "20:g"}},
      {"lab:", {"21:lab"}},
  };
  for (const Case& c : cases) {
    Reset();
    ASSERT_TRUE(Check(c.line).ok) << c.line;
    EXPECT_EQ(AllNames(), c.names) << c.line;
  }
}

TEST_F(NamesTest, DefaultTypesDecideWhatABareNameIs) {
  // With # for every letter, a and a# are one name; a% and a$ are others.
  ASSERT_TRUE(Check("a = a# + a% + LEN(a$)").ok);
  EXPECT_EQ(AllNames(), (std::vector<std::string>{"0:a", "1:a", "5:a"}));

  Reset();
  ASSERT_TRUE(Check("DEFINT \"i-n\"").ok);
  auto o = Check("i = k# + 1");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.code, (std::vector<uint16_t>{158, 0, 0, 3, 0, 0, 0, 0x3FF0, 7, 1, 36, 0, 0}));
  EXPECT_EQ(AllNames(), (std::vector<std::string>{"0:k", "1:i"}));
  // i# is still a double, and i% the same name as i.
  ASSERT_TRUE(Check("i# = i%").ok);
  EXPECT_EQ(AllNames(), (std::vector<std::string>{"0:k", "0:i", "1:i"}));

  Reset();
  ASSERT_TRUE(Check("DEFSTR \"-c\"").ok);
  ASSERT_TRUE(Check("DEFINT \"x-\"").ok);
  ASSERT_TRUE(Check("b = \"s\"").ok);
  ASSERT_TRUE(Check("z = 1").ok);
  ASSERT_TRUE(Check("d = 1").ok);
  EXPECT_EQ(AllNames(), (std::vector<std::string>{"0:d", "1:z", "5:b"}));
  for (char letter : std::string("ABCDWXYZ")) {
    uint8_t want = letter <= 'C' ? 5 : letter >= 'X' ? 1 : 0;
    EXPECT_EQ(z.names.DefaultType(letter), want) << letter;
  }
  // y is now a % variable: a string does not fit it.
  EXPECT_FALSE(Check("y = \"s\"").ok);
}

TEST_F(NamesTest, ATableKeepsTheLatestSpelling) {
  ASSERT_TRUE(Check("Count = 1").ok);
  ASSERT_TRUE(Check("y = COUNT").ok);
  EXPECT_EQ(z.names.Count(0), 2);
  EXPECT_EQ(Name(0, 0), "COUNT");
  // One name twice in a line: added once, one reference.
  Reset();
  ASSERT_TRUE(Check("q = 0").ok);
  auto o = Check("a = a + 1");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(z.names.Count(0), 2);
  // 158 a 0, 3 and 1.0, 7, 159 a 0: both name a as number 1.
  ASSERT_EQ(o.code.size(), 12u);
  EXPECT_EQ(o.code[1], 1 << 3);
  EXPECT_EQ(o.code[10], 1 << 3);
}

TEST_F(NamesTest, LowerCaseNamesStoresNewNamesInLowerCase) {
  z.settings.lowerCaseNames = true;
  ASSERT_TRUE(Check("Total = 1").ok);
  EXPECT_EQ(Name(0, 0), "total");
  ASSERT_TRUE(Check("TOTAL = 2").ok);
  EXPECT_EQ(Name(0, 0), "TOTAL");
}

TEST_F(NamesTest, ConfirmationShowsEachNewNameWithItsCategory) {
  z.settings.confirmNewNames = true;
  std::vector<std::string> asked;
  zel::store::CheckerOptions options;
  options.confirmNewName = [&](const std::string& text) {
    asked.push_back(text);
    return 1;
  };
  struct Case {
    const char* line;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"count% = a", {"New Variable|a#", "New Variable|count%"}},
      {"count% = a + 1", {}},  // known names are not asked for
      {"b| = 1", {"New Variable|b\\|"}},
      {"c|(1) = 1", {"New Array|c\\|()"}},
      {"s$(1) = \"\"", {"New Array|s$()"}},
      {"T: r.", {"New TYPE|T:", "New TYPE-Var|r."}},
      {"r.e# = 1", {"New Element|e#"}},
      {"r.x = 1", {"New Element|x"}},
      {"lab:", {"New Label|lab:"}},
      {"paint", {"New Procedure|paint"}},
      {"y = FN f(1)", {"New Function|f", "New Variable|y#"}},
      {"s$ = FN g$", {"New Function|g$", "New Variable|s$"}},
  };
  for (const Case& c : cases) {
    asked.clear();
    ASSERT_TRUE(Check(c.line, options).ok) << c.line;
    EXPECT_EQ(asked, c.texts) << c.line;
  }
}

TEST_F(NamesTest, AFailedLineLeavesTheTablesAsTheyWere) {
  ASSERT_TRUE(Check("Count = 1").ok);
  ASSERT_TRUE(Check("DEFINT \"a\"").ok);
  const auto before = AllNames();
  // Errors after names were read: the name pass never runs.
  for (const char* line : {"a = b c", "COUNT = newname +", "x = 1, y ="}) {
    EXPECT_FALSE(Check(line).ok) << line;
    EXPECT_EQ(AllNames(), before) << line;
  }
  // "Error" in the confirmation of the second new name refuses the line
  // without entering the first.
  z.settings.confirmNewNames = true;
  int asked = 0;
  zel::store::CheckerOptions options;
  options.confirmNewName = [&](const std::string&) { return ++asked == 2 ? 2 : 1; };
  EXPECT_FALSE(Check("COUNT = first + second", options).ok);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(AllNames(), before);
  EXPECT_EQ(Name(0, 0), "Count");
  // A DEF line that fails does not change the default types.
  z.settings.confirmNewNames = false;
  EXPECT_FALSE(Check("DEFSTR \"b\" x").ok);
  EXPECT_EQ(z.names.DefaultType('b'), 0);
  EXPECT_EQ(z.names.DefaultType('a'), 1);
}

TEST_F(NamesTest, NamesFarIntoALongLineKeepTheirOwnReferences) {
  // The names stand past text offset 255, where an 8-bit offset would point
  // back into the string literal.
  std::string line = "s$ = \"" + std::string(250, 'q') + "\" + b$ + cc$";
  auto o = Check(line);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(AllNames(), (std::vector<std::string>{"5:b", "5:cc", "5:s"}));
  const std::vector<uint16_t>& code = o.code;
  // 404 literal, 425 b 0, 435, 425 cc 0, 435, 424 s 0.
  const size_t literal = zel::store::CountedTextWords(250) + 1;
  ASSERT_EQ(code.size(), literal + 11);
  EXPECT_EQ(code[literal], 425);
  EXPECT_EQ(code[literal + 1], 0);  // b, name 0
  EXPECT_EQ(code[literal + 5], 4);  // cc, name 1 << 2
  EXPECT_EQ(code[literal + 9], 8);  // s, name 2 << 2
  // Every recorded position names the text that stands there.
  for (const auto& np : o.result.names) {
    std::string there = o.text.substr(np.position, np.length);
    auto index = static_cast<uint16_t>(np.reference >> zel::store::kCategoryShift[np.category]);
    EXPECT_EQ(there, Name(np.category, index));
  }
  EXPECT_FALSE(o.result.names.empty());
}

TEST_F(NamesTest, ACategoryFullOfReferencesRaisesOutOfMemory) {
  // Labels take 16-byte slots: 4096 of them fill the 64 KB of references.
  for (int i = 0; i < 4096; ++i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'L');
    z.names.AppendName(21, name);
  }
  try {
    Check("another:");
    FAIL() << "no error";
  } catch (const zel::ErrorTrapJump& e) {
    EXPECT_EQ(e.error, -8);
  }
  EXPECT_EQ(z.names.Count(21), 4096);
  // Known labels still resolve, to the last slot.
  auto o = Check("L4095:");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.code, (std::vector<uint16_t>{984, 0xFFF0}));
}

}  // namespace
}  // namespace checkertest

namespace checkertest {
namespace {

// What the text codec makes of a checked line: the names come back from the
// tables, in their latest spelling, with a suffix only off the default type.
TEST_F(NamesTest, CheckedLinesExpandWithTheTablesSpelling) {
  auto first = Check("Count% = Count% + rate  ' add");
  ASSERT_TRUE(first.ok);
  auto stored = zel::store::CompressLineText(first.text, first.result.names);
  EXPECT_EQ(zel::store::ExpandStoredText(stored, 0, z.names), "Count% = Count% + rate  ' add");
  ASSERT_TRUE(Check("COUNT% = RATE#").ok);
  EXPECT_EQ(zel::store::ExpandStoredText(stored, 0, z.names), "COUNT% = COUNT% + RATE  ' add");
  ASSERT_TRUE(Check("DEFINT \"c\"").ok);
  EXPECT_EQ(zel::store::ExpandStoredText(stored, 0, z.names), "COUNT = COUNT + RATE  ' add");
}

}  // namespace
}  // namespace checkertest
