// Whole programs run by zelbasic on TYPE records: the layout a TYPE block
// makes, element reads and writes by kind, record copies and records at
// addresses, sizes and data addresses, records moved through random files
// with FIELD AT, and the errors 31 to 34.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

// Runs the lines (after channel 9 is opened on OUT.TXT) followed by QUIT 7 and
// the procedures; gives the lines of OUT.TXT.
std::vector<std::string> RunLines(const std::string& dir, const std::vector<std::string>& lines,
                                  const std::vector<std::string>& procedures = {}) {
  return zeltest::OutputLinesIn(dir, lines, procedures);
}

// The TYPE of the tests: a 32-bit, a 16-bit signed and a 10-byte string
// element, 16 bytes in all.
const std::vector<std::string> kRecType = {"TYPE rec:", "- INT a", "- SHORT s", "- STRING*10 n$", "ENDTYPE"};

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The layout: size 16, offsets 0, 4 and 6 seen through the bytes at the data
// address; a new record is all zero bytes; the string element is cut at its
// size and ends at a zero byte when shorter.
TEST(Records, LayoutOffsetsAndFixedStrings) {
  const std::string dir = zeltest::MakeTempDir();
  const auto got = RunLines(dir, With(kRecType, {
      "rec: r.",
      "PRINT #9,LEN(rec:);\",\";LEN(r.)",
      "PRINT #9,r.a;\",\";r.s;\",[\";r.n$;\"]\"",
      "r.a = &H1020304",
      "r.s = -2",
      "r.n$ = \"0123456789AB\"",
      "PRINT #9,\"[\";r.n$;\"]\"",
      "r.n$ = \"xy\"",
      "PRINT #9,\"[\";r.n$;\"]\"",
      "b$ = \"\"",
      "FOR i% = 0 TO 15",
      "b$ = b$ + HEX$(PEEK(V:r. + i%)) + \" \"",
      "NEXT i%",
      "PRINT #9,b$",
      "PRINT #9,r.a;\",\";r.s",
  }));
  const std::vector<std::string> expected = {
      "16,16", "0,0,[]", "[0123456789]", "[xy]", "4 3 2 1 FE FF 78 79 0 33 34 35 36 37 38 39 ", "16909060,-2",
  };
  EXPECT_EQ(got, expected);
}

// Each integer kind reads back sign- or zero-extended from its low bytes;
// doubles keep their value, singles are narrowed and widened.
TEST(Records, ElementKinds) {
  const std::string dir = zeltest::MakeTempDir();
  const auto got = RunLines(dir, {
      "TYPE kinds:",
      "- LONG l",
      "- SHORT s, s2",
      "- USHORT u",
      "- BYTE b",
      "- UBYTE ub",
      "- DOUBLE d#",
      "- SINGLE f#",
      "ENDTYPE",
      "DIM kinds: k.",
      "PRINT #9,LEN(k.)",
      "k.s = 65535",
      "k.s2 = 32768",
      "k.u = 65535",
      "k.b = 200",
      "k.ub = 300",
      "k.l = -5",
      "k.d# = 1.25",
      "k.f# = 0.5",
      "PRINT #9,k.s;\",\";k.s2;\",\";k.u;\",\";k.b;\",\";k.ub;\",\";k.l",
      "PRINT #9,k.d#;\",\";k.f#",
      "k.u += 2",
      "k.l++",
      "k.d# *= 4",
      "PRINT #9,k.u;\",\";k.l;\",\";k.d#",
      "PRINT #9,DPEEK(V:k. + 8);\",\";PEEK(V:k. + 10)",
  });
  const std::vector<std::string> expected = {"24", "-1,-32768,65535,-56,44,-5", "1.25,0.5", "1,-4,5", "1,200"};
  EXPECT_EQ(got, expected);
}

// Whole-record copies: between variables of different TYPEs of the same
// size (the bytes move), into and out of records at addresses; elements of
// a record at an address.
TEST(Records, CopiesAndRecordsAtAddresses) {
  const std::string dir = zeltest::MakeTempDir();
  const auto got = RunLines(dir, With(kRecType, {
      "TYPE other:",
      "- STRING*16 z$",
      "ENDTYPE",
      "rec: r.",
      "rec: q.",
      "other: o.",
      "r.a = &H44434241",
      "r.s = &H4645",
      "r.n$ = \"gh\"",
      "o. = r.",
      "PRINT #9,o.z$",
      "q. = rec:{V:o.}",
      "PRINT #9,q.a;\",\";q.n$",
      "q.n$ = \"new\"",
      "rec:{V:r.} = q.",
      "PRINT #9,r.n$",
      "p% = V:r.",
      "{V:r.}.a = 7",
      "{V:r.}.n$ = \"at\"",
      "PRINT #9,{V:r.}.a;\",\";r.a;\",\";{V:r.}.s;\",\";{V:r.}.n$;\",\";r.n$",
      "PRINT #9,LEN(o.z$)",
  }));
  const std::vector<std::string> expected = {"ABCDEFgh", "1145258561,gh", "new", "7,7,17989,at,at", "8"};
  EXPECT_EQ(got, expected);
}

