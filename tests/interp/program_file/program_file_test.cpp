// Program files and listings inside ZELBASIC on a machine whose drive C: is a
// temporary folder: the exact file layout, save-load-save identity, backups,
// damaged files, protected files, listings, the merge and printing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "interp/interp.h"
#include "pc/dos/dos.h"
#include "interp/store/line_codec.h"
#include "interp/store/listing.h"
#include "interp/store/program_file.h"
#include "tests/support/run_program.h"

namespace {

using zel::store::StoredLine;

// Exercises saving, loading, merging, listing and printing of stored programs on a simulated PC
// whose drive C: is a host folder. Test bodies run inside an emulated process through InZel, which
// builds a new interpreter per call, so only files and the machine carry over from one call to the
// next. MakeProgram fills the store, Take flattens it into a comparable Snapshot, and the host
// helpers plant input files or read results byte for byte. Printer output can be read only after
// Printed has destroyed the machine; Boot must then run before another InZel.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class ProgramFileTest : public ::testing::Test {
 protected:
  ProgramFileTest() : root(zeltest::MakeTempDir()) { Boot(); }

  // Needs root to be set already, since both the drive mapping and the printer file lie under it.
  // It can be called again to replace a machine that Printed has destroyed.
  void Boot() {
    pc::MachineConfig c;
    c.virtualTime = true;
    c.emsKb = 0;
    c.mouse = false;
    c.drives = {pc::DriveMapping{'C', root}};
    c.lpt[0] = root + "/printer.out";
    m = std::make_unique<pc::Machine>(c);
  }

  // Runs body inside ZELBASIC's process with its run time set up.
  void InZel(const std::function<void(zel::Interp&)>& body) {
    m->dos().RunProgram("C:\\ZELBASIC.EXE", "", [&](pc::Machine& mm) {
      zel::Interp z(mm);
      z.life.RunTimeStartUp();
      // The status line checks read row 24 of this geometry, its last row.
      z.text.SetGeometry(0xB800, 80, 25);
      body(z);
      return 0;
    });
  }

