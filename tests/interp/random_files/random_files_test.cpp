// Whole programs run by zelbasic on random-access files: the bytes PUT leaves
// at given record numbers, GET back into FIELD AS and FIELD AT fields,
// LSET/RSET padding, GET past the end, the record length of both OPEN forms,
// long records, slot release by CLOSE, and the error 90 cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

using zeltest::ReadFile;
using zeltest::RunLinesThenQuit;
using zeltest::SplitCrLf;
using zeltest::TryProbe;
using zeltest::WriteFile;

// Two string fields on a 10-byte record: PUT at record numbers 2 and 0 (the
// first record is 0), LSET/RSET padding and cutting, GET by number and in
// sequence, and a GET past the end, which keeps the fields as they were.
TEST(RandomFiles, PutAtNumbersAndGetBack) {
  const std::string dir = zeltest::MakeTempDir();
  zeltest::RunResult r = RunLinesThenQuit(dir, {
      "OPEN \"o\",#9,\"out.txt\"",
      "OPEN \"R\",#1,\"r.dat\",10",
      "FIELD #1,4 AS a$,6 AS b$",
      "PRINT #9,\"[\";a$;\"][\";b$;\"]\"",
      "LSET a$=\"ab\"",
      "RSET b$=\"xyz\"",
      "PUT #1,2",
      "LSET a$=\"1234567\"",
      "RSET b$=\"abcdefgh\"",
      "PUT #1,0",
      "LSET a$=\"\"",
      "PUT #1",  // record 1: right behind record 0
      "CLOSE #1",
      "OPEN \"R\",#1,\"r.dat\",10",
      "FIELD #1,4 AS a$",
      "FIELD #1,6 AS b$",  // fields accumulate over FIELD statements
      "GET #1,2",
      "PRINT #9,\"[\";a$;\"][\";b$;\"]\"",
      "GET #1,0",
      "PRINT #9,\"[\";a$;\"][\";b$;\"]\"",
      "GET #1",
      "PRINT #9,\"[\";a$;\"][\";b$;\"]\"",
      "GET #1",
      "PRINT #9,\"[\";a$;\"][\";b$;\"]\"",
      "GET #1,7",
      "PRINT #9,\"[\";a$;\"][\";b$;\"]\"",
      "CLOSE",
  });
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  EXPECT_EQ(ReadFile(dir + "/R.DAT"), std::string("1234abcdef") + "    abcdef" + "ab     xyz");
  const std::vector<std::string> expected = {
      "[    ][      ]", "[ab  ][   xyz]", "[1234][abcdef]", "[    ][abcdef]", "[ab  ][   xyz]", "[ab  ][   xyz]",
  };
  EXPECT_EQ(SplitCrLf(ReadFile(dir + "/OUT.TXT")), expected);
}

// RECORD positions the file for the next GET or PUT; the long form's LEN=
// and the short form's default of 128 set the record length.
TEST(RandomFiles, RecordStatementAndRecordLengths) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/SEQ.DAT", "AAABBBCCCDDD");
  zeltest::RunResult r = RunLinesThenQuit(dir, {
      "OPEN \"o\",#9,\"out.txt\"",
      "OPEN \"seq.dat\" FOR RANDOM AS #3 LEN=3",
      "FIELD #3,3 AS c$",
      "RECORD #3,2",
      "GET #3",
      "PRINT #9,c$",
      "GET #3",
      "PRINT #9,c$",
      "RECORD #3,1",
      "LSET c$=\"x\"",
      "PUT #3",
      "CLOSE #3",
      "OPEN \"R\",#4,\"big.dat\"",
      "FIELD #4,100 AS d$,28 AS e$",
      "LSET d$=\"d\"",
      "RSET e$=\"e\"",
      "PUT #4,1",
      "CLOSE #4",
  });
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  EXPECT_EQ(SplitCrLf(ReadFile(dir + "/OUT.TXT")), (std::vector<std::string>{"CCC", "DDD"}));
  EXPECT_EQ(ReadFile(dir + "/SEQ.DAT"), "AAAx  CCCDDD");
  const std::string big = ReadFile(dir + "/BIG.DAT");
  ASSERT_EQ(big.size(), 256u);
  EXPECT_EQ(big.substr(128), "d" + std::string(126, ' ') + "e");
}

