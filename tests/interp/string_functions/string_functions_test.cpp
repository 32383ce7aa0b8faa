// The string functions and string statements run from code the line checker
// made: each case checks a line, runs it and reads the variable it set.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "interp/engine/string_heap.h"
#include "interp/engine/variables.h"
#include "tests/interp/support/checked_run.h"

namespace {

// Every line must give code.
struct StringFunctions : zeltest::CheckedRun {
  StringFunctions() { requireCode = true; }

  // No temporary survives a finished statement.
  void ExpectNoTemporaries(const std::string& what) {
    // A slot that reads 0 is free. EXPECT lets the loop go through slots 0 to 99 even after a
    // failure, so one run names every slot still held.
    for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(m.Mem().Read32(z.heap.TemporarySlot(i)), 0u) << what << " slot " << i;
  }
};

// Adding one character at a time keeps zero bytes, where a string built from a plain literal would
// end at the first one: Bytes({1, 0, 2, 0}) has size 4. The codes are int so that values above 127
// can be written without a cast at each use.
std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

TEST_F(StringFunctions, StringResults) {
  struct Case {
    const char* expr;
    std::string value;
  };
  // Counts wrap to 16 bits: 65538 becomes 2, 65536 becomes 0, and -1 becomes 65535, which takes
  // the whole string. CHR$ keeps 8 bits, so 321 gives 65. UPPER$ maps codes above 127 and UCASE$
  // leaves them alone. MIN with CHR$(200) fails if characters are compared as signed. A width
  // counts the sign, cuts from the left and stops at 39 digits for HEX$. MKSMBF$(10) is 1.25 *
  // 2^3: the exponent byte is 129 + 3 = 0x84 and the fraction 0.25 * 128 = 0x20. Values too large
  // for MKDMBF$ give the largest number of their sign, values too small give zero.
  const Case cases[] = {
      // substrings: counts are the low 16 bits, unsigned
      {"LEFT$(\"abc\")", "a"},            {"LEFT$(\"\")", ""},                {"RIGHT$(\"abc\")", "c"},
      {"LEFT$(\"abcdef\",2)", "ab"},      {"LEFT$(\"abc\",-1)", "abc"},        {"LEFT$(\"abc\",0)", ""},
      {"LEFT$(\"abc\",65538)", "ab"},     {"RIGHT$(\"abcdef\",2)", "ef"},      {"RIGHT$(\"abc\",65536)", ""},
      {"RIGHT$(\"abc\",9)", "abc"},       {"MID$(\"abc\",0)", "abc"},          {"MID$(\"abc\",4)", ""},
      {"MID$(\"abcdef\",2,3)", "bcd"},    {"MID$(\"abcdef\",5,9)", "ef"},      {"MID$(\"abcdef\",3)", "cdef"},
      {"MID$(\"abc\",1,0)", ""},          {"MID$(\"abc\",-1)", ""},
      {"TRIM$(\"  a b  \")", "a b"},      {"TRIM$(\"    \")", ""},             {"TRIM$(\"x\")", "x"},
      {"TRIM$(CHR$(9)+\"x \")", "\tx"},
      {"ZTRIM$(\"ab\"+CHR$(0)+\"cd\")", "ab"}, {"ZTRIM$(\"abc\")", "abc"},    {"ZTRIM$(CHR$(0))", ""},
      // characters and repetition
      {"CHR$(65)", "A"},                  {"CHR$(321)", "A"},                 {"CHR$(72,105)", "Hi"},
      {"STRING$(3,42)", "***"},           {"STRING$(3,\"ab\")", "ababab"},    {"STRING$(0,\"ab\")", ""},
      {"STRING$(4,\"\")", ""},            {"SPACE$(3)", "   "},               {"SPACE$(0)", ""},
      {"STRING$(2,\"x\")", "xx"},
      // case and order
      {"UCASE$(\"abZ1\")", "ABZ1"},       {"LCASE$(\"ABz1\")", "abz1"},
      {"UPPER$(\"a\"+CHR$(132)+CHR$(129)+CHR$(164))", Bytes({'A', 0x8E, 0x9A, 0xA5})},
      {"LOWER$(CHR$(142)+CHR$(128)+\"Q\")", Bytes({0x84, 0x87, 'q'})},
      {"UCASE$(CHR$(132))", Bytes({0x84})},
      {"MIRROR$(\"abc\")", "cba"},        {"MIRROR$(\"\")", ""},
      {"MAX(\"ab\",\"abc\")", "abc"},     {"MIN(\"ab\",\"abc\")", "ab"},      {"MAX(\"b\",\"abc\",\"a\")", "b"},
      {"MIN(\"b\",CHR$(200),\"c\")", "b"},
      // radix and decimal text
      {"HEX$(255)", "FF"},                {"HEX$(0)", "0"},                   {"HEX$(-1)", "FFFFFFFF"},
      {"HEX$(255,1)", "F"},               {"HEX$(255,6)", "0000FF"},          {"HEX$(255,-3)", ""},
      {"HEX$(1,50)", std::string(38, '0') + "1"},
      {"OCT$(8)", "10"},                  {"OCT$(-1)", "37777777777"},        {"OCT$(8,4)", "0010"},
      {"BIN$(5)", "101"},                 {"BIN$(5,8)", "00000101"},          {"BIN$(-1)", std::string(32, '1')},
      {"DEC$(-5)", "-5"},                 {"DEC$(123)", "123"},               {"DEC$(-5,4)", "-005"},
      {"DEC$(1234,2)", "34"},             {"DEC$(7,0)", ""},                  {"DEC$(&H80000000)", "-2147483648"},
      // numbers as text
      {"STR$(1/3)", "0.333333333333333"}, {"STR$(0)", "0"},                   {"STR$(1E12)", "1.0E+012"},
      {"STR$(-2.5,8,2)", "   -2.50"},     {"STR$(12,5)", "   12"},            {"STR$(12345,3)", "345"},
      {"STR$(1,0)", ""},
      // packing
      {"MKI$(258)", Bytes({2, 1})},       {"MKI$(-1)", Bytes({0xFF, 0xFF})},  {"MKL$(16909060)", Bytes({4, 3, 2, 1})},
      {"MKI$(1,2)", Bytes({1, 0, 2, 0})},
      {"MKD$(1)", Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
      {"MKS$(1)", Bytes({0, 0, 0x80, 0x3F})}, {"MKS$(-2)", Bytes({0, 0, 0, 0xC0})},
      {"MKSMBF$(1)", Bytes({0, 0, 0, 0x81})}, {"MKSMBF$(-1)", Bytes({0, 0, 0x80, 0x81})},
      {"MKSMBF$(0.5)", Bytes({0, 0, 0, 0x80})}, {"MKSMBF$(10)", Bytes({0, 0, 0x20, 0x84})},
      {"MKDMBF$(0)", Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
      {"MKDMBF$(1E300)", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF})},
      {"MKDMBF$(-1E300)", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"MKDMBF$(1E-300)", Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    const std::string line = std::string("r$ = ") + c.expr;
    // ASSERT ends the test here, because r$ says nothing about this case when the line did not run
    // to its end.
    ASSERT_EQ(RunOne(line), 0) << line;
    EXPECT_EQ(v.Str("r$"), c.value) << line;
    // Checked after each case, so that a leak is reported with the line that caused it.
    ExpectNoTemporaries(line);
  }
}

TEST_F(StringFunctions, IntegerResults) {
  struct Case {
    const char* expr;
    int32_t value;
  };
  // INSTR takes its start as the last or the first argument, and 0 searches from the beginning as
  // 1 does. The start of RINSTR is the rightmost position tried: from 5 the "c" at 6 is out of
  // reach and the one at 3 is found. CVI reads the low byte first and does not extend the sign, so
  // MKI$(-1) comes back as 65535. VAL? counts the characters used, leading blanks included: two
  // blanks and "&H1F" make 6. Comparisons give -1 for true and 0 for false.
  const Case cases[] = {
      {"LEN(\"\")", 0},                       {"LEN(\"abc\"+\"de\")", 5},           {"ASC(\"\")", 0},
      {"ASC(\"A\")", 65},                    {"ASC(CHR$(200))", 200},
      {"INSTR(\"abc\",\"\")", 0},            {"INSTR(\"abcabc\",\"c\",4)", 6},     {"INSTR(\"abcabc\",\"c\")", 3},
      {"INSTR(\"abcabc\",\"c\",0)", 3},      {"INSTR(\"abcabc\",\"c\",-1)", 0},    {"INSTR(\"abc\",\"abcd\")", 0},
      {"INSTR(\"abc\",\"c\",4)", 0},         {"INSTR(4,\"abcabc\",\"bc\")", 5},    {"INSTR(\"abcabc\",\"ca\")", 3},
      {"INSTR(\"aaab\",\"aab\")", 2},
      {"RINSTR(\"abcabc\",\"c\")", 6},       {"RINSTR(\"abcabc\",\"c\",5)", 3},    {"RINSTR(\"abcabc\",\"c\",99)", 6},
      {"RINSTR(\"abcabc\",\"\")", 0},        {"RINSTR(\"abcabc\",\"ab\",6)", 4},   {"RINSTR(\"abcabc\",\"x\")", 0},
      {"RINSTR(\"ab\",\"abc\")", 0},         {"RINSTR(3,\"abcabc\",\"a\")", 1},
      {"CVI(MKI$(-1))", 65535},              {"CVI(\"A\")", 0},                    {"CVL(\"abc\")", 0},
      {"CVL(MKL$(-7))", -7},                 {"CVI(\"AB\")", 0x4241},
      {"VAL?(\"  &H1F\")", 6},               {"VAL?(\"abc\")", 0},                 {"VAL?(\"12.5x\")", 4},
      {"\"ab\" < \"abc\"", -1},              {"CHR$(200) > \"z\"", -1},            {"\"abc\" <= \"abc\"", -1},
      {"\"b\" >= \"abc\"", -1},              {"\"\" = \"\"", -1},                  {"\"a\" <> \"a\"", 0},
  };
  for (const Case& c : cases) {
    const std::string line = std::string("r% = ") + c.expr;
    ASSERT_EQ(RunOne(line), 0) << line;
    EXPECT_EQ(v.Long("r%"), c.value) << line;
    ExpectNoTemporaries(line);
  }
}

TEST_F(StringFunctions, DoubleResults) {
  struct Case {
    const char* expr;
    double value;
  };
  // VAL stops at the first character that does not fit, so " -12.5e1x" is -125, and eight hex
  // digits wrap to a signed 32-bit number. The MBF double has 55 fraction bits and a double has
  // 52, so CVDMBF drops the lowest three: a low byte of 7 vanishes without rounding up, and 8 is
  // one step of 2^-52.
  const Case cases[] = {
      {"VAL(\"  &H1F\")", 31},   {"VAL(\"1E1001\")", 0},   {"VAL(\"abc\")", 0},     {"VAL(\" -12.5e1x\")", -125},
      {"VAL(\"%101\")", 5},      {"VAL(\"$FFFFFFFF\")", -1}, {"VAL(\"&O17\")", 15},  {"VAL(\"\")", 0},
      {"CVD(MKD$(-0.125))", -0.125}, {"CVS(MKS$(0.5))", 0.5}, {"CVS(\"abc\")", 0},    {"CVD(\"abcdefg\")", 0},
      {"CVSMBF(MKSMBF$(-10))", -10}, {"CVDMBF(MKDMBF$(0.75))", 0.75}, {"CVDMBF(STRING$(8,0))", 0},
      {"CVSMBF(CHR$(0,0,0,129))", 1}, {"CVDMBF(CHR$(7,0,0,0,0,0,0,129))", 1}, {"CVDMBF(CHR$(8,0,0,0,0,0,0,129))", 1 + 0x1p-52}, {"CVSMBF(\"abc\")", 0},
  };
  for (const Case& c : cases) {
    const std::string line = std::string("r# = ") + c.expr;
    ASSERT_EQ(RunOne(line), 0) << line;
    // Exact comparison is right here, since each expected value can be held by a double without
    // rounding.
    EXPECT_EQ(v.Double("r#"), c.value) << line;
    ExpectNoTemporaries(line);
  }
}

// A double goes through the MBF double form unchanged; the single form keeps
// only the upper half of the double form.
TEST_F(StringFunctions, MbfKeepsTheTopFractionBits) {
  // The fraction of 1/3 repeats 01 down to its last bit, so each bit lost or rounded on the way
  // shows in the result.
  ASSERT_EQ(Run({"x# = -1/3", "a# = CVDMBF(MKDMBF$(x#))", "b# = CVSMBF(MKSMBF$(x#))", "c# = CVD(MKD$(x#))"}), 0);
  const uint64_t x = std::bit_cast<uint64_t>(v.Double("x#"));
  EXPECT_EQ(std::bit_cast<uint64_t>(v.Double("a#")), x);
  // The mask clears the low 29 bits, 52 fraction bits less the 23 of the single form. For -1/3
  // those bits are 0x15555555, more than half of the last kept place, so a conversion that rounds
  // to nearest would fail here.
  EXPECT_EQ(std::bit_cast<uint64_t>(v.Double("b#")), x & ~uint64_t{0x1FFFFFFF});
  EXPECT_EQ(std::bit_cast<uint64_t>(v.Double("c#")), x);
}

TEST_F(StringFunctions, ErrorsOfLengthAndArrays) {
  // The longest string has 32760 characters. 32761 is one too many, and 16383 copies of "ab" make
  // 32766. The count is checked by itself as well: 65536 copies of an empty string fail although
  // the result would be empty.
  const struct {
    const char* line;
    int error;
  } cases[] = {
      {"r$ = STRING$(32761,65)", 13}, {"r$ = STRING$(-1,65)", 13},     {"r$ = SPACE$(40000)", 13},
      {"r$ = STRING$(65536,\"\")", 13}, {"r$ = STRING$(16384,\"ab\")", 13}, {"r$ = STRING$(-1,\"a\")", 13},
      {"r$ = STRING$(16383,\"ab\")", 13}, {"r$ = MKS$(1E300)", 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunOne(c.line), c.error) << c.line;
  }
  // The same limit from the allowed side: 32760 single characters, then 16380 copies of two.
  ASSERT_EQ(RunOne("r$ = STRING$(32760,65)"), 0);
  EXPECT_EQ(v.Str("r$").size(), 32760u);
  ASSERT_EQ(RunOne("r$ = STRING$(16380,\"ab\")"), 0);
  EXPECT_EQ(v.Str("r$").size(), 32760u);
}

// XLATE$ reads the low byte of element c for each code c.
TEST_F(StringFunctions, XlateThroughIntegerArrays) {
  // The fill value 65+256 has the low byte 65, so "a" and "b" both become "A" whatever the upper
  // byte holds. In w& the element -191 has the low byte 256 - 191 = 65, which shows that negative
  // elements and arrays of more than 256 elements work too.
  ASSERT_EQ(Run({"DIM t%(255)", "ARRAYFILL t%(),65+256", "t%(ASC(\"z\"))=ASC(\"!\")", "t%(0)=ASC(\"0\")",
                 "r$ = XLATE$(\"abz\"+CHR$(0),t%())", "DIM w&(300)", "w&(97)=-191", "q$ = XLATE$(\"a\",w&())", "DIM s|(100)", "DIM m%(16,16)"}),
            0);
  EXPECT_EQ(v.Str("r$"), "AA!0");
  EXPECT_EQ(v.Str("q$"), Bytes({0x41}));
  ExpectNoTemporaries("XLATE$");
  // The argument is a concatenation so that a temporary is waiting when the error comes; the check
  // after it shows that the error path frees it. The arrays come from the DIM statements of the
  // run above.
  EXPECT_EQ(RunOne("r$ = XLATE$(\"a\"+\"b\",s|())"), 20);
  ExpectNoTemporaries("XLATE$ error 20");
  EXPECT_EQ(RunOne("r$ = XLATE$(\"a\"+\"b\",m%())"), 8);
  ExpectNoTemporaries("XLATE$ error 8");
}

TEST_F(StringFunctions, MidStatementOverwritesInPlace) {
  struct Case {
    const char* before;
    const char* statement;
    const char* after;
  };
  // The length of a$ stays as it was: text past the end is cut, and a start beyond the end changes
  // nothing. Position 0 counts as 1. The last case has a$ as its own source: a forward copy byte
  // by byte would read what it had just written and give "aaaaaa" in place of "aabcde".
  const Case cases[] = {
      {"abcdef", "MID$(a$,2)=\"XY\"", "aXYdef"},     {"abcdef", "MID$(a$,0,1)=\"XY\"", "Xbcdef"},
      {"abcdef", "MID$(a$,5)=\"XYZ\"", "abcdXY"},    {"abcdef", "MID$(a$,7)=\"XYZ\"", "abcdef"},
      {"", "MID$(a$,1)=\"XYZ\"", ""},               {"abcdef", "MID$(a$,2,0)=\"XYZ\"", "abcdef"},
      {"abcdef", "MID$(a$,3,2)=\"XYZ\"", "abXYef"},  {"abcdef", "MID$(a$,2)=a$", "aabcde"},
  };
  for (const Case& c : cases) {
    // Line adds to the collected program, so the statements of the previous case have to go first.
    words.clear();
    Line(std::string("a$=\"") + c.before + "\"");
    Line(c.statement);
    ASSERT_EQ(Run(), 0) << c.statement;
    EXPECT_EQ(v.Str("a$"), c.after) << c.statement;
  }
}

// With one side empty a concatenation hands the other operand on: only the
// one entry of SPACE$ is made.
TEST_F(StringFunctions, ConcatenationWithAnEmptySideDoesNotCopy) {
  ASSERT_EQ(Run({"a%=FRE()", "r$=\"\"+SPACE$(100)", "b%=FRE()", "q$=SPACE$(100)+\"\"", "c%=FRE()", "e$=\"\"+\"\""}), 0);
  // Each difference of FRE() spans one assignment. It must equal one entry for 100 characters, as
  // the string stays in use by its variable.
  EXPECT_EQ(v.Long("a%") - v.Long("b%"), zel::engine::StringEntrySize(100));
  EXPECT_EQ(v.Long("b%") - v.Long("c%"), zel::engine::StringEntrySize(100));
  EXPECT_EQ(v.Str("r$"), std::string(100, ' '));
  EXPECT_EQ(v.Str("q$"), std::string(100, ' '));
  EXPECT_EQ(v.Str("e$"), "");
  ExpectNoTemporaries("empty concatenation");
}

TEST_F(StringFunctions, LsetAndRsetKeepTheLength) {
  // LSET cuts or fills with blanks on the right, RSET puts the blanks on the left. Each target
  // keeps the length it had before.
  ASSERT_EQ(Run({"a$=\"xyz\"", "LSET a$=\"abcdef\"", "b$=\"   \"", "RSET b$=\"x\"", "c$=\"12345\"",
                 "LSET c$=\"ab\""}),
            0);
  EXPECT_EQ(v.Str("a$"), "abc");
  EXPECT_EQ(v.Str("b$"), "  x");
  EXPECT_EQ(v.Str("c$"), "ab   ");
}

TEST_F(StringFunctions, TextAtAddresses) {
  const pc::FarPtr buf = zel::engine::FarAlloc(m, 64);
  m.Mem().WriteString(buf, "hello");
  // The address goes into the program as a signed 32-bit number, so one with its top bit set is
  // written as a negative decimal.
  const std::string a = std::to_string(static_cast<int32_t>(buf.ToDword()));
  ASSERT_EQ(Run({"a%=" + a, "r$=CHAR{a%}", "p$=PEEK$(a%+1,3)", "CHAR{a%+10}=\"xy\"", "POKE$ a%+20,\"uv\"",
                 "s$=\"text\"", "n%=CARD{V:s$}"}),
            0);
  EXPECT_EQ(v.Str("r$"), "hello");
  EXPECT_EQ(v.Str("p$"), "ell");
  EXPECT_EQ(m.Mem().ReadString(buf + 10), "xy");
  EXPECT_EQ(m.Mem().Read8(buf + 22), 0);
  EXPECT_EQ(m.Mem().Read16(buf + 20), 'u' | ('v' << 8));
  // V: gives the address of the characters of s$, and CARD reads two of them, low byte first: "te"
  // is 0x6574.
  EXPECT_EQ(v.Long("n%"), 't' | ('e' << 8));
}

// Many temporaries in one expression, with a heap close to full: every
// allocation may compact and move the operands still waiting on the stack.
TEST_F(StringFunctions, FunctionsSurviveCompaction) {
  Line("r$ = LEFT$(a$,3)+MID$(b$,2,3)+UPPER$(RIGHT$(a$,2))+MIRROR$(LEFT$(b$,4))+STRING$(3000,\"-\")+"
       "SPACE$(2)+MID$(a$+b$,4999,4)+TRIM$(\"  \"+LEFT$(b$,2)+\" \")+HEX$(255)");
  // a$ and b$ can be stored only once their variable areas exist, and the areas can be laid out
  // only after Line has named the variables. This order must stay.
  z.store.ResizeVariableAreas();
  resized = true;
  std::string a(5000, 'a'), b(5000, 'b');
  // The marks at the ends of a$ and near the start of b$ make a piece taken from a wrong or stale
  // place visible among the repeated letters.
  a[0] = 'x';
  a[4999] = 'y';
  b[1] = 'c';
  // Made before a$ and b$ and freed after them, this leaves a gap of 6000 characters in front, so
  // a compaction has to move both variables.
  pc::FarPtr garbage = z.heap.TempString(std::string(6000, 'g'));
  z.heap.SetString(v.Var(5, "a$"), a);
  z.heap.SetString(v.Var(5, "b$"), b);
  z.heap.FreeTempString(garbage);
  // Freed at once, this uses up room behind the variables and leaves it as garbage.
  z.heap.FreeTempString(z.heap.TempString(std::string(14000, 'h')));
  ASSERT_EQ(Run(), 0);
  // The pieces in order: MIRROR$ turns "bcbb" into "bbcb", and MID$ at 4999 crosses the seam of
  // a$+b$, taking "ay" from the end of a$ and "bc" from the start of b$.
  const std::string expected = "xaa" + std::string("cbb") + "AY" + "bbcb" + std::string(3000, '-') + "  " + "aybc" +
                               "bc" + "FF";
  EXPECT_EQ(v.Str("r$"), expected);
  // The operands must come through the moves unchanged as well, not only the result.
  EXPECT_EQ(v.Str("a$"), a);
  EXPECT_EQ(v.Str("b$"), b);
  ExpectNoTemporaries("compaction");
}

}  // namespace