  // A file that cannot be opened gives an empty string, not a failure, so a test that compares two
  // files has to check separately that one is not empty. Binary mode keeps CR, LF and 0x1A as they
  // are.
  std::string ReadHost(const std::string& rel) const {
    std::ifstream f(root + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  void WriteHost(const std::string& rel, const std::string& bytes) const {
    std::ofstream f(root + "/" + rel, std::ios::binary);
    f << bytes;
  }
  bool HostExists(const std::string& rel) const { return std::filesystem::exists(root + "/" + rel); }
  // What the printer received (the machine is shut down to flush its port).
  std::string Printed() {
    m.reset();
    return ReadHost("printer.out");
  }

  // Builds a line without going through the parser: text and code are given independently, so the
  // code need not be what the text would compile to. A true header makes the line open a new block
  // when it is inserted.
  static StoredLine Line(const std::string& text, std::vector<uint16_t> code = {}, uint8_t kind = 1,
                         bool header = false, std::vector<zel::store::NamePosition> names = {}) {
    StoredLine l;
    l.text = zel::store::CompressLineText(text, names);
    l.code = std::move(code);
    l.kind = kind;
    l.blockHeader = header;
    return l;
  }

  // Locating the line number equal to the line count puts the store just behind its last line, so
  // the insert adds at the end.
  static void Append(zel::Interp& z, const StoredLine& l) {
    z.store.LocateLine(z.store.LineCount());
    z.store.InsertLine(l);
  }

  // A program with names, default types, code with every operand layout, a
  // structure and a folded procedure.
  static void MakeProgram(zel::Interp& z) {
    uint16_t x = z.names.AppendName(0, "x");
    z.names.AppendName(5, "name");
    z.names.AppendName(12, "show");
    z.names.SetDefaultType('N', 5);
    uint16_t ref = static_cast<uint16_t>(x << zel::store::kCategoryShift[0]);
    Append(z, Line("x = 1", {16, 0x1234, 3, 1, 2, 3, 4}, 1, false, {{0, 1, 0, ref}}));
    // The operand is a counted text: 3 is its length in bytes, and the words 0x6261 and 0x0063
    // hold "abc", low byte first. The damaged file test overwrites this count.
    Append(z, Line("WHILE x", {327, 3, 0x6261, 0x0063}, 2));
    Append(z, Line("PRINT \"\xE1\"", {666, 7, 8, 1, 0x0041}, 1));
    Append(z, Line("WEND", {0}, 3));
    Append(z, Line(""));
    Append(z, Line("PROCEDURE show", {47}, 1, true));
    Append(z, Line("RETURN", {5}));
    // The header line opened block 1, so block 0 holds five lines and the folded block 1 holds the
    // last two.
    z.store.SetFolded(1, true);
  }

  struct Snapshot {
    std::vector<std::vector<uint8_t>> texts;
    std::vector<std::vector<uint16_t>> code;
    std::vector<int> kinds;
    std::vector<bool> folded;
    std::vector<std::string> names;
    std::string defaults;
    // The defaulted comparison covers every field, so a field added here is compared as soon as
    // Take fills it.
    bool operator==(const Snapshot&) const = default;
  };
  static Snapshot Take(zel::Interp& z) {
    Snapshot s;
    const zel::store::ProgramStore& ps = z.store;
    // LastBlockIndex is the index of a block that exists, hence the inclusive bound.
    for (unsigned b = 0; b <= ps.LastBlockIndex(); ++b) {
      s.folded.push_back(ps.Entry(b).Folded());
      for (unsigned j = 0; j < ps.Entry(b).lines; ++j) {
        s.texts.push_back(ps.LineTextBytes(b, j));
        s.code.push_back(ps.LineCodeWords(b, j));
        s.kinds.push_back(ps.EntryKind(b, j));
      }
    }
    // The category number goes in front of each name, as in "0x" or "12show", so a name that comes
    // back under another category makes the snapshots differ.
    for (unsigned c = 0; c < zel::store::kNameCategories; ++c)
      for (uint16_t i = 0; i < z.names.Count(c); ++i) s.names.push_back(std::to_string(c) + z.names.NameText(c, i));
    // One digit per letter, A to Z; after MakeProgram the one for N is '5'.
    for (char l = 'A'; l <= 'Z'; ++l) s.defaults += char('0' + z.names.DefaultType(l));
    return s;
  }

  std::string root;
  std::unique_ptr<pc::Machine> m;
};

TEST_F(ProgramFileTest, SaveLoadSaveIsByteIdentical) {
  InZel([&](zel::Interp& z) {
    MakeProgram(z);
    Snapshot before = Take(z);
    z.editor.programNameBuffer = "PROG";
    ASSERT_TRUE(zel::store::SaveProgram(z));
    // Emptying the store first means that the lines compared below can only have come from the
    // file.
    z.store.ClearProgramStore();
    ASSERT_EQ(zel::store::LoadProgram(z), zel::store::kLoaded);
    EXPECT_FALSE(z.editor.protectedRun);
    EXPECT_TRUE(Take(z) == before);
    // The loaded code ends with the end word, ready to run.
    const zel::store::ProgramStore& ps = z.store;
    // Asking for the line one past block 0's last gives the offset just behind its code, where the
    // end word must stand.
    uint32_t end = ps.EntryCodeOffset(0, ps.Entry(0).lines);
    EXPECT_EQ(z.m.Mem().Read16(ps.Entry(0).block + end), 0);
    z.editor.programNameBuffer = "AGAIN.ZEL";
    ASSERT_TRUE(zel::store::SaveProgram(z));
  });
  std::string first = ReadHost("PROG.ZEL"), second = ReadHost("AGAIN.ZEL");
  // Two missing files would both read as empty and compare equal, so this check has to come before
  // the comparison.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

TEST_F(ProgramFileTest, AnEmptyProgramSavesToItsMinimalLayout) {
  InZel([&](zel::Interp& z) {
    z.editor.programNameBuffer = "EMPTY";
    ASSERT_TRUE(zel::store::SaveProgram(z));
  });
  std::string expect(zel::store::kProgramFileHeader.begin(), zel::store::kProgramFileHeader.end());
  // The character lists keep the zero bytes, which a plain string literal would lose at the first
  // one. The total is 20 header bytes + 22 * 6 for the name records + 28 for the default types + 8
  // for the block record + 2 for the end record = 190.
  for (int c = 0; c < 22; ++c) expect += std::string{'N', char('A' + c), 0, 0, 0, 0};
  expect += "DT" + std::string(26, '\0');
  expect += std::string{'P', 'R', 0, 0, 0, 0, 0, 0} + "EP";
  EXPECT_EQ(expect.size(), 190u);
  EXPECT_EQ(ReadHost("EMPTY.ZEL"), expect);
}

TEST_F(ProgramFileTest, OnlyFilesOfAHundredBytesAreBackedUp) {
  struct Case {
    size_t oldSize;
    bool backup;
  };
  // The two sizes lie on either side of the limit. At 99 bytes the old file is replaced and the
  // older backup stays; at 100 bytes the old file takes the backup's place.
  for (Case c : {Case{99, false}, Case{100, true}}) {
    WriteHost("OLD.BAK", "older backup");
    std::string old(c.oldSize, 'o');
    WriteHost("OLD.ZEL", old);
    InZel([&](zel::Interp& z) {
      z.editor.programNameBuffer = "OLD";
      ASSERT_TRUE(zel::store::SaveProgram(z));
    });
    EXPECT_EQ(ReadHost("OLD.ZEL").size(), 190u) << c.oldSize;
    EXPECT_EQ(ReadHost("OLD.BAK"), c.backup ? old : "older backup") << c.oldSize;
  }
  // Only a dot in the last path component starts an extension: the one in A.B must survive, and a
  // name without an extension gets .BAK appended.
  EXPECT_EQ(zel::store::BackupName("C:\\A.B\\PROG.ZEL"), "C:\\A.B\\PROG.BAK");
  EXPECT_EQ(zel::store::BackupName("C:\\A.B\\PROG"), "C:\\A.B\\PROG.BAK");
}

TEST_F(ProgramFileTest, MissingFilesAndForeignHeadersLeaveTheProgram) {
  std::string foreign(190, 'x');
  // Bit 7 of the first byte alone must not make a file protected.
  foreign[0] = char('R' | 0x80);
  WriteHost("FOREIGN.ZEL", foreign);
  InZel([&](zel::Interp& z) {
    MakeProgram(z);
    Snapshot before = Take(z);
    z.editor.programNameBuffer = "NOSUCH";
    EXPECT_EQ(zel::store::LoadProgram(z), zel::store::kCannotOpen);
    z.editor.programNameBuffer = "FOREIGN";
    EXPECT_EQ(zel::store::LoadProgram(z), zel::store::kNotAProgramFile);
    EXPECT_FALSE(z.editor.protectedRun);
    EXPECT_TRUE(Take(z) == before);

    // The editor's wrapper: the message, the new name, and the program marked
    // as not saved under it.
    z.editor.programChanged = false;
    zel::store::LoadCurrentProgram(z, "FOREIGN.ZEL");
    std::string status;
    // The low byte of a screen cell is its character and the high byte its attribute. The 15
    // columns match the length of the expected message.
    for (int col = 10; col < 25; ++col) status += char(z.text.Cell(col, 24) & 0xFF);
    EXPECT_EQ(status, "No RIR-EROVA PC");
    EXPECT_EQ(z.editor.editorFileName, "FOREIGN.ZEL");
    EXPECT_TRUE(z.editor.programChanged);
  });
}

TEST_F(ProgramFileTest, DamagedFilesAreRefusedAndEmptyTheStore) {
  std::vector<uint8_t> good;
  InZel([&](zel::Interp& z) {
    MakeProgram(z);
    good = zel::store::WriteProgramImage(z, false);
  });
  // Offsets in the image of MakeProgram.
  size_t names = 20;
  // Walks over the 22 name records to find the default types. Each has 6 bytes of header, whose
  // last two give the size of the name bytes that follow, low byte first.
  size_t dt = names;
  for (int c = 0; c < 22; ++c) dt += 6 + size_t(good[dt + 4] | good[dt + 5] << 8);
  size_t block0 = dt + 28;
  size_t code0 = block0 + 8;
  // Each case changes a fresh copy of the good image, so it carries exactly one kind of damage.
  auto mutated = [&](const std::function<void(std::vector<uint8_t>&)>& f) {
    std::vector<uint8_t> v = good;
    f(v);
    return v;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  };
  const Case cases[] = {
      {"cut in the name records", std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(names + 9))},
      {"cut in the default types", std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(dt + 10))},
      {"cut in a block's code", std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(code0 + 3))},
        {"cut in the line table", std::vector<uint8_t>(good.begin(), good.end() - 10)},
      {"wrong name tag", mutated([&](auto& v) { v[names + 1] = 'B'; })},
      {"name count above its entries", mutated([&](auto& v) { v[names + 2] = 200; })},
      {"default type 6", mutated([&](auto& v) { v[dt + 2 + 3] = 6; })},
      {"token 1064", mutated([&](auto& v) {
         v[code0 + 2] = uint8_t(1064 & 0xFF);
         v[code0 + 3] = uint8_t(1064 >> 8);
       })},
      {"odd code size", mutated([&](auto& v) { v[block0 + 4] = uint8_t(v[block0 + 4] + 1); })},
      {"more lines than entries", mutated([&](auto& v) { v[block0 + 2] = uint8_t(v[block0 + 2] + 1); })},
      {"operands past the line", mutated([&](auto& v) {
         // The counted text of line 1 claims 200 bytes.
         size_t at = code0 + 2 * 8 + 4;
         v[at] = 200;
       })},
  };
  for (const Case& c : cases) {
    WriteHost("BAD.ZEL", Bytes(c.image));
    InZel([&](zel::Interp& z) {
      MakeProgram(z);
      z.editor.programChanged = true;
      z.editor.programNameBuffer = "BAD";
      // Damage is reported by a jump and not by a return value, so the store must be empty and the
      // load flags cleared before the jump leaves LoadProgram. MakeProgram ran first so that there
      // is something to empty.
      EXPECT_THROW(zel::store::LoadProgram(z), zel::RestartTrapJump) << c.what;
      EXPECT_EQ(z.store.LineCount(), 0) << c.what;
      EXPECT_EQ(z.names.Count(0), 0) << c.what;
      EXPECT_FALSE(z.editor.loadInProgress) << c.what;
      EXPECT_FALSE(z.editor.protectedRun) << c.what;
    });
  }
}