// FIELD AT maps record bytes onto memory (here the BIOS data area's
// intra-application bytes at 0040:00F0), mixed with a string field.
TEST(RandomFiles, AddressFields) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/IN.DAT", "wxyzKLMN");
  zeltest::RunResult r = RunLinesThenQuit(dir, {
      "OPEN \"o\",#9,\"out.txt\"",
      "POKE $40:$F0,65",
      "POKE $40:$F1,66",
      "POKE $40:$F2,67",
      "OPEN \"R\",#1,\"a.dat\",5",
      "FIELD #1,2 AS s$,3 AT($40:$F0)",
      "LSET s$=\"qr\"",
      "PUT #1",
      "CLOSE #1",
      "OPEN \"R\",#2,\"in.dat\",4",
      "FIELD #2,4 AT($40:$F4)",
      "GET #2,1",
      "PRINT #9,PEEK($40:$F4);PEEK($40:$F7)",
      "CLOSE",
  });
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  EXPECT_EQ(ReadFile(dir + "/A.DAT"), "qrABC");
  EXPECT_EQ(SplitCrLf(ReadFile(dir + "/OUT.TXT")), (std::vector<std::string>{"7578"}));
}

// Records above the single-call sizes: 900 bytes (one read, written field by
// field) and 1100 bytes (both field by field), out of order, read back (each
// record GET is printed whole).
TEST(RandomFiles, LongRecords) {
  const std::string dir = zeltest::MakeTempDir();
  zeltest::RunResult r = RunLinesThenQuit(dir, {
      "OPEN \"o\",#9,\"out.txt\"",
      "OPEN \"R\",#1,\"m.dat\",900",
      "FIELD #1,400 AS a$,500 AS b$",
      "LSET a$=\"first\"",
      "RSET b$=\"one\"",
      "PUT #1,1",
      "LSET a$=\"zero\"",
      "RSET b$=\"nil\"",
      "PUT #1,0",
      "LSET a$=\"\"",
      "GET #1,0",
      "PRINT #9,a$;b$",
      "GET #1",
      "PRINT #9,a$;b$",
      "OPEN \"R\",#2,\"l.dat\",1100",
      "FIELD #2,1000 AS c$,100 AS d$",
      "LSET c$=\"C1\"",
      "LSET d$=\"D1\"",
      "PUT #2,1",
      "LSET c$=\"C0\"",
      "LSET d$=\"D0\"",
      "PUT #2,0",
      "GET #2,1",
      "PRINT #9,c$;d$",
      "GET #2,0",
      "PRINT #9,c$;d$",
      "CLOSE",
  });
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  auto padded = [](const std::string& left, size_t n) { return left + std::string(n - left.size(), ' '); };
  const std::string zero = padded("zero", 400) + std::string(497, ' ') + "nil";
  const std::string first = padded("first", 400) + std::string(497, ' ') + "one";
  const std::string c1 = padded("C1", 1000) + padded("D1", 100);
  const std::string c0 = padded("C0", 1000) + padded("D0", 100);
  EXPECT_EQ(SplitCrLf(ReadFile(dir + "/OUT.TXT")), (std::vector<std::string>{zero, first, c1, c0}));
  EXPECT_EQ(ReadFile(dir + "/M.DAT"), zero + first);
  EXPECT_EQ(ReadFile(dir + "/L.DAT"), c0 + c1);
}

