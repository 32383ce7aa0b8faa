// Whole programs run by zelbasic that read and write channels as byte
// streams: INPUT # items, LINE INPUT #, EOF/LOF/LOC, INPUT$ and INP(#), BPUT
// and BGET, BSAVE and BLOAD, STORE and RECALL, with their errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

using zeltest::ReadFile;
using zeltest::SplitCrLf;
using zeltest::TryProbe;
using zeltest::WriteFile;

// Runs the lines with channel 9 open on OUT.TXT, then closes it and ends with
// QUIT 7; procs follow the QUIT. Returns the lines of OUT.TXT.
std::vector<std::string> RunToOut(const std::string& dir, const std::vector<std::string>& lines,
                                  const std::vector<std::string>& procs = {}) {
  zeltest::RunResult r = zeltest::RunListingText(
      dir, "OPEN o,#9,out.txt\r\n" + zeltest::CrLfLines(lines) + "CLOSE #9\r\nQUIT 7\r\n" + zeltest::CrLfLines(procs));
  EXPECT_EQ(r.status, 7) << r.err << r.screen;
  return SplitCrLf(ReadFile(dir + "/OUT.TXT"));
}

// Item splitting on a fixture file: commas, quoted items holding commas,
// blanks kept, CR LF and bare LF line ends, and numbers of each form.
TEST(InputItems, SplittingAndNumbersFromAFixture) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/IN.TXT",
            "a,b\r\n"
            "\"x,y\",z\r\n"
            " sp ,\"\"\n"
            "12abc,&HFF,$10,-2.5e1\r\n"
            "7.6,-7.6,%101\r\n");
  const std::vector<std::string> got = RunToOut(dir, {
      "OPEN i,#1,in.txt",
      "INPUT #1,a$,b$", "PRINT #9,\"[\";a$;\"][\";b$;\"]\"",
      "INPUT #1,a$,b$", "PRINT #9,\"[\";a$;\"][\";b$;\"]\"",
      "INPUT #1,a$,b$", "PRINT #9,\"[\";a$;\"][\";b$;\"]\"",
      "INPUT #1,x,y,z%,w", "PRINT #9,x", "PRINT #9,y", "PRINT #9,z%", "PRINT #9,w",
      "INPUT #1,i%,j%,k&", "PRINT #9,i%", "PRINT #9,j%", "PRINT #9,k&",
      "q% = 7.6", "PRINT #9,q%",
      "CLOSE #1",
  });
  ASSERT_EQ(got.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 7),
            (std::vector<std::string>{"[a][b]", "[x,y][z]", "[ sp ][]", "12", "255", "16", "-25"}));
  // A decimal integer item converts as an assignment does.
  EXPECT_EQ(got[7], got[10]);
  EXPECT_EQ(got[8], "-" + got[7]);
  EXPECT_TRUE(got[7] == "7" || got[7] == "8") << got[7];
  EXPECT_EQ(got[9], "5");
}

// What PRINT # and WRITE # write, INPUT # reads back: quoted strings with
// commas, several fields per line, integers and doubles.
TEST(InputItems, RoundTripThroughPrintAndWrite) {
  const std::string dir = zeltest::MakeTempDir();
  const std::vector<std::string> got = RunToOut(dir, {
      "OPEN o,#1,rt.txt",
      "WRITE #1,\"he,llo\",42,-3.5",
      "PRINT #1,\"plain text\"",
      "PRINT #1,1000000;\",\";0.125",
      "CLOSE #1",
      "OPEN i,#1,rt.txt",
      "INPUT #1,a$,n%,d",
      "PRINT #9,a$", "PRINT #9,n%", "PRINT #9,d",
      "INPUT #1,b$", "PRINT #9,b$",
      "INPUT #1,big%,small", "PRINT #9,big%", "PRINT #9,small",
      "CLOSE #1",
  });
  EXPECT_EQ(ReadFile(dir + "/RT.TXT"), "\"he,llo\",42,-3.5\r\nplain text\r\n1000000,0.125\r\n");
  EXPECT_EQ(got, (std::vector<std::string>{"he,llo", "42", "-3.5", "plain text", "1000000", "0.125"}));
}

// The errors of INPUT #: 47 for an item without a number, 62 past the end of
// the file (also for a last item with no line end).
TEST(InputItems, DataNotNumericAndEndOfFile) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/N.TXT", "abc\r\n");
  WriteFile(dir + "/E.TXT", "1\r\n");
  WriteFile(dir + "/T.TXT", "5");
  const std::vector<std::vector<std::string>> bodies = {
      {"OPEN i,#1,n.txt", "INPUT #1,x"},
      {"OPEN i,#1,e.txt", "INPUT #1,x", "INPUT #1,y"},
      {"OPEN i,#1,t.txt", "INPUT #1,x"}};
  std::vector<std::string> main, procs;
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::string n = "p" + std::to_string(i);
    main.insert(main.end(), {n, "CLOSE #1"});
    auto p = TryProbe(n, bodies[i]);
    procs.insert(procs.end(), p.begin(), p.end());
  }
  const std::vector<std::string> got = RunToOut(dir, main, procs);
  EXPECT_EQ(got, (std::vector<std::string>{"47", "62", "62"}));
}