// A record moves through a random file as one address field of its size:
// the bytes in the file are the record's, and GET fills another record.
TEST(Records, RandomFileRecordsThroughFieldAt) {
  const std::string dir = zeltest::MakeTempDir();
  const auto got = RunLines(dir, With(kRecType, {
      "rec: r.",
      "rec: back.",
      "OPEN \"R\",#1,\"recs.dat\",LEN(rec:)",
      "FIELD #1,LEN(r.) AT(V:r.)",
      "r.a = 1",
      "r.s = -1",
      "r.n$ = \"first\"",
      "PUT #1,0",
      "r.a = 2",
      "r.n$ = \"second\"",
      "PUT #1,1",
      "CLOSE #1",
      "OPEN \"R\",#1,\"recs.dat\",16",
      "FIELD #1,16 AT(V:back.)",
      "GET #1,1",
      "PRINT #9,back.a;\",\";back.s;\",\";back.n$",
      "GET #1,0",
      "PRINT #9,back.a;\",\";back.s;\",\";back.n$",
      "CLOSE #1",
  }));
  const std::vector<std::string> expected = {"2,-1,second", "1,-1,first"};
  EXPECT_EQ(got, expected);
  const std::string first = std::string("\1\0\0\0\xFF\xFF", 6) + std::string("first\0\0\0\0\0", 10);
  const std::string second = std::string("\2\0\0\0\xFF\xFF", 6) + std::string("second\0\0\0\0", 10);
  EXPECT_EQ(zeltest::ReadFile(dir + "/RECS.DAT"), first + second);
}

// A procedure that runs body inside TRY and writes "ok" or ERR to channel 9.
std::vector<std::string> Probe(const std::string& name, const std::vector<std::string>& body) {
  std::vector<std::string> p = {"PROCEDURE " + name, "TRY"};
  p.insert(p.end(), body.begin(), body.end());
  p.insert(p.end(), {"PRINT #9,\"ok\"", "CATCH", "PRINT #9,ERR", "RETURN"});
  return p;
}

TEST(Records, Errors) {
  struct Case {
    std::vector<std::string> body;
    const char* outcome;
  };
  // 65 fixed strings of 999 bytes fill 64935 bytes; one more would take the
  // record past 64 KB, which no segment holds.
  std::vector<std::string> huge = {"TYPE huge:"};
  for (int line = 0; line < 7; ++line) {
    std::string l = "- STRING*999 ";
    for (int k = 0; k < 10 && line * 10 + k < 66; ++k) {
      l += (k == 0 ? "" : ", *999 ") + std::string("h") + std::to_string(line * 10 + k) + "$";
    }
    huge.push_back(l);
  }
  const Case cases[] = {
      {{"TYPE once:", "- INT once1", "ENDTYPE"}, "ok"},
      {{"TYPE once:", "- INT once1", "ENDTYPE"}, "31"},  // the same TYPE run again
      {{"late: l."}, "32"},                               // TYPE late: has not run yet
      {{"TYPE late:", "- BYTE lb", "ENDTYPE", "late: l.", "l.lb = 1"}, "ok"},
      {{"TYPE dup:", "- INT a", "ENDTYPE"}, "34"},        // a belongs to rec: already
      {{"n = l.a"}, "33"},                                // another TYPE's element
      {{"l.a = 1"}, "33"},
      {{"l.n$ = \"x\""}, "33"},
      {{"x$ = l.n$"}, "33"},
      {{"r. = l."}, "33"},                                // sizes 16 and 1
      {{"rec: r2.", "r2. = rec:{V:r.}", "r. = r2."}, "ok"},
      {{"n = {V:r.}.never"}, "33"},                       // undeclared elements
      {{"{V:r.}.never$ = \"x\""}, "33"},
      {{"n = {V:l.}.a"}, "ok"},                           // at an address: no type test
      {{"ERASE r.", "n = r.a"}, "33"},                    // the record is gone
      {{"r.n$ = \"x\""}, "33"},
      {{"PRINT #9,LEN(r.);V:r.;"}, "00ok"},
      {{"rec: r.", "r.a = 3", "PRINT #9,r.a;"}, "3ok"},
      {huge, "-8"},
      {{"PRINT #9,LEN(huge:);"}, "64935ok"},
  };
  const std::string dir = zeltest::MakeTempDir();
  std::vector<std::string> prog = With(kRecType, {"rec: r."});
  std::vector<std::string> procs;
  int i = 0;
  for (const Case& c : cases) {
    const std::string n = "p" + std::to_string(i++);
    prog.push_back(n);
    const std::vector<std::string> p = Probe(n, c.body);
    procs.insert(procs.end(), p.begin(), p.end());
  }
  const std::vector<std::string> got = RunLines(dir, prog, procs);
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t k = 0; k < got.size(); ++k) {
    std::string body;
    for (const std::string& l : cases[k].body) body += l + "; ";
    EXPECT_EQ(got[k], cases[k].outcome) << body;
  }
}

// An element line that runs before any TYPE has no record to join (32), and
// a record variable made again and again gives its previous block back each
// time, so memory does not run out.
TEST(Records, ElementWithoutTypeAndRecreatedRecords) {
  const std::string dir = zeltest::MakeTempDir();
  const auto got = RunLines(dir, {
      "early",
      "TYPE big:",
      "- STRING*999 a$, *999 b$",
      "ENDTYPE",
      "FOR i& = 1 TO 2000",
      "big: g.",
      "NEXT i&",
      "g.b$ = \"end\"",
      "PRINT #9,LEN(g.);\",\";g.b$",
  }, Probe("early", {"- INT early"}));
  const std::vector<std::string> expected = {"32", "1998,end"};
  EXPECT_EQ(got, expected);
}

}  // namespace
