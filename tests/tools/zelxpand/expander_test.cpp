// The expander program on a test machine: banner and usage, output naming and
// the refusals, header checks, wildcard runs, time stamps and attributes, the
// status and progress lines, and I/O failures with their messages.
#include <gtest/gtest.h>

#include "tests/tools/zelxpand/fake_pc.h"
#include "tests/tools/zelxpand/packer.h"
#include "tools/zelxpand/expander.h"

namespace {

using zxtest::Bytes;
using zxtest::FakePc;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A whole packed file: the header, then the packed data. The default time and date read as
// 13:33:02 on 17 February 1994 in DOS format, and attribute 0x20 is the archive bit.
Bytes Packed(const std::string& stored, const Bytes& data, uint16_t time = 0x6C21, uint16_t date = 0x1C51,
             uint16_t attributes = 0x20) {
  return zxtest::PackFile({stored, time, date, attributes}, zxtest::PackStream(data));
}

// Error texts are listed without their frame, so a message starting with "012: " becomes "Runtime
// error 012: ..." with a closing period.
std::string Fatal(const std::string& message) { return "Runtime error " + message + "."; }

// Both a refused output name and a failing create call end in this message, so the naming and the
// I/O tests share it.
const std::string kCreate = "012: Kann expandierte Datei nicht erstellen";

TEST(ZelxpandProgram, NoArgumentShowsUsageAndExits1) {
  FakePc pc;
  EXPECT_EQ(pc.Run(""), 1);
  // Rows 0 to 13 are fourteen lines. The last is blank and is the one the cursor rests on. The
  // bytes 81h and 94h are u and o with umlaut in the DOS code page.
  EXPECT_EQ(pc.Rows(0, 13),
            "ZEL-Expansion-Utility v1.0 (Feb 17 1994)\n"
            "Stellt gepackte .LZK-Dateien wieder her.\n"
            "\n"
            "Aufruf: ZELXPAND infile [outfile]\n"
            "\n"
            "    infile   : die zu expandierende Datei (oder Platzhalter [?,*])\n"
            "    [outfile]: wenn f\x81r diesen Parameter ein Dateiname angegeben wird, wird\n"
            "               die expandierte Datei unter diesem Namen gespeichert. Wird\n"
            "               \"outfile\" nicht angegeben, wird der in der .LZK-Datei gespei-\n"
            "               cherte Orginal-Dateiname benutzt.\n"
            "\n"
            "    WICHTIG  : Wenn f\x81r \"infile\" Platzhalter angegeben werden,\n"
            "               ist es NICHT m\x94glich, \"outfile\" zu definieren!\n"
            "\n");
  EXPECT_EQ(pc.Attr(0, 0), 0x0F);  // banner in high intensity
  EXPECT_EQ(pc.Attr(3, 0), 0x0F);  // so is the call line
  EXPECT_EQ(pc.Attr(5, 4), 0x07);  // the rest in low intensity
  EXPECT_EQ(pc.cursorRow, 13);
}

TEST(ZelxpandProgram, ExpandsOneFileWithStoredNameTimeDateAndAttributes) {
  FakePc pc;
  Bytes data = zxtest::TextLike(25000, 5);
  // The time's seconds field is 31, which means 62 seconds and is no real clock time, so it
  // matches only if the header word is passed on unconverted. Attribute 0x21 is read-only plus
  // archive. The test machine ignores the attributes given to the create call, so they must arrive
  // through function 43h.
  Bytes packed = Packed("HELLO.TXT", data, 0x7BBF, 0x1D8F, 0x21);
  pc.AddFile("A.LZK", packed);
  EXPECT_EQ(pc.Run("A.LZK"), 0);
  const zxtest::FakeFile* out = pc.File("HELLO.TXT");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->data == data);
  EXPECT_EQ(out->time, 0x7BBF);
  EXPECT_EQ(out->date, 0x1D8F);
  EXPECT_EQ(out->attributes, 0x21);
  // Unpacking must leave the packed file as it was.
  EXPECT_TRUE(pc.File("A.LZK")->data == packed);
  // Status on row 3, progress on row 5, and the cursor on the blank row 6. Progress is redrawn in
  // place, so only its final 100% state is left.
  EXPECT_EQ(pc.Rows(3, 6),
            "Expandiere Datei [A.LZK] nach [HELLO.TXT]\n"
            "\n"
            "Entpacke 25000 (100%) von 25000 bytes\n"
            "\n");
  EXPECT_EQ(pc.Attr(3, 0), 0x07);
  EXPECT_EQ(pc.cursorRow, 6);
  EXPECT_EQ(pc.cursorCol, 0);
}

