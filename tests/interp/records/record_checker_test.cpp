// TYPE blocks and record forms as the line checker reads them: source line ->
// normalized text and token code, written out by hand from the descriptions of
// the token code; element lines that must be rejected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/checker_fixture.h"

namespace checkertest {
namespace {

// Expected code in ExpandCode's notation; a null text is not compared.
using Golden = GoldenLine;

using RecordCheckerTest = CheckerTest;

const Golden kDeclarations[] = {
    {"TYPE point:", "TYPE point:", "624 point@13"},
    {"- INT x, y", "- INT x, y", "626 x@14 626 y@14"},
    {"-INT x", "- INT x", "626 x@14"},
    {"- LONG a,b", "- LONG a,b", "626 a@14 626 b@14"},
    {"- SHORT s", "- SHORT s", "627 s@14"},
    {"- WORD w", "- WORD w", "627 w@14"},
    {"- USHORT u", "- USHORT u", "628 u@14"},
    {"- CARD c", "- CARD c", "628 c@14"},
    {"- BYTE b", "- BYTE b", "629 b@14"},
    {"- UBYTE u", "- UBYTE u", "630 u@14"},
    {"- DOUBLE d#, e#", "- DOUBLE d#, e#", "631 d@15 631 e@15"},
    {"- SINGLE f#", "- SINGLE f#", "632 f@15"},
    {"- STRING*10 name$", "- STRING*10 name$", "16 10 633 name@16"},
    {"- CHAR(5) a$, *999 b$", "- CHAR(5) a$, *999 b$", "16 5 633 a@16 16 999 633 b@16"},
    {"- STRING *1 c$", "- STRING *1 c$", "16 1 633 c@16"},
    {"ENDTYPE", nullptr, "625"},
    {"END TYPE", nullptr, "625"},
    {"DIM point: p.", "DIM point: p.", "637 point@13 p@17"},
    {"point: p.", "point: p.", "637 point@13 p@17"},
    {"ERASE p.", "ERASE p.", "1030 p@17"},
};

// The record forms whose operand order the record handlers rely on.
const Golden kRecordForms[] = {
    {"n = LEN(p.)", nullptr, "649 p@17 2 159 n@0 0"},
    {"n = LEN(point:)", nullptr, "648 point@13 2 159 n@0 0"},
    {"p.x = 3", nullptr, "#3 1 638 p@17 x@14"},
    {"p.d# = 3", nullptr, "#3 639 p@17 d@15"},
    {"p.s$ = \"ab\"", nullptr, "404 2 25185 623 p@17 s@16"},
    {"n = p.x", nullptr, "634 p@17 x@14 2 159 n@0 0"},
    {"p. = q.", nullptr, "646 p@17 646 q@17 647"},
    {"p. = point:{a}", nullptr, "646 p@17 158 a@0 0 1 650 point@13 647"},
    {"point:{a} = p.", nullptr, "158 a@0 0 1 650 point@13 646 p@17 647"},
    {"{a}.x = 3", nullptr, "158 a@0 0 1 #3 1 642 x@14"},
    {"{a}.s$ = \"ab\"", nullptr, "158 a@0 0 1 404 2 25185 645 s@16"},
};

TEST_F(RecordCheckerTest, TypeBlocksAndRecordVariables) { RunGoldenLines(*this, kDeclarations); }
TEST_F(RecordCheckerTest, RecordFormsPutTheirOperandsInOrder) { RunGoldenLines(*this, kRecordForms); }

TEST_F(RecordCheckerTest, RejectedLines) {
  zel::store::CheckerOptions strict;
  strict.acceptUnbuiltStatements = false;
  for (const char* line : {"TYPE point", "TYPE point: x", "- STRING a$", "- STRING*0 a$", "- STRING*1000 a$",
                           "- STRING(10 a$", "- STRING*10 a$, b$", "- STRING*10 a", "- INT x#", "- DOUBLE d",
                           "- FLOAT x", "- INT", "- INT x,", "- INTEGER x"}) {
    SCOPED_TRACE(line);
    Reset();
    EXPECT_FALSE(Check(line, strict).ok);
  }
}

}  // namespace
}  // namespace checkertest