TEST_F(ProgramFileTest, AFileEndingAfterItsDefaultTypesIsAnEmptyProgram) {
  std::vector<uint8_t> image;
  InZel([&](zel::Interp& z) {
    // A default type that MakeProgram does not set, so finding it after the load shows that the
    // types were taken from the shortened file.
    z.names.SetDefaultType('Q', 2);
    image = zel::store::WriteProgramImage(z, false);
  });
  image.resize(image.size() - 10);  // the block record and the end record
  WriteHost("SHORT.ZEL", Bytes(image));
  InZel([&](zel::Interp& z) {
    MakeProgram(z);
    z.editor.programNameBuffer = "SHORT";
    EXPECT_EQ(zel::store::LoadProgram(z), zel::store::kLoaded);
    EXPECT_EQ(z.store.LineCount(), 0);
    EXPECT_EQ(z.names.DefaultType('Q'), 2);
  });
}

TEST_F(ProgramFileTest, ProtectedFilesCarryCodeOnlyAndRunAtOnce) {
  std::vector<uint8_t> image;
  InZel([&](zel::Interp& z) {
    MakeProgram(z);
    image = zel::store::WriteProgramImage(z, true);
  });
  zel::store::ProgramImage read;
  ASSERT_EQ(zel::store::ReadProgramImage(image, read), zel::store::ImageStatus::kSound);
  EXPECT_TRUE(read.protectedFile);
  EXPECT_EQ(image[0], 'R' | 0x80);
  // The count of names survives while their characters are dropped. The fold mark is dropped too:
  // block 1 was folded in the store but reads back unfolded.
  EXPECT_EQ(read.names[0].count, 1);
  EXPECT_TRUE(read.names[0].bytes.empty());
  ASSERT_EQ(read.blocks.size(), 2u);
  EXPECT_TRUE(read.blocks[0].text.empty());
  EXPECT_FALSE(read.blocks[1].folded);

  WriteHost("PROT.ZEL", Bytes(image));
  InZel([&](zel::Interp& z) {
    z.editor.programNameBuffer = "PROT";
    bool ended = false;
    try {
      // The load runs the program at once, and its end leaves through ProgramExit. Catching that
      // inside the body keeps the interpreter alive for the checks on its store below.
      zel::store::LoadProgram(z);
    } catch (const pc::ProgramExit& e) {
      ended = true;
      EXPECT_EQ(e.code, 0);
    }
    EXPECT_TRUE(ended);
    // Lines of a protected program expand to empty texts, not to their code.
    ASSERT_EQ(z.store.LineCount(), 7);
    for (uint16_t n = 0; n < 7; ++n) {
      z.store.LocateLine(n);
      EXPECT_TRUE(z.store.LineTextBytes(z.store.CurrentBlock(), z.store.LineInBlock()).empty()) << n;
    }
  });
}