TEST(ZelxpandProgram, OutputNaming) {
  struct Case {
    std::string tail;
    std::string input;   // where the packed file lies
    std::string stored;  // the name in its header
    std::string output;  // the file expected, empty for error 012
  };
  // The output lands in the packed file's directory, also when a second parameter names it. That
  // parameter is ignored when it repeats the first exactly or when a third follows. Spelled
  // differently but meaning the same file, as in "A.LZK a.lzk", it is refused instead.
  const Case cases[] = {
      {"A.LZK", "A.LZK", "HELLO.TXT", "HELLO.TXT"},
      {"A.LZK NEU.TXT", "A.LZK", "HELLO.TXT", "NEU.TXT"},
      {"A.LZK A.LZK", "A.LZK", "HELLO.TXT", "HELLO.TXT"},
      {"A.LZK X.TXT Y.TXT", "A.LZK", "HELLO.TXT", "HELLO.TXT"},
      {"  A.LZK\tNEU.TXT ", "A.LZK", "HELLO.TXT", "NEU.TXT"},
      {"DIST\\A.LZK", "DIST\\A.LZK", "HELLO.TXT", "DIST\\HELLO.TXT"},
      {"C:\\DIST\\A.LZK", "DIST\\A.LZK", "HELLO.TXT", "DIST\\HELLO.TXT"},
      {"dist\\a.lzk neu.txt", "DIST\\A.LZK", "HELLO.TXT", "DIST\\NEU.TXT"},
      {"C:A.LZK NEU.TXT", "A.LZK", "HELLO.TXT", "NEU.TXT"},
      // A stored name keeps only its last component.
      {"DIST\\A.LZK", "DIST\\A.LZK", "..\\EVIL.TXT", "DIST\\EVIL.TXT"},
      {"A.LZK", "A.LZK", "C:\\X\\Y.TXT", "Y.TXT"},
      {"A.LZK", "A.LZK", "D:Y.TXT", "Y.TXT"},
      {"A.LZK", "A.LZK", "SUB/Z.TXT", "Z.TXT"},
      // Refused: nothing usable, a device, control bytes.
      {"A.LZK", "A.LZK", "", ""},
      {"A.LZK", "A.LZK", ".", ""},
      {"A.LZK", "A.LZK", "X\\..", ""},
      {"A.LZK", "A.LZK", "CON", ""},
      {"A.LZK", "A.LZK", "nul.txt", ""},
      {"A.LZK", "A.LZK", "LPT1", ""},
      {"A.LZK", "A.LZK", "X\tY.TXT", ""},
      // Refused: the output would be the packed file itself.
      {"A.LZK a.lzk", "A.LZK", "HELLO.TXT", ""},
      {"A.LZK .\\A.LZK", "A.LZK", "HELLO.TXT", ""},
      {"A.LZK", "A.LZK", "A.LZK", ""},
      {"DIST\\A.LZK", "DIST\\A.LZK", "a.lzk", ""},
  };
  Bytes data = Text("some text to expand\r\n");
  for (const Case& c : cases) {
    // Each case gets its own machine, so the file counts below start from the one packed file.
    FakePc pc;
    pc.AddDirectory("DIST");
    Bytes packed = Packed(c.stored, data);
    pc.AddFile(c.input, packed);
    int code = pc.Run(c.tail);
    // Checked before the branch, because the packed file must survive a refusal as well as a
    // success.
    EXPECT_TRUE(pc.File(c.input)->data == packed) << c.tail << " / " << c.stored;
    if (c.output.empty()) {
      EXPECT_EQ(code, 1) << c.tail << " / " << c.stored;
      // A refusal comes before the status line, so its message takes row 3.
      EXPECT_EQ(pc.Row(3), Fatal(kCreate)) << c.tail << " / " << c.stored;
      // Only the packed file may be there: a refused name must not leave an empty output in either
      // directory.
      EXPECT_EQ(pc.Names().size() + pc.Names("DIST").size(), 1u) << c.tail << " / " << c.stored;
    } else {
      EXPECT_EQ(code, 0) << c.tail << " / " << c.stored;
      const zxtest::FakeFile* out = pc.File(c.output);
      ASSERT_NE(out, nullptr) << c.tail << " / " << c.stored;
      EXPECT_TRUE(out->data == data) << c.tail;
      // Two files in all, the packed one and its output, so a stray file under another name or in
      // the other directory fails the case.
      EXPECT_EQ(pc.Names().size() + pc.Names("DIST").size(), 2u) << c.tail << " / " << c.stored;
    }
  }
}

