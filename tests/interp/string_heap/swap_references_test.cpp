// SWAP of string elements given by references: the two descriptors exchange
// their entries and both back-pointers follow, so that a compaction after the
// SWAP still repairs the right owners.
#include <gtest/gtest.h>

#include <string>

#include "tests/interp/support/checked_run.h"
#include "tests/interp/support/listing_run.h"

namespace {

using SwapReferences = zeltest::CheckedRun;

TEST_F(SwapReferences, ElementsAndScalarsExchangeTheirEntries) {
  ASSERT_EQ(Run({"DIM a$(3)", "g$=STRING$(20,\"g\")", "a$(1)=\"one\"", "a$(2)=\"second\"", "b$=\"bee\"",
                 "g$=\"\"", "SWAP a$(1),a$(2)", "SWAP b$,a$(3)", "x=FRE(0)",
                 "c$=a$(1)+\"|\"+a$(2)+\"|\"+a$(3)+\"|\"+b$"}),
            0);
  EXPECT_EQ(v.Str("c$"), "second|one|bee|");
  EXPECT_EQ(m.Mem().ReadFar(v.Var(5, "b$")), z.heap.EmptyEntry());
  EXPECT_EQ(z.engine.ops.Top(), 0u) << "the references are taken from the operand stack";
}

// The same through the built interpreter, the texts read after a compaction.
TEST(SwapReferencesProgram, ElementsKeepTheirTextsThroughCompaction) {
  const std::string dir = zeltest::MakeTempDir();
  zeltest::RunResult r = zeltest::RunListingText(dir, zeltest::CrLfLines({
                                                          "DIM a$(2)",
                                                          "a$(1)=\"one\"",
                                                          "t$=SPACE$(50)",
                                                          "a$(2)=\"second\"",
                                                          "b$=\"bee\"",
                                                          "t$=\"\"",
                                                          "SWAP a$(1),a$(2)",
                                                          "SWAP a$(2),b$",
                                                          "x=FRE(0)",
                                                          "OPEN o,#1,RES.TXT",
                                                          "PRINT #1,a$(1);\"|\";a$(2);\"|\";b$",
                                                          "CLOSE #1",
                                                          "QUIT 7",
                                                      }));
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  EXPECT_EQ(zeltest::ReadFile(dir + "/RES.TXT"), "second|bee|one\r\n");
}

}  // namespace