TEST_F(ProgramFileTest, AFailedSaveKeepsTheProgramChanged) {
  InZel([&](zel::Interp& z) {
    MakeProgram(z);
    z.editor.programChanged = true;
    // The folder NODIR does not exist, so the file cannot be created.
    zel::store::SaveCurrentProgram(z, "NODIR\\PROG.ZEL");
    EXPECT_TRUE(z.editor.programChanged);
    std::string status;
    for (int col = 10; col < 26; ++col) status += char(z.text.Cell(col, 24) & 0xFF);
    EXPECT_EQ(status, "Save Failure !!!");
    EXPECT_FALSE(zel::store::SaveAscii(z, "NODIR\\PROG", 0, 7));

    zel::store::SaveCurrentProgram(z, "GOOD.ZEL");
    EXPECT_FALSE(z.editor.programChanged);
    EXPECT_EQ(z.editor.editorFileName, "GOOD.ZEL");
  });
  EXPECT_TRUE(HostExists("GOOD.ZEL"));
}

// --- listings -------------------------------------------------------------------------

TEST_F(ProgramFileTest, MergedLinesAreCutTabbedAndTrimmed) {
  // The edit field is the text before trailing blanks are trimmed; the loop trims it to get the
  // expected result. In the last case the tab at column 238 fills up to the limit of 240, the q is
  // cut off, and trimming then leaves only the 238 z's.
  struct Case {
    std::string read, edit;
  };
  const Case cases[] = {
      {"ab\tc\r\n", "ab      c"},
      {"\tx", "        x"},
      {"abc   \r\n", "abc"},
      {"a\rb\n", "a\rb"},
      {std::string(300, 'y'), std::string(240, 'y')},
      {std::string(238, 'z') + "\tq", std::string(238, 'z') + "  "},
  };
  for (const Case& c : cases) {
    std::string expect = c.edit;
    zel::store::TrimTrailingBlanks(expect);
    EXPECT_EQ(zel::store::MergedEditText(c.read), expect) << c.read.substr(0, 20);
  }
  // Line numbers count from 0 inside and from 1 in print. The number is right-aligned to 5 places,
  // and with the colon and blank the prefix is 7 characters wide.
  EXPECT_EQ(zel::store::LineNumberPrefix(6), "    7: ");
  EXPECT_EQ(zel::store::LineNumberPrefix(12344), "12345: ");
}