TEST(ZelxpandProgram, StatusLineShowsUpperNames) {
  FakePc pc;
  // The literal is split after \x81 because B and E are hex digits and would be read as part of
  // the escape.
  pc.AddFile("\x81" "BER.LZK", Packed("caf\x82" "-\x81" ".txt", Text("x")));
  // The test machine folds only a to z and keeps the file under byte 81h. The program must
  // therefore open the name with 81h unchanged and use 9Ah for display only.
  EXPECT_EQ(pc.Run("\x81" "ber.lzk"), 0);
  // 81h shows as 9Ah; other accented letters stay.
  EXPECT_EQ(pc.Row(3), "Expandiere Datei [\x9a" "BER.LZK] nach [CAF\x82" "-\x9a" ".TXT]");
}

TEST(ZelxpandProgram, HeaderCutShortGivesItsMessage) {
  Bytes full = Packed("AB.TXT", {});  // 19 header bytes, then the stream
  // The bounds add up the fields: 6 ID bytes, 1 length byte, 6 name bytes, 4 for time and date, 2
  // for attributes, 19 in all. A cut at 6 loses the length byte and gives 008, while a cut at 12
  // loses the last letter of the name and gives 009.
  auto message = [](size_t cut) -> std::string {
    if (cut < 6) return "006: Can't read ID-string";
    if (cut < 7) return "008: Can't read file name";
    if (cut < 13) return "009: Can't read file name";
    if (cut < 17) return "010: Can't read file date";
    return "011: Can't read file attributes";
  };
  for (size_t cut = 0; cut < 19; ++cut) {
    FakePc pc;
    // With cut 0 the file exists but is empty, so opening it works and the message is 006, not
    // 005.
    pc.AddFile("A.LZK", Bytes(full.begin(), full.begin() + long(cut)));
    EXPECT_EQ(pc.Run("A.LZK"), 1) << cut;
    EXPECT_EQ(pc.Row(3), Fatal(message(cut))) << cut;
    EXPECT_EQ(pc.Attr(3, 0), 0x0F) << cut;
  }
  struct Case {
    Bytes file;
    bool present;
    std::string message;
  };
  Bytes wrongMagic = full;
  // Index 5 is the last ID byte, so a comparison that stops early would let this file through.
  wrongMagic[5] = 'X';
  const Case cases[] = {{{}, false, "005: Kann komprimierte Datei nicht finden"},
                        {wrongMagic, true, "007: No .LZK-file"}};
  for (const Case& c : cases) {
    FakePc pc;
    if (c.present) pc.AddFile("A.LZK", c.file);
    EXPECT_EQ(pc.Run("A.LZK"), 1);
    EXPECT_EQ(pc.Row(3), Fatal(c.message));
  }
}

TEST(ZelxpandProgram, LongestStoredNameIsReadWhole) {
  // The name has a one-byte length, so 255 is its limit: 1 + 82 * 3 + 8 = 255. Only the last
  // component, LONG.TXT, becomes the output name.
  std::string stored = "X";
  for (int i = 0; i < 82; ++i) stored += "..\\";
  stored += "LONG.TXT";
  ASSERT_EQ(stored.size(), 255u);
  Bytes data = zxtest::TextLike(3000, 8);
  FakePc pc;
  pc.AddFile("A.LZK", Packed(stored, data, 0x1234, 0x5678, 0x20));
  EXPECT_EQ(pc.Run("A.LZK"), 0) << pc.Rows(3, 6);
  ASSERT_NE(pc.File("LONG.TXT"), nullptr);
  EXPECT_TRUE(pc.File("LONG.TXT")->data == data);
  // The date follows the name in the header, so a right value shows that all 255 bytes were
  // consumed and the later fields were read from their proper place.
  EXPECT_EQ(pc.File("LONG.TXT")->date, 0x5678);
}

