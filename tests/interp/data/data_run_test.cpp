// READ, RESTORE and _DATA run on code the line checker made, with the DATA
// chain and the label table built by the structure pass.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/interp/support/checked_run.h"

namespace {

// Each Run checks its lines, links the DATA chain by the structure pass and
// runs; the error number or 0.
struct DataRun : zeltest::CheckedRun {
  int Run(const std::vector<std::string>& lines) { return RunProgram(lines); }
};

// Fields run to the next comma across DATA lines; radix numbers become doubles
// for # targets, decimals are truncated toward zero for integer targets, and
// the READ before a DATA line reads it all the same (the chain is program order).
TEST_F(DataRun, NumbersAcrossLines) {
  ASSERT_EQ(Run({"READ a, i%, d", "DATA 1.5, -2.7, &H10", "DATA $FF,%101, 2e2,-1", "READ w&, b|, e, f!"}), 0);
  EXPECT_EQ(v.Double("a"), 1.5);
  EXPECT_EQ(v.Long("i%"), -2);
  EXPECT_EQ(v.Double("d"), 16.0);
  EXPECT_EQ(v.Word("w&"), 255);
  EXPECT_EQ(v.Byte("b|"), 5);
  EXPECT_EQ(v.Double("e"), 200.0);
  EXPECT_NE(v.Bool("f!"), 0);
}

// A quoted string field ends at a quote followed by a comma or at the last
// character; other quotes are characters; unquoted fields keep their blanks.
TEST_F(DataRun, StringFieldsAndQuotes) {
  ASSERT_EQ(Run({"DATA \"x,y\",next, two words ,\"a\"b\",\"end\"", "DATA \"open", "DATA ,",
                 "READ s1$, s2$, s3$, s4$, s5$, s6$, s7$, s8$"}),
            0);
  EXPECT_EQ(v.Str("s1$"), "x,y");
  EXPECT_EQ(v.Str("s2$"), "next");
  EXPECT_EQ(v.Str("s3$"), " two words ");
  EXPECT_EQ(v.Str("s4$"), "a\"b");
  EXPECT_EQ(v.Str("s5$"), "end");
  EXPECT_EQ(v.Str("s6$"), "open");  // no closing quote: to the end of the text
  EXPECT_EQ(v.Str("s7$"), "");
  EXPECT_EQ(v.Str("s8$"), "");
}

TEST_F(DataRun, ErrorsOutOfDataAndNotNumeric) {
  EXPECT_EQ(Run({"DATA 1", "READ a, b"}), 46);
  EXPECT_EQ(Run({"READ a"}), 46);
  EXPECT_EQ(Run({"DATA abc", "READ a"}), 47);
  EXPECT_EQ(Run({"DATA 1,,2", "READ a%, b%"}), 47);  // an empty field is no number
  EXPECT_EQ(Run({"DATA 1", "_DATA = 0"}), 46);
}

// RESTORE goes to the first DATA line, RESTORE label to the first one behind
// the label, and to the first line when none follows the label.
TEST_F(DataRun, RestoreAndLabels) {
  ASSERT_EQ(Run({"DATA 1", "here:", "DATA 2, 3", "READ a", "RESTORE here", "READ b, c", "RESTORE", "READ d",
                 "RESTORE last", "READ e", "last:"}),
            0);
  EXPECT_EQ(v.Double("a"), 1.0);
  EXPECT_EQ(v.Double("b"), 2.0);
  EXPECT_EQ(v.Double("c"), 3.0);
  EXPECT_EQ(v.Double("d"), 1.0);
  EXPECT_EQ(v.Double("e"), 1.0);
}

// _DATA names the next character to be read, also at the end of a line (the
// next line's text); setting it back makes READ take the same field again.
TEST_F(DataRun, DataAddressRoundTrips) {
  ASSERT_EQ(Run({"DATA 10, 20", "DATA 30", "READ a", "p% = _DATA", "READ b", "q% = _DATA", "READ c", "r% = _DATA",
                 "_DATA = p%", "READ d", "_DATA = q%", "READ e"}),
            0);
  EXPECT_EQ(v.Double("b"), 20.0);
  EXPECT_EQ(v.Double("c"), 30.0);
  EXPECT_EQ(v.Double("d"), 20.0);
  EXPECT_EQ(v.Double("e"), 30.0);
  EXPECT_EQ(v.Long("r%"), 0);  // nothing left to read
  auto charAt = [&](const char* name) { return m.Mem().Read8(pc::FarPtr::FromDword(static_cast<uint32_t>(v.Long(name)))); };
  EXPECT_EQ(charAt("p%"), ' ');  // " 20" of the first text
  EXPECT_EQ(charAt("q%"), '3');  // the second line's text
}

}  // namespace