TEST_F(ProgramFileTest, ListingMergeListingReproducesTheText) {
  const std::string listing = "PRINT 1\r\nx = 2\r\n\r\nREM \xE1 done\r\n";
  // The byte 0x1A ends the text, so nothing behind it may be merged. It has a literal of its own
  // because the a that follows would otherwise be read as another hex digit.
  WriteHost("IN.LST", listing + "\x1A" + "after the end\r\n");
  InZel([&](zel::Interp& z) {
    zel::store::MergeAsciiFile(z, "IN.LST");
    EXPECT_EQ(z.store.LineCount(), 4);
    EXPECT_EQ(z.editor.currentLine, 4);
    ASSERT_TRUE(zel::store::SaveAscii(z, "OUT", 0, z.store.LineCount()));
  });
  EXPECT_EQ(ReadHost("OUT.LST"), listing);
}

TEST_F(ProgramFileTest, TheMergeInsertsBeforeTheCursorInFileOrder) {
  // The second line ends in LF alone and must still count as a line.
  WriteHost("TWO.LST", "x\r\ny\n" + std::string(260, 'w') + "\r\n");
  WriteHost("NONE.LST", "\x1A" "a\r\n");
  InZel([&](zel::Interp& z) {
    Append(z, Line("A"));
    Append(z, Line("B"));
    z.editor.currentLine = 1;
    zel::store::MergeAsciiFile(z, "NONE.LST");
    EXPECT_EQ(z.store.LineCount(), 2);
    zel::store::MergeAsciiFile(z, "TWO.LST");
    // 249-byte reads: the long line arrives as 240 characters and its rest.
    std::vector<std::string> lines;
    for (uint16_t n = 0; n < z.store.LineCount(); ++n) lines.push_back(zel::store::EditableLine(z, n));
    std::vector<std::string> expect = {"A", "x", "y", std::string(240, 'w'), std::string(11, 'w'), "B"};
    EXPECT_EQ(lines, expect);
    EXPECT_EQ(z.editor.currentLine, 5);
  });
}