// Every misuse raises 90; the accepted neighbours of each case pass.
TEST(RandomFiles, ErrorsAndLimits) {
  struct Case {
    std::vector<std::string> body;
    const char* outcome;
  };
  std::vector<std::string> twentyOne = {"OPEN \"R\",#1,\"e.dat\",30"};
  for (int i = 0; i < 21; ++i) twentyOne.push_back("FIELD #1,1 AS f" + std::to_string(i) + "$");
  std::vector<std::string> twentyTwo = twentyOne;
  twentyTwo.push_back("FIELD #1,1 AS g$");
  // More opens than there are slots: CLOSE gives each slot back.
  const std::vector<std::string> reused = {"FOR i%=1 TO 40", "OPEN \"R\",#1,\"s.dat\",4", "FIELD #1,4 AS a$",
                                           "PUT #1", "CLOSE #1", "NEXT i%"};
  std::vector<std::string> fourteen;
  for (int c = 20; c < 34; ++c) fourteen.push_back("OPEN \"R\",#" + std::to_string(c) + ",\"s.dat\",4");
  const Case cases[] = {
      {{"OPEN \"o\",#1,\"e.dat\"", "FIELD #1,4 AS a$"}, "90"},             // not a random channel
      {{"FIELD #1,4 AS a$"}, "90"},                                          // closed
      {{"GET #100"}, "90"},                                                  // beyond the table
      {{"OPEN \"R\",#1,\"e.dat\",10", "FIELD #1,0 AS a$"}, "90"},            // width 0
      {{"OPEN \"R\",#1,\"e.dat\",10", "FIELD #1,-1 AS a$"}, "90"},           // negative width
      {{"OPEN \"R\",#1,\"e.dat\",10", "FIELD #1,6 AS a$,5 AS b$"}, "90"},    // sum 11 > 10
      {{"OPEN \"R\",#1,\"e.dat\",10", "FIELD #1,6 AS a$,4 AS b$"}, "ok"},    // sum 10
      {{"OPEN \"R\",#1,\"e.dat\",10", "FIELD #1,4 AS a$", "GET #1"}, "90"},  // sum 4 <> 10
      {{"OPEN \"R\",#1,\"e.dat\",10", "FIELD #1,4 AS a$", "PUT #1"}, "90"},
      {{"OPEN \"R\",#1,\"e.dat\",4", "FIELD #1,4 AS a$", "a$=\"abc\"", "PUT #1"}, "90"},  // length changed
      {{"OPEN \"R\",#1,\"e.dat\",4", "FIELD #1,4 AS a$", "a$=\"abcd\"", "PUT #1"}, "ok"}, // same length
      {{"OPEN \"R\",#1,\"e.dat\",4", "FIELD #1,4 AS a$", "LSET a$=\"abc\"", "PUT #1"}, "ok"},
      {{"OPEN \"R\",#1,\"e.dat\",4", "FIELD #1,4 AS a$", "a$=\"\"", "GET #1,0"}, "90"},
      {{"OPEN \"R\",#1,\"e.dat\",4", "FIELD #1,4 AS a$", "RECORD #1,-1"}, "90"},
      {twentyOne, "ok"},
      {twentyTwo, "90"},
      {reused, "ok"},
      {fourteen, "ok"},  // 15 streams with channel 9
  };
  const std::string dir = zeltest::MakeTempDir();
  std::vector<std::string> prog = {"OPEN \"o\",#9,\"out.txt\""};
  std::vector<std::string> procs;
  int i = 0;
  for (const Case& c : cases) {
    const std::string n = "p" + std::to_string(i++);
    prog.push_back(n);
    for (int ch = 1; ch < 40; ++ch) {
      if (ch != 9) prog.push_back("CLOSE #" + std::to_string(ch));
    }
    const std::vector<std::string> p = TryProbe(n, c.body);
    procs.insert(procs.end(), p.begin(), p.end());
  }
  prog.insert(prog.end(), {"CLOSE #9", "QUIT 7"});
  prog.insert(prog.end(), procs.begin(), procs.end());
  zeltest::RunResult r = RunLinesThenQuit(dir, prog);
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  const std::vector<std::string> got = SplitCrLf(ReadFile(dir + "/OUT.TXT"));
  ASSERT_EQ(got.size(), std::size(cases)) << ReadFile(dir + "/OUT.TXT");
  for (size_t k = 0; k < got.size(); ++k) {
    std::string body;
    for (const std::string& l : cases[k].body) body += l + "; ";
    EXPECT_EQ(got[k], cases[k].outcome) << body;
  }
}

// The fields name their variables' descriptors: heap compaction (forced by
// many growing strings) moves the characters, and PUT and GET still find them.
TEST(RandomFiles, FieldsSurviveHeapCompaction) {
  const std::string dir = zeltest::MakeTempDir();
  zeltest::RunResult r = RunLinesThenQuit(dir, {
      "OPEN \"o\",#9,\"out.txt\"",
      "OPEN \"R\",#1,\"c.dat\",8",
      "FIELD #1,3 AS a$,5 AS b$",
      "LSET a$=\"abc\"",
      "RSET b$=\"de\"",
      "FOR i%=1 TO 200",
      "t$=t$+\"0123456789\"",
      "u$=t$+t$",
      "NEXT i%",
      "PUT #1,0",
      "FOR i%=1 TO 200",
      "t$=t$+\"0123456789\"",
      "u$=t$+t$",
      "NEXT i%",
      "GET #1,0",
      "PRINT #9,a$;b$",
      "CLOSE",
  });
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  EXPECT_EQ(ReadFile(dir + "/C.DAT"), "abc   de");
  EXPECT_EQ(SplitCrLf(ReadFile(dir + "/OUT.TXT")), (std::vector<std::string>{"abc   de"}));
}

// LSET and RSET on plain strings: the target keeps its length.
TEST(RandomFiles, LsetRsetKeepTheLength) {
  const std::string dir = zeltest::MakeTempDir();
  zeltest::RunResult r = RunLinesThenQuit(dir, {
      "OPEN \"o\",#9,\"out.txt\"",
      "a$=\"   \"",
      "LSET a$=\"abcdef\"",
      "PRINT #9,\"[\";a$;\"]\"",
      "b$=\"   \"",
      "RSET b$=\"x\"",
      "PRINT #9,\"[\";b$;\"]\"",
      "RSET b$=\"uvwxyz\"",
      "PRINT #9,\"[\";b$;\"]\"",
      "LSET b$=b$+\"!\"",
      "PRINT #9,\"[\";b$;\"]\"",
      "c$=\"\"",
      "LSET c$=\"q\"",
      "PRINT #9,\"[\";c$;\"]\"",
      "CLOSE",
  });
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  EXPECT_EQ(SplitCrLf(ReadFile(dir + "/OUT.TXT")),
            (std::vector<std::string>{"[abc]", "[  x]", "[uvw]", "[uvw]", "[]"}));
}

}  // namespace