TEST(ZelxpandProgram, EmptyAndBlockMultipleSizes) {
  struct Case {
    size_t size;
    std::string lastLine;
  };
  // An empty file is still created but has no progress line, since the decoder makes no write call
  // for it. At 20480 the last block is exactly full, and no further empty block may disturb the
  // line.
  const Case cases[] = {{0, ""},
                        {1, "Entpacke 1 (100%) von 1 bytes"},
                        {20480, "Entpacke 20480 (100%) von 20480 bytes"},
                        {20481, "Entpacke 20481 (100%) von 20481 bytes"}};
  for (const Case& c : cases) {
    FakePc pc;
    Bytes data = zxtest::TextLike(c.size, 3);
    // The date 0x0021 is 1 January 1980, the earliest DOS can store, and attribute 0x22 is hidden
    // plus archive.
    pc.AddFile("A.LZK", Packed("OUT.DAT", data, 0x0001, 0x0021, 0x22));
    EXPECT_EQ(pc.Run("A.LZK"), 0) << c.size;
    const zxtest::FakeFile* out = pc.File("OUT.DAT");
    ASSERT_NE(out, nullptr) << c.size;
    EXPECT_TRUE(out->data == data) << c.size;
    EXPECT_EQ(out->time, 0x0001);
    EXPECT_EQ(out->date, 0x0021);
    EXPECT_EQ(out->attributes, 0x22);
    EXPECT_EQ(pc.Row(5), c.lastLine) << c.size;
  }
}

TEST(ZelxpandProgram, ProgressLineArithmetic) {
  struct Case {
    uint32_t produced, size;
    std::string line;
  };
  // Percentages are rounded down: 10240 * 100 / 30720 = 33.3 gives 33. In the third case
  // 4000000000 * 100 does not fit in 32 bits, so the product needs a wider type. The last case
  // goes over 100% because a match is copied whole past the stated size. The closing carriage
  // return lets the next line overwrite this one.
  const Case cases[] = {{10240, 20480, "Entpacke 10240 (50%) von 20480 bytes\r"},
                        {10240, 30720, "Entpacke 10240 (33%) von 30720 bytes\r"},
                        {4000000000u, 4294967295u, "Entpacke 4000000000 (93%) von 4294967295 bytes\r"},
                        {60, 2, "Entpacke 60 (3000%) von 2 bytes\r"}};
  for (const Case& c : cases) EXPECT_EQ(zelxpand::ProgressLine(c.produced, c.size), c.line);
}

TEST(ZelxpandProgram, WildcardExpandsEveryPackedMatchInThePatternsDirectory) {
  FakePc pc;
  Bytes one = zxtest::TextLike(30000, 1), two = zxtest::RandomBytes(5000, 2), three = Text("three");
  Bytes a = Packed("ONE.TXT", one, 0x1111, 0x2222, 0x20);
  a.insert(a.end(), {1, 2, 3, 4, 5, 6, 7});  // data after the stream
  pc.AddFile("DIST\\A.LZK", a);
  // A match without the ID is passed over without a message and does not change the exit code.
  pc.AddFile("DIST\\README.LZK", Text("not packed at all"));
  // The last argument makes the packed file itself hidden and read-only. The test machine reports
  // hidden files only if the search asks for them, so this covers the attribute mask of the
  // search.
  pc.AddFile("DIST\\B.LZK", Packed("TWO.BIN", two, 0x3333, 0x4444, 0x23), 0x23);
  pc.AddFile("DIST\\C.LZK", Packed("THREE.TXT", three, 0x5555, 0x6666, 0x01));
  pc.AddFile("DIST\\NOTES.TXT", Text("other"));
  // The search returns bare names. If the program opened them without the pattern's directory, it
  // would get this file instead of DIST\A.LZK.
  pc.AddFile("A.LZK", Text("a file of the same name elsewhere"));
  EXPECT_EQ(pc.Run("dist\\*.lzk"), 0);
  struct Want {
    std::string path;
    const Bytes* data;
    uint16_t time, date, attributes;
  };
  const Want wants[] = {{"DIST\\ONE.TXT", &one, 0x1111, 0x2222, 0x20},
                        {"DIST\\TWO.BIN", &two, 0x3333, 0x4444, 0x23},
                        {"DIST\\THREE.TXT", &three, 0x5555, 0x6666, 0x01}};
  for (const Want& w : wants) {
    const zxtest::FakeFile* f = pc.File(w.path);
    ASSERT_NE(f, nullptr) << w.path;
    EXPECT_TRUE(f->data == *w.data) << w.path;
    EXPECT_EQ(f->time, w.time) << w.path;
    EXPECT_EQ(f->date, w.date) << w.path;
    EXPECT_EQ(f->attributes, w.attributes) << w.path;
  }
  // The root holds nothing new, so all the outputs went to the directory of the pattern.
  EXPECT_EQ(pc.Names(), std::vector<std::string>{"A.LZK"});
  // Each file's three lines overwrite the previous file's; the cursor ends below.
  EXPECT_EQ(pc.Rows(3, 6),
            "Expandiere Datei [DIST\\C.LZK] nach [THREE.TXT]\n"
            "\n"
            "Entpacke 5 (100%) von 5 bytes\n"
            "\n");
  EXPECT_EQ(pc.cursorRow, 6);
  EXPECT_EQ(pc.cursorCol, 0);
}