TEST_F(ProgramFileTest, TheMergeRestoresSettingsAndClosesItsFileOnAnError) {
  std::string many;
  for (int i = 0; i < 50; ++i) many += "line " + std::to_string(i) + "\r\n";
  WriteHost("MANY.LST", many);
  InZel([&](zel::Interp& z) {
    z.settings.confirmNewNames = true;
    // The store runs out of memory part way through.
    pc::Regs r;
    r.SetAH(0x48);
    // No block of 0xFFFF paragraphs can be had, so DOS fails the call and returns the size of the
    // largest free block in BX.
    r.SetBX(0xFFFF);
    z.m.Int(0x21, r);
    uint16_t largest = r.BX();
    r = pc::Regs{};
    r.SetAH(0x48);
    // Takes all but 48 paragraphs (768 bytes) of that block, which leaves room for some of the 50
    // lines but not for all of them.
    r.SetBX(uint16_t(largest - 48));
    z.m.Int(0x21, r);
    ASSERT_FALSE(r.Carry());
    EXPECT_THROW(zel::store::MergeAtCursor(z, "MANY.LST"), zel::ErrorTrapJump);
    EXPECT_TRUE(z.settings.confirmNewNames);
    EXPECT_GT(z.store.LineCount(), 0);
    // The file was closed: a fresh open gets the first free handle again.
    pc::crt::Stream* f = z.crt->Open("MANY.LST", "rb");
    ASSERT_NE(f, nullptr);
    // Handles 0 to 4 are the standard ones DOS gives a process, so 5 is the first free; a file
    // left open by the merge would still hold it.
    EXPECT_EQ(z.crt->FileNo(f), 5);
    z.crt->Close(f);
  });
}

TEST_F(ProgramFileTest, ListProgramWritesFilesAndPrinters) {
  InZel([&](zel::Interp& z) {
    Append(z, Line("PRINT 1"));
    Append(z, Line("PRINT 2"));
    zel::store::ListProgram(z, "OUT", false);
    zel::store::ListProgram(z, "lpt1:", false);
    // Set only after the first printer listing, so that the expected output shows the same lines
    // once without and once with numbers.
    z.settings.printLineNumbers = true;
    z.settings.printPageLength = 0;
    zel::store::ListProgram(z, "", true);
  });
  EXPECT_EQ(ReadHost("OUT.LST"), "PRINT 1\r\nPRINT 2\r\n");
  // A device name must reach the printer and not become a file, with or without the listing
  // extension.
  EXPECT_FALSE(HostExists("LPT1.LST"));
  EXPECT_FALSE(HostExists("LPT1"));
  EXPECT_EQ(Printed(), "PRINT 1\r\nPRINT 2\r\n    1: PRINT 1\r\n    2: PRINT 2\r\n");
}

TEST_F(ProgramFileTest, PrintLinesNumbersWrapsAndPages) {
  InZel([&](zel::Interp& z) {
    Append(z, Line("a"));
    Append(z, Line(std::string(30, 'b')));
    Append(z, Line("c"));
    z.settings.printLineNumbers = true;
    z.settings.printLineLength = 20;
    z.settings.printPageLength = 3;
    z.settings.printFormFeed = true;
    zel::store::PrintLines(z, 0, 3);
  });
  // With 20 columns, the 7-character prefix leaves 13 for text and the 9-blank indent of
  // continuation lines leaves 11, so 30 b's split into 13, 11 and 6. The form feed follows the
  // third printed line, counting wrapped pieces, and another one closes the last page although it
  // holds only two lines.
  std::string expect = "    1: a\r\n";
  expect += "    2: " + std::string(13, 'b') + "\r\n";
  expect += std::string(9, ' ') + std::string(11, 'b') + "\r\n\x0C";
  expect += std::string(9, ' ') + std::string(6, 'b') + "\r\n";
  expect += "    3: c\r\n\x0C";
  EXPECT_EQ(Printed(), expect);
}

TEST_F(ProgramFileTest, PrintLineLengthsThatCannotEndFallBackTo78) {
  // Neither length leaves room for text behind the 7-character prefix, so wrapping would make no
  // progress. With 78 columns the first piece holds 78 - 7 = 71 characters and the other 29 fit on
  // one continuation line.
  for (uint16_t length : {uint16_t(0), uint16_t(5)}) {
    InZel([&](zel::Interp& z) {
      Append(z, Line(std::string(100, 'q')));
      z.settings.printLineNumbers = true;
      z.settings.printLineLength = length;
      zel::store::PrintLines(z, 0, 1);
    });
    std::string expect = "    1: " + std::string(71, 'q') + "\r\n" + std::string(9, ' ') + std::string(29, 'q') + "\r\n";
    EXPECT_EQ(Printed(), expect) << length;
    // Printed has destroyed the machine, so the next pass needs a new one. The old output is
    // removed before that, so that the second length is compared with its own output alone.
    std::filesystem::remove(root + "/printer.out");
    Boot();
  }
}

}  // namespace