// LINE INPUT # with CR LF and bare LF ends, a line longer than the buffer
// continued by the next read, an empty line, and 62 at the end.
TEST(LineInput, LineEndsLongLinesAndTheEnd) {
  const std::string dir = zeltest::MakeTempDir();
  const std::string longLine(300, 'x');
  WriteFile(dir + "/L.TXT", "first, with comma\r\nbare\n\r\n" + longLine + "\r\nlast\rcr\n");
  const std::vector<std::string> got = RunToOut(dir, {
      "OPEN i,#1,l.txt",
      "LINE INPUT #1,a$", "PRINT #9,\"[\";a$;\"]\"",
      "LINE INPUT #1,a$", "PRINT #9,\"[\";a$;\"]\"",
      "LINE INPUT #1,a$", "PRINT #9,\"[\";a$;\"]\"",
      "LINE INPUT #1,a$,b$", "PRINT #9,LEN(a$)", "PRINT #9,LEN(b$)",
      "LINE INPUT #1,a$", "PRINT #9,LEN(a$)",
      "e0",
  }, TryProbe("e0", {"LINE INPUT #1,a$"}));
  // "last\rcr": a CR not directly before the LF stays in the text.
  EXPECT_EQ(got, (std::vector<std::string>{"[first, with comma]", "[bare]", "[]", "261", "39", "7", "62"}));
}

// EOF at the end, before a closing Ctrl-Z (which INPUT$ can still read), for
// closed channels and numbers out of range; LOF keeps the position; SEEK
// with a negative position counts from the end.
TEST(Positions, EofLofLocAndSeek) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/D.TXT", "0123456789");
  WriteFile(dir + "/Z.TXT", std::string("ab\x1A", 3));
  const std::vector<std::string> got = RunToOut(dir, {
      "OPEN i,#1,d.txt",
      "n% = 0",
      "WHILE NOT EOF(#1)", "c% = INP(#1)", "n% = n% + 1", "WEND",
      "PRINT #9,n%", "PRINT #9,EOF(#1)",
      "SEEK #1,-1", "PRINT #9,LOC(#1)", "PRINT #9,LOF(#1)", "PRINT #9,LOC(#1)", "PRINT #9,INP(#1)",
      "SEEK #1,3", "PRINT #9,INPUT$(4,#1)", "PRINT #9,LOC(#1)",
      "RELSEEK #1,-2", "PRINT #9,INP(#1)",
      "CLOSE #1",
      "OPEN \"z.txt\" FOR INPUT AS #2",  // long form: no buffer
      "PRINT #9,EOF(#2)", "a$ = INPUT$(2,#2)", "PRINT #9,a$", "PRINT #9,EOF(#2)",
      "PRINT #9,LEN(INPUT$(1,#2))", "PRINT #9,EOF(#2)",
      "CLOSE #2",
      "OPEN i,#3,z.txt",  // short form: buffered
      "a$ = INPUT$(2,#3)", "PRINT #9,EOF(#3)", "PRINT #9,INP(#3)",
      "CLOSE #3",
      "PRINT #9,EOF(#5)", "PRINT #9,EOF(#100)", "PRINT #9,LOF(#5)", "PRINT #9,LOC(#100)",
  });
  EXPECT_EQ(got, (std::vector<std::string>{"10", "-1", "9", "10", "9", "57", "3456", "7", "53", "0", "ab", "-1",
                                           "1", "-1", "-1", "26", "0", "-2", "0", "0"}));
}

// INP&/INP% assemble bytes least significant first; INPUT$ past the end and
// INP at the end raise 62; reads from unopened or wrong channels 24 and 21;
// a count over 32760 raises 13; a printer reads as LF.
TEST(ChannelReads, MultiByteValuesAndErrors) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/B.BIN", std::string("\xFF\xFF\x01\x00\x00\x00\x34\x12\xFE", 9));
  std::vector<std::string> procs;
  const std::vector<std::vector<std::string>> bodies = {
      {"a$ = INPUT$(5,#1)"}, {"x = INP(#1)"}, {"x = INP(#7)"}, {"x = INP&(#100)"}, {"a$ = INPUT$(32761,#1)"}};
  for (size_t i = 0; i < bodies.size(); ++i) {
    auto p = TryProbe("e" + std::to_string(i), bodies[i]);
    procs.insert(procs.end(), p.begin(), p.end());
  }
  const std::vector<std::string> got = RunToOut(dir, {
      "OPEN i,#1,b.bin",
      "PRINT #9,INP&(#1)", "PRINT #9,INP%(#1)", "PRINT #9,INP&(#1)", "PRINT #9,INP|(#1)",
      "SEEK #1,6", "e0", "e1", "e2", "e3", "e4",
      "CLOSE #1",
      // A printer answers every read with a LF at once.
      "OPEN o,#2,LPT1:", "a$ = INPUT$(3,#2)", "PRINT #9,LEN(a$)", "PRINT #9,ASC(a$)", "PRINT #9,INP(#2)",
      "CLOSE #2",
  }, procs);
  EXPECT_EQ(got, (std::vector<std::string>{"-1", "1", "4660", "254", "62", "62", "24", "21", "13", "3", "10", "10"}));
}

