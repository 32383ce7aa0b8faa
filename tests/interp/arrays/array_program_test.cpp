// Whole programs with arrays run by zelbasic: the two sieve shapes of the
// benchmarks (one over 64 KB), and an array a procedure changes; the results
// go to a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

using zeltest::OutputFileOf;

// The 8190-flag sieve (1899 primes), once.
TEST(ArrayProgram, SieveWithWhile) {
  EXPECT_EQ(OutputFileOf({"n = 8190", "dim f(8190)", "c = 0", "for i = 0 to n", "  f(i) = 1", "next i",
                          "for i = 0 to n", "  if f(i) = 1 then", "    p = i + i + 3", "    k = i + p",
                          "    while k <= n", "      f(k) = 0", "      k = k + p", "    wend", "    c = c + 1",
                          "  endif", "next i", "print #1, c"}),
            "1899\r\n");
}

// Flags for 100000 numbers in a chunked integer array (400 KB, seven chunks).
TEST(ArrayProgram, SieveOverSixtyFourKilobytes) {
  EXPECT_EQ(OutputFileOf({"n = 100000", "dim f%(100000)", "c = 0", "for i = 2 to n", "  f%(i) = 1", "next i",
                          "for i = 2 to n", "  if f%(i) = 1 then", "    c = c + 1",
                          "    for k = i + i to n step i", "      f%(k) = 0", "    next k", "  endif", "next i",
                          "print #1, c"}),
            "9592\r\n");
}

TEST(ArrayProgram, ProcedureChangesArray) {
  EXPECT_EQ(OutputFileOf({"DIM a%(3), n$(1)", "a%(1) = 4", "n$(1) = \"ab\"", "@double(a%(), n$())",
                          "PRINT #1, a%(1); n$(1)", "CLOSE #1", "QUIT 7", "PROCEDURE double(VAR v%(), w$())",
                          "  v%(1) = v%(1) * 2", "  w$(1) = w$(1) + w$(1)", "RETURN"}),
            "8abab\r\n");
}

}  // namespace
