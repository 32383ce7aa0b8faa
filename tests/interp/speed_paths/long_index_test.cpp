// A long pushed as the index of a one-index long array is used at once by
// the words after it: a%(i%) = constant, IF a%(i%) compared with a constant,
// a%(i%) as a value. Each form is run against its twin indexed by a double
// variable (a%(x)), whose words all run one by one: the same elements, the
// same values and the same errors, in one block and across 64 KB chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/interp/support/checked_run.h"
#include "tests/interp/support/listing_run.h"

namespace {

class LongIndex : public zeltest::CheckedRun {
 public:
  LongIndex() { optimise = true; }
  std::vector<uint16_t> Code(const std::vector<std::string>& lines) {
    words.clear();
    for (const std::string& l : lines) Line(l);
    return words;
  }
  int RunCodeOf(const std::vector<uint16_t>& c) {
    WriteCode(c);
    return RunCode();
  }
  void SetLong(const char* name, int32_t value) { m.Mem().Write32(v.Var(1, name), static_cast<uint32_t>(value)); }
  void SetIndex(int32_t i) {
    SetLong("i%", i);
    m.Mem().WriteDouble(v.Var(0, "x"), i);
  }
};

constexpr int32_t kIndices[] = {0, 1, 2, 16383, 16384, 16385, 39999, 40000, 40001, -1, 65536};

TEST_F(LongIndex, ConstantStoresReachTheSameElementWithTheirValue) {
  ASSERT_EQ(Run({"DIM a%(40000)", "i% = 0", "x = 0", "t% = 0", "y% = 0"}), 0);
  const std::vector<uint16_t> readBack = Code({"t% = a%(x)"});
  for (const int k : {0, 1, 2, 3, -1, 4, 5, 6, 7, 8, -2, -3, -4}) {
    const std::vector<uint16_t> fast = Code({"a%(i%) = " + std::to_string(k)});
    const std::vector<uint16_t> plain = Code({"a%(x) = " + std::to_string(k)});
    for (const int32_t i : kIndices) {
      SCOPED_TRACE("a%(" + std::to_string(i) + ") = " + std::to_string(k));
      SetIndex(i);
      const int plainError = RunCodeOf(plain);
      if (plainError == 0) {
        SetLong("t%", 12345);
        ASSERT_EQ(RunCodeOf(Code({"a%(x) = 99"})), 0);
      }
      EXPECT_EQ(RunCodeOf(fast), plainError);
      if (plainError != 0) continue;
      ASSERT_EQ(RunCodeOf(readBack), 0);
      EXPECT_EQ(v.Long("t%"), k);
    }
  }
}

// (IF needs the structure pass, so this one is a whole program.)
TEST(LongIndexPrograms, ComparisonsWithAConstantTakeTheSameBranch) {
  struct Condition {
    const char* op;
    int32_t c;
    bool (*holds)(int32_t, int32_t);
  };
  std::vector<Condition> conditions;
  for (const int32_t c : {-2, 0, 7, 70000}) {
    conditions.push_back({"=", c, [](int32_t a, int32_t b) { return a == b; }});
    conditions.push_back({"<>", c, [](int32_t a, int32_t b) { return a != b; }});
    conditions.push_back({">", c, [](int32_t a, int32_t b) { return a > b; }});
    conditions.push_back({">=", c, [](int32_t a, int32_t b) { return a >= b; }});
    conditions.push_back({"<", c, [](int32_t a, int32_t b) { return a < b; }});
    conditions.push_back({"<=", c, [](int32_t a, int32_t b) { return a <= b; }});
  }
  const std::vector<int32_t> values = {-3, -2, -1, 0, 6, 7, 8, 69999, 70000, 70001};
  const std::vector<int32_t> indices = {5, 16384, 40001};  // 40001 is beyond the array: error 9

  // Each condition true adds its own bit; a read beyond the array is caught.
  std::vector<std::string> main = {"DIM a%(40000)", "c% = 0", "f% = 0"};
  int64_t sum = 0;
  int32_t errors = 0;
  for (const int32_t value : values) {
    for (const int32_t i : indices) {
      const std::vector<std::string> step = {"i% = " + std::to_string(i), "x = i%", "y% = " + std::to_string(value),
                                             "@setv", "@fast", "@plain",
                                             "IF s% <> t% OR e1% <> e2% THEN PRINT #1, \"differ \"; y%; i%",
                                             "c% = c% + s%", "f% = f% + e1%"};
      main.insert(main.end(), step.begin(), step.end());
      if (i > 40000) {
        errors += 9;
        continue;
      }
      for (size_t k = 0; k < conditions.size(); ++k) {
        if (conditions[k].holds(value, conditions[k].c)) sum += int64_t{1} << k;
      }
    }
  }
  main.push_back("PRINT #1, c%; \" \"; f%");
  std::vector<std::string> procs = {"PROCEDURE setv", "TRY", "a%(x) = y%", "CATCH", "RETURN"};
  for (const char* form : {"fast", "plain"}) {
    const bool fast = form[0] == 'f';
    const std::string r = fast ? "s%" : "t%", err = fast ? "e1%" : "e2%", index = fast ? "i%" : "x";
    const std::vector<std::string> head = {"PROCEDURE " + std::string(form), r + " = 0", err + " = 0", "TRY"};
    procs.insert(procs.end(), head.begin(), head.end());
    for (size_t k = 0; k < conditions.size(); ++k) {
      procs.push_back("IF a%(" + index + ") " + conditions[k].op + " " + std::to_string(conditions[k].c) + " THEN " + r +
                      " = " + r + " + " + std::to_string(1u << k));
    }
    const std::vector<std::string> tail = {"CATCH", err + " = ERR", "RETURN"};
    procs.insert(procs.end(), tail.begin(), tail.end());
  }
  // (the sum of 20 values below 2^24 stays a long)
  EXPECT_EQ(zeltest::OutputFileOf(main, procs), std::to_string(sum) + " " + std::to_string(errors) + "\r\n");
}

TEST(LongIndexPrograms, ValuesLocalsAndTheOptionBase) {
  // The element as a value in a sum, a local index in a procedure, and the
  // lowest index under OPTION BASE 1 (index 0 is then out of range: caught).
  const std::string out = zeltest::OutputFileOf(
      {"DIM a%(20)", "FOR i% = 0 TO 20", "a%(i%) = 3", "NEXT i%", "a%(7) = -4", "s% = 0", "FOR i% = 0 TO 20",
       "s% = s% + a%(i%)", "IF a%(i%) < 0 THEN PRINT #1, \"at \"; i%", "NEXT i%", "PRINT #1, s%", "@loc", "OPTION BASE 1",
       "@ob"},
      {"PROCEDURE loc", "LOCAL k%", "k% = 7", "a%(k%) = 8", "IF a%(k%) = 8 THEN PRINT #1, \"local\"", "RETURN",
       "PROCEDURE ob", "LOCAL k%", "TRY", "a%(k%) = 1", "CATCH", "PRINT #1, \"base \"; ERR", "RETURN"});
  EXPECT_EQ(out, "at 7\r\n56\r\nlocal\r\nbase 9\r\n");
}

}  // namespace