// BPUT of an array's memory writes its bytes (count 0 writes nothing), BGET
// reads them back into another array; BSAVE writes a block, BLOAD loads a
// file to an address; a missing file raises 88.
TEST(BlockTransfers, BputBgetBsaveBload) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/FIX.BIN", std::string("\x01\x00\x00\x00\x02\x01\x00\x00", 8));
  const std::vector<std::string> got = RunToOut(dir, {
      "DIM a%(9), b%(9), c%(3), f%(3)",
      "FOR i% = 0 TO 9", "a%(i%) = i% * 1000 - 3", "NEXT i%",
      "OPEN o,#1,b.bin", "BPUT #1,V:a%(0),40", "BPUT #1,V:a%(0),0", "CLOSE #1",
      "OPEN i,#1,b.bin", "BGET #1,V:b%(0),40", "CLOSE #1",
      "s% = 0", "FOR i% = 0 TO 9", "IF b%(i%) = a%(i%)", "s% = s% + 1", "ENDIF", "NEXT i%", "PRINT #9,s%",
      "BSAVE \"m.bin\",V:a%(1),12",
      "BLOAD \"m.bin\",V:c%(0)",
      "PRINT #9,c%(0)", "PRINT #9,c%(2)", "PRINT #9,c%(3)",
      "BLOAD \"fix.bin\",V:f%(1)",
      "PRINT #9,f%(0)", "PRINT #9,f%(1)", "PRINT #9,f%(2)",
      "e0", "e1",
  }, [] {
    auto p = TryProbe("e0", {"BLOAD \"none.bin\",V:c%(0)"});
    auto q = TryProbe("e1", {"OPEN i,#1,fix.bin", "BGET #1,V:c%(0),12"});
    p.insert(p.end(), q.begin(), q.end());
    return p;
  }());
  std::string expect;
  for (int i = 0; i < 10; ++i) {
    const auto v = static_cast<uint32_t>(i * 1000 - 3);
    for (int k = 0; k < 4; ++k) expect += static_cast<char>((v >> (8 * k)) & 0xFF);
  }
  EXPECT_EQ(ReadFile(dir + "/B.BIN"), expect);
  EXPECT_EQ(ReadFile(dir + "/M.BIN"), expect.substr(4, 12));
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got[0], "10");
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.begin() + 4), (std::vector<std::string>{"997", "2997", "0"}));
  EXPECT_EQ(std::vector<std::string>(got.begin() + 4, got.begin() + 7), (std::vector<std::string>{"0", "1", "258"}));
  EXPECT_EQ(got[7], "88");
  EXPECT_NE(got[8], "ok");  // a short BGET raises the stream layer's error
  EXPECT_LT(std::stoi(got[8]), 0);
}

// STORE writes elements with CR LF (all of them, or the count given); RECALL
// reads lines into the elements, stops at the end of the file without an
// error, and leaves the number read; a two-dimensional array raises 77.
TEST(ArrayTransfers, StoreAndRecall) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/R.TXT", "one\r\ntwo, 2\nthree");
  const std::vector<std::string> got = RunToOut(dir, {
      "DIM s$(4), r$(9), q$(1), t$(1,1)",
      "s$(0) = \"alpha\"", "s$(1) = \"be,ta\"", "s$(2) = \"\"", "s$(3) = \"delta\"", "s$(4) = \"eps\"",
      "OPEN o,#1,all.txt", "STORE #1,s$()", "CLOSE #1",
      "OPEN o,#1,two.txt", "STORE #1,s$(),2", "CLOSE #1",
      "OPEN i,#1,r.txt", "RECALL #1,r$(),100,n", "PRINT #9,n",
      "PRINT #9,r$(0)", "PRINT #9,r$(1)", "PRINT #9,r$(2)", "PRINT #9,\"[\";r$(3);\"]\"",
      "e0", "CLOSE #1",
      "OPEN i,#1,all.txt", "RECALL #1,q$(),,9,n%", "PRINT #9,n%", "PRINT #9,q$(1)", "CLOSE #1",
      "OPEN i,#1,all.txt", "RECALL #1,r$(),100,n%", "PRINT #9,n%", "PRINT #9,r$(4)", "CLOSE #1",
      "e1",
  }, [] {
    auto p = TryProbe("e0", {"LINE INPUT #1,a$"});
    auto q = TryProbe("e1", {"OPEN o,#1,x.txt", "STORE #1,t$()"});
    p.insert(p.end(), q.begin(), q.end());
    return p;
  }());
  EXPECT_EQ(ReadFile(dir + "/ALL.TXT"), "alpha\r\nbe,ta\r\n\r\ndelta\r\neps\r\n");
  EXPECT_EQ(ReadFile(dir + "/TWO.TXT"), "alpha\r\nbe,ta\r\n");
  EXPECT_EQ(got, (std::vector<std::string>{"3", "one", "two, 2", "three", "[]", "62", "2", "be,ta", "5", "eps",
                                           "77"}));
}

}  // namespace