// Two outcomes are kept apart: matches that are not packed files end quietly with exit code 0,
// while a pattern that matches nothing is error 018 with exit code 1.
TEST(ZelxpandProgram, WildcardWithoutPackedMatches) {
  FakePc pc;
  pc.AddFile("X.LZK", Text("plain"));
  EXPECT_EQ(pc.Run("*.LZK"), 0);
  EXPECT_EQ(pc.Names(), std::vector<std::string>{"X.LZK"});
  EXPECT_EQ(pc.Row(3), "");
  // The cursor still moves below the status area, although nothing was written there.
  EXPECT_EQ(pc.cursorRow, 6);

  FakePc none;
  none.AddFile("X.TXT", Text("plain"));
  EXPECT_EQ(none.Run("*.LZK A.TXT"), 1);
  EXPECT_EQ(none.Row(3), Fatal("018: keine zutreffenden Dateien gefunden"));
}

TEST(ZelxpandProgram, IoFailures) {
  struct Case {
    const char* what;
    zxtest::Fault fault;
    int code;
    std::string message;  // the error line, empty when the run succeeds
  };
  // The number after the path is how many calls succeed before the fault, so 1 on a write hits the
  // second block. The short write reports success with half the bytes, which only a check of the
  // returned count can notice. Failing to set the time or the attributes is not fatal: the data is
  // complete, and the run exits with 0.
  const Case cases[] = {
      // The header takes five reads; the sixth is the first block.
      {"block read", {0x3F, "A.LZK", 5}, 1, "003: Fehler beim Lesen der komprimierten Datei"},
      {"second block write", {0x40, "OUT.DAT", 1}, 1, "004: Fehler beim Schreiben der expandierten Datei"},
      {"short write", {0x40, "OUT.DAT", 0, 5, true}, 1, "004: Fehler beim Schreiben der expandierten Datei"},
      {"create", {0x3C, "OUT.DAT", 0}, 1, kCreate},
      {"close input", {0x3E, "A.LZK", 0}, 1, "001E: Error closing input file"},
      {"close output", {0x3E, "OUT.DAT", 0}, 1, "002E: Error closing output file"},
      {"set time", {0x57, "OUT.DAT", 0}, 0, ""},
      {"set attributes", {0x43, "OUT.DAT", 0}, 0, ""},
  };
  // Large enough to need more than one block, or the fault on the second write would not be
  // reached.
  Bytes data = zxtest::TextLike(40000, 4);
  for (const Case& c : cases) {
    FakePc pc;
    pc.AddFile("A.LZK", Packed("OUT.DAT", data));
    pc.faults.push_back(c.fault);
    EXPECT_EQ(pc.Run("A.LZK"), c.code) << c.what;
    if (c.message.empty()) {
      EXPECT_TRUE(pc.File("OUT.DAT")->data == data) << c.what;
      continue;
    }
    // The message follows the status lines (or replaces the progress line).
    std::string screen = pc.Rows(3, 6);
    // Searched for instead of compared by row, since the row depends on how far the run got. The
    // newline right after the message also proves that nothing of a longer progress line is left
    // behind it.
    EXPECT_NE(screen.find(Fatal(c.message) + "\n"), std::string::npos) << c.what << "\n" << screen;
    EXPECT_EQ(pc.cursorCol, 0) << c.what;
  }
}

TEST(ZelxpandNames, SameDosFile) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Names are compared as DOS resolves them: case, slash direction and dot components do not
  // count, and a name is cut to 8 characters and its extension to 3. LONGNAME1.LZK therefore is
  // LONGNAME.LZK, and A.LZKX is A.LZK.
  const Case cases[] = {
      {"A.LZK", "a.lzk", true},          {"A.LZK", ".\\A.LZK", true},
      {"DIST\\A.LZK", "dist/a.lzk", true}, {"DIST\\X\\..\\A.LZK", "DIST\\A.LZK", true},
      {"A.", "A", true},
      {"LONGNAME1.LZK", "LONGNAME.LZK", true}, {"A.LZKX", "A.LZK", true},
      {"A.LZK", "B.LZK", false},          {"DIST\\A.LZK", "A.LZK", false},
      {"\x81.LZK", "\x9a.lzk", true},
  };
  for (const Case& c : cases) EXPECT_EQ(zelxpand::SameDosFile(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
